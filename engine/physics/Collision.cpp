/*
 * Resolves which object a contact reports: the other body's if present, else the other collider's,
 * and null when neither is set.
 */
#include "engine/physics/Collision.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace stampede::engine {

GameObject* Collision::gameObject() const {
    if (otherBody_) return otherBody_->gameObject();
    return other_ ? other_->gameObject() : nullptr;
}

Transform* Collision::transform() const {
    GameObject* go = gameObject();
    return go ? go->transform() : nullptr;
}

} // namespace stampede::engine
