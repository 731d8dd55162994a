/*
 * Forwards pool ray casts and body resets to a replacement function if one is set, and otherwise
 * to the physics engine. The replacement is looked up on each call, so a change takes effect from
 * the next one.
 */
#include "game/pooling/PoolPhysics.h"

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RaycastHit.h"
#include "engine/physics/Rigidbody.h"

namespace stampede {
namespace {
PoolPhysics::RaycastFn& RaycastHook() {
    // Built on first use and empty until SetRaycast stores a function, which is how Raycast knows
    // to use the default.
    static PoolPhysics::RaycastFn fn;
    return fn;
}
PoolPhysics::ResetBodiesFn& ResetHook() {
    static PoolPhysics::ResetBodiesFn fn;
    return fn;
}

bool DefaultRaycast(const glm::vec3& origin, const glm::vec3& direction, float distance, int mask,
                    PoolRayHit& hit) {
    engine::RaycastHit h;
    // On a miss the caller's hit is left unwritten.
    if (!engine::Physics::Raycast(origin, direction, h, distance, mask)) return false;
    hit.point = h.point;
    hit.normal = h.normal;
    return true;
}

// A returned copy keeps no motion into its next hand-out.
void DefaultResetBodies(engine::GameObject& copy) {
    // Kept between calls to reuse its capacity, one per thread; cleared first because it still
    // lists the bodies of the last copy.
    static thread_local std::vector<engine::Rigidbody*> bodies;
    bodies.clear();
    copy.GetComponentsInChildren(bodies, true);
    for (engine::Rigidbody* rb : bodies) {
        if (rb->isKinematic()) continue;
        rb->SetVelocity(glm::vec3(0.0f));
        rb->SetAngularVelocity(glm::vec3(0.0f));
    }
}
} // namespace

bool PoolPhysics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float distance, int mask,
                          PoolRayHit& hit) {
    if (auto& fn = RaycastHook()) return fn(origin, direction, distance, mask, hit);
    return DefaultRaycast(origin, direction, distance, mask, hit);
}

void PoolPhysics::ResetBodies(engine::GameObject& copy) {
    if (auto& fn = ResetHook()) return fn(copy);
    DefaultResetBodies(copy);
}

void PoolPhysics::SetRaycast(RaycastFn fn) {
    RaycastHook() = std::move(fn);
}
void PoolPhysics::SetResetBodies(ResetBodiesFn fn) {
    ResetHook() = std::move(fn);
}

} // namespace stampede
