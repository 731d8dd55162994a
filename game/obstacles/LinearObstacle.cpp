#include "game/obstacles/LinearObstacle.h"

#include <algorithm>

#include "engine/math/Random.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(LinearObstacle);

void LinearObstacle::Start() {
    Move();
}

void LinearObstacle::Move() {
    engine::Rigidbody* body = rigidbodyToMove.get();
    if (!body) return;
    // The last leg's end is handed to physics during the next step; the body may not show it yet.
    const glm::vec3 p = moving_ ? to_ : body->position();
    float delay = moveDelayEachTour;
    if (isFirstTour && shouldDelayStartRandomly) {
        const float lo = std::min(minMaxStartingDelayAddition.x, minMaxStartingDelayAddition.y);
        const float hi = std::max(minMaxStartingDelayAddition.x, minMaxStartingDelayAddition.y);
        delay += engine::Random::Range(lo, hi);
    }
    isFirstTour = false;
    to_ = isRewinding ? p - offsetPointFromObject : p + offsetPointFromObject;
    from_ = p;
    delay_ = std::max(delay, 0.0f);
    elapsed_ = 0.0f;
    started_ = false;
    moving_ = true;
}

void LinearObstacle::FixedUpdate() {
    engine::Rigidbody* body = rigidbodyToMove.get();
    if (!moving_ || !body) return;
    elapsed_ += engine::Time::deltaTime;
    if (elapsed_ < delay_) return;
    if (!started_) {
        // Like a tween, the start is read once the delay is over.
        started_ = true;
        from_ = body->position();
    }
    const float t = moveDurationEachTour > 0.0f ? (elapsed_ - delay_) / moveDurationEachTour : 1.0f;
    const float k = engine::Evaluate(moveEase, std::min(t, 1.0f));
    body->MovePosition(from_ + (to_ - from_) * k);
    if (t < 1.0f) return;
    isRewinding = !isRewinding;
    Move();
}

} // namespace stampede
