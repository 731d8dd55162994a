/*
 * Turns a body in tours, each a delay, a turn and a pause. Rotate sets the target, FixedUpdate
 * waits out the delay and turns the body, and Update counts down the pause and calls Rotate again;
 * phase_ says which of the two is at work. lastRotation_ carries the end of one tour into the
 * next.
 */
#include "game/obstacles/RotatingObject.h"

#include <algorithm>

#include "engine/math/MathTypes.h"
#include "engine/math/Random.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(RotatingObject);

void RotatingObject::Start() {
    // The authored end offset is used only when swinging; one-way tours turn by angle.
    if (!shouldRewindEachTour) useEndLocalEuler = false;
    Rotate();
}

void RotatingObject::Rotate() {
    engine::Rigidbody* body = rigidbodyToRotate.get();
    if (!body) return;
    const float angle = shouldRewindEachTour ? angleRotatedEachTour : 180.0f;
    const glm::vec3 e =
        useEndLocalEuler ? endLocalEuler : engine::EulerAngles(engine::AngleAxis(angle, axisToRotateAround));

    float delay = rotateDelayEachTour;
    if (isFirstTour) {
        if (shouldDelayStartRandomly) {
            const float lo = std::min(minMaxStartingDelayAddition.x, minMaxStartingDelayAddition.y);
            const float hi = std::max(minMaxStartingDelayAddition.x, minMaxStartingDelayAddition.y);
            delay += engine::Random::Range(lo, hi);
        } else {
            // By default the first tour waits startDelay, 1 s, in place of the 0.2 s that later
            // tours wait.
            delay = startDelay;
        }
    }
    isFirstTour = false;

    if (useEndLocalEuler) {
        endEuler_ = e * currentRotateModifier;
        mode_ = engine::RotateMode::LocalAxisAdd;
    } else {
        // The last tour's end reaches the body during the next physics step; read it from here.
        const glm::quat now = hasLast_ ? lastRotation_ : body->rotation();
        // Swinging 60° counter-clockwise about y from 0, the first tour ends at -60; the flipped
        // modifier then adds 60 and the second ends at 0.
        endEuler_ = (startRotateCounterClockwise ? -e : e) * currentRotateModifier + engine::EulerAngles(now);
        mode_ = rotateMode;
    }
    delay_ = std::max(delay, 0.0f);
    elapsed_ = 0.0f;
    started_ = false;
    phase_ = Phase::turning;
}

// k is the eased fraction of the tour. Fast takes the shorter arc, while FastBeyond360 runs the
// angles themselves and can pass half a turn. The last two add an offset to the start, multiplied
// on the left for world axes and on the right for the body's own.
glm::quat RotatingObject::At(float k) const {
    switch (mode_) {
    case engine::RotateMode::Fast:
        return glm::slerp(startRotation_, engine::Euler(endEuler_), k);
    case engine::RotateMode::FastBeyond360:
        return engine::Euler(startEuler_ + (endEuler_ - startEuler_) * k);
    case engine::RotateMode::WorldAxisAdd:
        return glm::normalize(engine::Euler(endEuler_ * k) * startRotation_);
    case engine::RotateMode::LocalAxisAdd:
        return glm::normalize(startRotation_ * engine::Euler(endEuler_ * k));
    }
    return startRotation_;
}

void RotatingObject::FixedUpdate() {
    engine::Rigidbody* body = rigidbodyToRotate.get();
    if (phase_ != Phase::turning || !body) return;
    elapsed_ += engine::Time::deltaTime;
    if (elapsed_ < delay_) return;
    if (!started_) {
        started_ = true;
        startRotation_ = hasLast_ ? lastRotation_ : body->rotation();
        startEuler_ = engine::EulerAngles(startRotation_);
    }
    // With duration 5 and delay 0.2, 2.7 s elapsed gives t = 0.5; a zero duration finishes in one
    // step.
    const float t = rotateDurationEachTour > 0.0f ? (elapsed_ - delay_) / rotateDurationEachTour : 1.0f;
    const glm::quat q = At(engine::Evaluate(rotateEase, std::min(t, 1.0f)));
    body->MoveRotation(q);
    if (t < 1.0f) return;
    lastRotation_ = q;
    hasLast_ = true;
    pauseLeft_ = endDelayEachTour;
    phase_ = Phase::pausing;
}

void RotatingObject::Update() {
    if (phase_ != Phase::pausing) return;
    // The pause between tours runs in real time, whatever the time scale.
    pauseLeft_ -= engine::Time::unscaledDeltaTime;
    if (pauseLeft_ > 0.0f) return;
    if (shouldRewindEachTour) currentRotateModifier = -currentRotateModifier;
    Rotate();
}

} // namespace stampede
