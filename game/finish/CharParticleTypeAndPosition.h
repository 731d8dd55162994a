#pragma once
// One named place of a fighter's body where fight effects are spawned.
#include "engine/core/Transform.h"
#include "game/finish/GenericMinigameChar.h"
#include "game/pooling/ObjectPooler.h"

namespace stampede {

class CharParticleTypeAndPosition {
public:
    GenericMinigameChar::ParticleSpawnAlternatives spawnType = GenericMinigameChar::ParticleSpawnAlternatives::Head;
    engine::Ref<engine::Transform> spawnPos;

    CharParticleTypeAndPosition() = default;
    CharParticleTypeAndPosition(GenericMinigameChar::ParticleSpawnAlternatives type, engine::Transform* pos)
        : spawnType(type), spawnPos(pos) {}

    // Takes an effect from the pooler at the place (rotated like it when asked), scaled by scaleRatio.
    engine::GameObject* Spawn(ObjectPooler::ObjectType particle, float scaleRatio, bool useRotation) const;
};

} // namespace stampede
