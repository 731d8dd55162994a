/*
 * Keeps the physics world's record of a joint in step with its enabled state and lifetime.
 */
#include "engine/physics/Joint.h"

#include "engine/physics/PhysicsWorldImpl.h"

namespace stampede::engine {

void Joint::OnEnable() {
    if (PhysicsWorld* w = PhysicsWorld::Get()) w->impl().Register(this);
}

void Joint::OnDisable() {
    if (PhysicsWorld* w = PhysicsWorld::Get()) w->impl().Unregister(this);
}

Joint::~Joint() {
    // The slot starts at -1, meaning none.
    if (slot_ >= 0)
        if (PhysicsWorld* w = PhysicsWorld::Get()) w->impl().Unregister(this);
}

} // namespace stampede::engine
