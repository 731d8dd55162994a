#pragma once
// Makes its object trail a target every physics step: in plain mode at the offset it started with, in
// radius mode with slack around the target (on the enabled axes) until the target gets too far, then
// at a fixed distance behind it.
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/time/Routine.h"

namespace stampede {

class FollowTarget : public engine::Component {
public:
    engine::Ref<engine::Transform> targetTransform;
    float followSmoothness = 0.0f;
    bool hasOffset = false;
    glm::vec3 offset{0.0f};
    bool radiusFollowMode = false;
    bool x_Axis = true, y_Axis = true, z_Axis = true;
    float stopRadius = 0.0f;
    float stopRadiusThreshold = 0.0f;
    float followRadius = 0.0f;
    bool isInRadius = false;

    template <class V> void Reflect(V& v) {
        v("targetTransform", targetTransform);
        v("followSmoothness", followSmoothness);
        v("hasOffset", hasOffset);
        v("radiusFollowMode", radiusFollowMode);
        v("x_Axis", x_Axis);
        v("y_Axis", y_Axis);
        v("z_Axis", z_Axis);
        v("stopRadius", stopRadius);
        v("stopRadiusThreshold", stopRadiusThreshold);
        v("followRadius", followRadius);
    }

    void Start() override;
    void FixedUpdate() override;
    void OnDestroy() override;

    void ResetFollower();
    // Where the follower heads this step.
    glm::vec3 Goal();

private:
    engine::Routine PlainForAWhile();
    bool subscribed_ = false;
};

} // namespace stampede
