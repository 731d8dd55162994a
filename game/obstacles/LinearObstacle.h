#pragma once
// A sliding obstacle (a saw or a blade across the road): its kinematic body travels back and forth
// forever between its start and start + offsetPointFromObject, pausing moveDelayEachTour before
// every leg. Each leg is a tween of the body's position advanced with the physics step; it is kept
// here rather than in the tween library so a new leg costs no allocation in play.
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/math/Easing.h"
#include "engine/physics/Rigidbody.h"

namespace stampede {

class LinearObstacle : public engine::Component {
public:
    engine::Ref<engine::Rigidbody> rigidbodyToMove;
    glm::vec3 offsetPointFromObject{0.0f};
    float moveDurationEachTour = 5.0f;
    float moveDelayEachTour = 0.0f;
    engine::Ease moveEase = engine::Ease::Linear;
    bool shouldDelayStartRandomly = false;
    glm::vec2 minMaxStartingDelayAddition{0.0f};
    bool isFirstTour = true;
    bool isRewinding = false;

    template <class V> void Reflect(V& v) {
        v("rigidbodyToMove", rigidbodyToMove);
        v("offsetPointFromObject", offsetPointFromObject);
        v("moveDurationEachTour", moveDurationEachTour);
        v("moveDelayEachTour", moveDelayEachTour);
        v("moveEase", moveEase);
        v("shouldDelayStartRandomly", shouldDelayStartRandomly);
        v("minMaxStartingDelayAddition", minMaxStartingDelayAddition);
    }

    void Start() override;
    void FixedUpdate() override;

    // Starts the next leg from where the body is (or where the last leg put it).
    void Move();

private:
    bool moving_ = false;
    bool started_ = false; // the current leg is past its delay
    float delay_ = 0.0f;
    float elapsed_ = 0.0f; // delay included
    glm::vec3 from_{0.0f};
    glm::vec3 to_{0.0f};
};

} // namespace stampede
