/*
 * Spawns a pooled object by key, at start or on request, passing on the inputs that the chosen
 * method uses.
 */
#include "game/pooling/PooledObjectSpawner.h"

#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(PooledObjectSpawner);

void PooledObjectSpawner::Start() {
    if (spawnOnStart) UseSpawner();
}

engine::GameObject* PooledObjectSpawner::UseSpawner() {
    switch (spawnMethod) {
    case SpawnMethod::Default:
        return ObjectPooler::SpawnFromPool(key);
    case SpawnMethod::Position:
        return ObjectPooler::SpawnFromPool(key, inputVector, inputQuaternion);
    case SpawnMethod::Parent:
        return ObjectPooler::SpawnFromPool(key, inputTransform.get(), inputVector, inputQuaternion);
    case SpawnMethod::Ray: {
        engine::GameObject* instance = nullptr;
        // Here inputVector is the direction of the ray, not a position; the ray starts at this
        // object. The result stays null if the call leaves instance unset.
        ObjectPooler::TrySpawnFromPool(key, instance, transform()->position(), inputVector, inputFloat,
                                       inputMask, true);
        return instance;
    }
    }
    return nullptr;
}

} // namespace stampede
