/*
 * Switches a pooled copy on when it is handed out, and off with a neutral pose when it goes back.
 */
#include "game/pooling/Poolable.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "game/pooling/Pool.h"
#include "game/pooling/PoolPhysics.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(Poolable);

void Poolable::Initialize(Pool* pool) {
    poolToReturn = pool;
    isPooled = true;
    gameObject()->SetActive(false);
}

void Poolable::OnSpawn() {
    gameObject()->SetActive(true);
}

void Poolable::ReturnToPool() {
    if (!poolToReturn) return;
    // Must come before the reset: it moves the copy back under poolParent, and the zero local
    // position set by ResetPoolable is relative to that parent.
    poolToReturn->ReturnInstance(this);
    ResetPoolable();
}

void Poolable::ResetPoolable() {
    gameObject()->SetActive(false);
    engine::Transform* t = transform();
    t->SetLocalPosition(glm::vec3(0.0f));
    t->SetRotation(glm::quat(1, 0, 0, 0));
    t->SetLocalScale(glm::vec3(1.0f));
    // A copy with bodies must not carry its last motion into its next hand-out.
    PoolPhysics::ResetBodies(*gameObject());
}

} // namespace stampede
