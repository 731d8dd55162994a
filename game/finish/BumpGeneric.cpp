/*
 * Plays a two-part scale tween on its own transform. Awake fixes both end scales, and BumpObj
 * tweens up and chains the way down on completion.
 */
#include "game/finish/BumpGeneric.h"

#include "engine/core/Transform.h"
#include "engine/reflect/Reflect.h"
#include "engine/tween/Tweens.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(BumpGeneric);

void BumpGeneric::Awake() {
    // Only x is read and later applied to all axes, so the object should be uniformly scaled.
    firstScale = transform()->localScale().x;
    scaledUpTargetScale = firstScale * lastScaleMultiplier;
}

void BumpGeneric::BumpObj() {
    ++bumps_;
    if (bumpTween.IsActive()) bumpTween.Kill();
    engine::Transform* t = transform();
    // Resetting first keeps quick repeats from growing the object step by step.
    t->SetLocalScale(glm::vec3(firstScale));
    engine::Ref<BumpGeneric> self(this);
    bumpTween = engine::Tweens::DOScale(t, scaledUpTargetScale, scaleUpDur).SetTarget(this);
    if (scaleUpCurve) bumpTween.SetEase(scaleUpCurve);
    bumpTween.OnComplete([self] {
        BumpGeneric* b = self.get();
        if (!b) return;
        b->bumpTween = engine::Tweens::DOScale(b->transform(), b->firstScale, b->scaleDownDur).SetTarget(b);
        if (b->scaleDownCurve) b->bumpTween.SetEase(b->scaleDownCurve);
    });
}

} // namespace stampede
