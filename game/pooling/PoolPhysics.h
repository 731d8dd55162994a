#pragma once
// The two things pools need from physics: a ray cast for surface spawns, and putting a returned copy's
// rigid bodies at rest. Both default to the physics layer; tests may replace them.
#include <functional>

#include <glm/glm.hpp>

namespace stampede {
namespace engine {
class GameObject;
}

struct PoolRayHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
};

class PoolPhysics {
public:
    using RaycastFn = std::function<bool(const glm::vec3& origin, const glm::vec3& direction, float distance,
                                         int mask, PoolRayHit& hit)>;
    using ResetBodiesFn = std::function<void(engine::GameObject& copy)>;

    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float distance, int mask,
                        PoolRayHit& hit);
    static void ResetBodies(engine::GameObject& copy);

    // An empty function puts back the default.
    static void SetRaycast(RaycastFn fn);
    static void SetResetBodies(ResetBodiesFn fn);
};

} // namespace stampede
