#pragma once
// Puts the camera rig on a follow point and turns it toward a watch point every physics step.
#include <glm/glm.hpp>

#include "engine/core/Transform.h"
#include "game/core/Singleton.h"

namespace stampede::engine {
class Camera;
}

namespace stampede {

class CamFollow : public Singleton<CamFollow> {
public:
    engine::Ref<engine::Transform> watchTarget;
    engine::Ref<engine::Transform> followTarget;
    glm::vec2 characterFitRatio{1.0f, 1.0f};
    engine::Ref<engine::Camera> cam;
    float horizontalFOV = 0.0f;
    float followVerticalFOV = 0.0f;
    bool isFollowActive = false;

    template <class V> void Reflect(V& v);

    void OnEnable() override;
    void FixedUpdate() override;

    void SetTargets(engine::Transform* newWatchTarget, engine::Transform* newFollowTarget);
    void DeactivateFollow();
    glm::vec3 ProjectToCamPlane(const glm::vec3& rawVector) const { return ToCamPlane() * rawVector; }
    glm::quat ToCamPlane() const { return glm::inverse(transform()->rotation()); }
    float CalculateRequiredDistance(const glm::vec3& camSpaceVector) const;
    // Recomputes both fields of view from a vertical field of view (degrees) and aspect.
    void ComputeFieldsOfView(float verticalFovDeg, float aspect);
};

} // namespace stampede
