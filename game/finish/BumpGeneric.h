/*
 * Declares a component whose timing, curves and multiplier are reflected settings, with one tween
 * handle serving both halves of the bump.
 */
#pragma once
// A scale bump: up by lastScaleMultiplier and back, restarting from the first scale when bumped again.
#include <memory>

#include "engine/core/Component.h"
#include "engine/math/AnimationCurve.h"
#include "engine/tween/Tween.h"

namespace stampede {

class BumpGeneric : public engine::Component {
public:
    float scaleUpDur = 0.3f;
    std::shared_ptr<engine::AnimationCurve> scaleUpCurve;
    float lastScaleMultiplier = 1.1f;
    float scaleDownDur = 0.3f;
    std::shared_ptr<engine::AnimationCurve> scaleDownCurve;
    // Worked out in Awake, so not reflected: a scale of 2 and a multiplier of 1.1 give 2 and 2.2.
    float firstScale = 1.0f, scaledUpTargetScale = 1.1f;
    engine::Tween bumpTween;

    template <class V> void Reflect(V& v) {
        v("scaleUpDur", scaleUpDur);
        v("scaleUpCurve", scaleUpCurve);
        v("lastScaleMultiplier", lastScaleMultiplier);
        v("scaleDownDur", scaleDownDur);
        v("scaleDownCurve", scaleDownCurve);
    }

    void Awake() override;
    void BumpObj();
    int bumpCount() const { return bumps_; }

private:
    // Counts calls, including those that cut a running bump short.
    int bumps_ = 0;
};

} // namespace stampede
