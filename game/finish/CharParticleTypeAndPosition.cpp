/*
 * Spawns a pooled effect at a stored body place, returning null if the place is gone or the pooler
 * gives nothing.
 */
#include "game/finish/CharParticleTypeAndPosition.h"

#include "engine/core/GameObject.h"

namespace stampede {

engine::GameObject* CharParticleTypeAndPosition::Spawn(ObjectPooler::ObjectType particle, float scaleRatio,
                                                       bool useRotation) const {
    const engine::Transform* place = spawnPos.get();
    if (!place) return nullptr;
    // glm takes w first, so this is the identity: no rotation.
    const glm::quat rot = useRotation ? place->rotation() : glm::quat(1, 0, 0, 0);
    engine::GameObject* effect = ObjectPooler::SpawnFromPool(particle, place->position(), rot);
    if (effect) effect->transform()->SetLocalScale(effect->transform()->localScale() * scaleRatio);
    return effect;
}

} // namespace stampede
