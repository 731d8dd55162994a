/*
 * Pairs a pool key with a spawn method and a set of input values, each of which the scene can fill
 * in through Reflect. The fields keep their defaults where the scene sets nothing. Start is the
 * engine's own entry, while UseSpawner is there for other code to call and hands back a game
 * object pointer.
 */
#pragma once
// One effect spawn from values set in the scene, at scene start or on request.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "game/pooling/ObjectPooler.h"

namespace stampede {

class PooledObjectSpawner : public engine::Component {
public:
    enum class SpawnMethod : int32_t { Default = 0, Position = 1, Parent = 2, Ray = 3 };

    SpawnMethod spawnMethod = SpawnMethod::Default;
    ObjectPooler::ObjectType key = ObjectPooler::ObjectType::MinigameFlyCollectable;
    bool spawnOnStart = false;
    glm::vec3 inputVector{0.0f};
    // glm's constructor takes w first, so this is the identity rotation.
    glm::quat inputQuaternion{1.0f, 0.0f, 0.0f, 0.0f};
    float inputFloat = 10.0f;
    engine::Ref<engine::Transform> inputTransform;
    int inputMask = 0;

    template <class V> void Reflect(V& v) {
        v("spawnMethod", spawnMethod);
        v("key", key);
        v("spawnOnStart", spawnOnStart);
        v("inputVector", inputVector);
        v("inputQuaternion", inputQuaternion);
        v("inputFloat", inputFloat);
        v("inputTransform", inputTransform);
        v("inputMask", inputMask);
    }

    void Start() override;
    engine::GameObject* UseSpawner();
};

} // namespace stampede
