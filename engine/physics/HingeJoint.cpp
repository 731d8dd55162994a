/*
 * Reads a hinge's current angle live from the physics world, keeping no copy in the joint.
 */
#include "engine/physics/HingeJoint.h"

#include "engine/physics/PhysicsWorldImpl.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

float HingeJoint::angle() const {
    PhysicsWorld* w = PhysicsWorld::Get();
    return w ? w->impl().HingeAngle(this) : 0.0f;
}

STAMPEDE_REGISTER_COMPONENT(HingeJoint);

} // namespace stampede::engine
