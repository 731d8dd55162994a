#pragma once
// A runner's ground probe asks the same question of the same road box step after step. This keeps the
// last solid box a probe hit and answers "surely hit" for a later ray that enters that box from
// outside well within the ray's length, so the world is asked only when the answer is in doubt. It
// never answers "miss": anything short of a certain hit goes to the world.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Object.h"
#include "engine/physics/RaycastHit.h"

namespace stampede {

namespace engine {
class BoxCollider;
}

class SolidBoxProbe {
public:
    // Keeps the hit's collider when it is a solid box (not a trigger) with no body of its own; forgets
    // otherwise.
    void Remember(const engine::RaycastHit& hit);
    void Forget();
    // True only when the ray from `origin` along `direction` (any length) certainly enters the kept box,
    // still where it was and as it was, from outside it within `maxDistance`, and the box is on
    // `layerMask`. A ray starting inside the box does not count (the world does not count it either).
    bool SurelyHits(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                    int layerMask) const;

    // Room for rounding in the world's own ray test, in metres.
    static constexpr float kMargin = 1e-3f;

private:
    engine::Ref<engine::BoxCollider> box_;
    uint32_t version_ = 0;   // the box's transform version when kept
    glm::vec3 center_{0.0f}; // world centre
    glm::quat toLocal_{1, 0, 0, 0};
    bool turned_ = false;
    glm::vec3 half_{0.0f}; // world half extents
    glm::vec3 localCenter_{0.0f};
    glm::vec3 size_{0.0f};
};

} // namespace stampede
