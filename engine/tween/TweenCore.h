#pragma once
// The record behind a Tween handle (internal to the tween library).
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/Object.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Easing.h"
#include "engine/tween/Tween.h"

namespace stampede::engine {

// Reads the start value when the tween starts and writes blended values; k is the eased progress
// (0 at the start value, 1 at the end value, beyond that for overshooting eases and curves).
class TweenValue {
public:
    virtual ~TweenValue() = default;
    virtual void Startup() = 0;
    virtual void Apply(float k) = 0;
};

struct TweenCore {
    bool alive = false;
    bool started = false;
    UpdateType update = UpdateType::Normal;
    float delay = 0;
    float duration = 0;
    float elapsed = 0; // delay included
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::OutQuad;
    std::shared_ptr<const AnimationCurve> curve; // replaces the ease when set
    bool hasTarget = false;
    Ref<Object> target;
    std::unique_ptr<TweenValue> value;
    std::function<void()> onComplete;
    std::function<void()> onUpdate;

    float Shape(float t) const;
    // Drops the value and callbacks (and what they captured) while keeping the record for reuse.
    void Release();
};

} // namespace stampede::engine
