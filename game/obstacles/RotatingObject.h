#pragma once
// A turning obstacle (a hammer, a spinner bar): its kinematic body turns by 180° per tour the same way
// forever, or with shouldRewindEachTour swings by angleRotatedEachTour (or endLocalEuler) and back.
// Each tour is a rotation tween advanced with the physics step, followed by a pause in real time; the
// tween is kept here rather than in the tween library so a new tour costs no allocation in play.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Component.h"
#include "engine/math/Easing.h"
#include "engine/physics/Rigidbody.h"
#include "engine/tween/Tween.h"

namespace stampede {

class RotatingObject : public engine::Component {
public:
    engine::Ref<engine::Rigidbody> rigidbodyToRotate;
    float rotateDurationEachTour = 5.0f;
    float rotateDelayEachTour = 0.2f;
    float endDelayEachTour = 0.4f;
    engine::Ease rotateEase = engine::Ease::Linear;
    glm::vec3 axisToRotateAround{0.0f};
    bool startRotateCounterClockwise = true;
    bool shouldRewindEachTour = false;
    bool useEndLocalEuler = false;
    glm::vec3 endLocalEuler{0.0f};
    float angleRotatedEachTour = 60.0f;
    engine::RotateMode rotateMode = engine::RotateMode::FastBeyond360;
    bool shouldDelayStartRandomly = false;
    glm::vec2 minMaxStartingDelayAddition{0.0f};
    float startDelay = 1.0f;
    float currentRotateModifier = 1.0f;
    bool isFirstTour = true;

    template <class V> void Reflect(V& v) {
        v("rigidbodyToRotate", rigidbodyToRotate);
        v("rotateDurationEachTour", rotateDurationEachTour);
        v("rotateDelayEachTour", rotateDelayEachTour);
        v("endDelayEachTour", endDelayEachTour);
        v("rotateEase", rotateEase);
        v("axisToRotateAround", axisToRotateAround);
        v("startRotateCounterClockwise", startRotateCounterClockwise);
        v("shouldRewindEachTour", shouldRewindEachTour);
        v("useEndLocalEuler", useEndLocalEuler);
        v("endLocalEuler", endLocalEuler);
        v("angleRotatedEachTour", angleRotatedEachTour);
        v("rotateMode", rotateMode);
        v("shouldDelayStartRandomly", shouldDelayStartRandomly);
        v("minMaxStartingDelayAddition", minMaxStartingDelayAddition);
        v("startDelay", startDelay);
    }

    void Start() override;
    void FixedUpdate() override;
    void Update() override;

    void Rotate();

private:
    enum class Phase { idle, turning, pausing };
    Phase phase_ = Phase::idle;
    bool started_ = false;
    float delay_ = 0.0f;
    float elapsed_ = 0.0f;   // delay included
    float pauseLeft_ = 0.0f; // real seconds
    glm::vec3 endEuler_{0.0f};
    engine::RotateMode mode_ = engine::RotateMode::FastBeyond360;
    glm::quat startRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 startEuler_{0.0f};
    glm::quat lastRotation_{1.0f, 0.0f, 0.0f, 0.0f}; // where the last tour left the body
    bool hasLast_ = false;

    glm::quat At(float k) const;
};

} // namespace stampede
