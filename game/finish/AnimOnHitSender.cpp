/*
 * Passes animation events on to a fighter and runs a slow-motion dip on the global time scale.
 * Events enter through OnMessage, which picks the method by name; the punch methods forward to
 * minigameChar and do nothing without one. The dip is two tweens in a row: TimeScaleToSlow goes
 * down and, on completion, starts TimeScaleToNormal, which returns to the scale saved in Start.
 * All changes go through SetTimeScale, and OnDisable puts the saved scale back.
 */
#include "game/finish/AnimOnHitSender.h"

#include "engine/anim/Animator.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "engine/tween/Tweens.h"
#include "game/core/GameControl.h"
#include "game/finish/GenericMinigameChar.h"

namespace stampede {

using engine::Time;

STAMPEDE_REGISTER_COMPONENT(AnimOnHitSender);

// The physics step shrinks with the scale: 0.2 gives a step of 0.004. Setting Time::timeScale
// directly would leave the two out of proportion.
void AnimOnHitSender::SetTimeScale(float scale) {
    Time::timeScale = scale;
    Time::fixedDeltaTime = scale * 0.02f;
}

void AnimOnHitSender::Start() {
    firstTimeScale = Time::timeScale;
    started_ = true;
}

// The tweens are killed before the restore so neither writes the scale afterwards. started_ guards
// the case where Start never ran and firstTimeScale is still its default, not a measured value.
void AnimOnHitSender::OnDisable() {
    if (timeScaleTweenSlow.IsActive()) timeScaleTweenSlow.Kill();
    if (timeScaleTweenNormal.IsActive()) timeScaleTweenNormal.Kill();
    if (started_) SetTimeScale(firstTimeScale);
}

bool AnimOnHitSender::OnMessage(std::string_view method) {
    if (method == "OnPunchHit") OnPunchHit();
    else if (method == "ActivateIsPunchable") ActivateIsPunchable();
    else if (method == "ChangeIsPunchable") {
        // The flag travels in the clip event's integer: nonzero means punchable. With no current
        // event it counts as false.
        const engine::AnimationEvent* e = engine::Animator::currentEvent();
        ChangeIsPunchable(e && e->intParameter != 0);
    } else if (method == "OnPunchAnimEnd") OnPunchAnimEnd();
    else if (method == "TimeScaleToSlow") TimeScaleToSlow();
    else if (method == "TimeScaleToNormal") TimeScaleToNormal();
    else return false;
    return true;
}

void AnimOnHitSender::OnPunchHit() {
    if (auto* c = minigameChar.get()) c->OnHitEnemy();
}

void AnimOnHitSender::ActivateIsPunchable() {
    if (auto* c = minigameChar.get()) c->ActivateDeactivateIsPunchable(true);
}

void AnimOnHitSender::ChangeIsPunchable(bool newIsPunchable) {
    if (auto* c = minigameChar.get()) c->ActivateDeactivateIsPunchable(newIsPunchable);
}

void AnimOnHitSender::OnPunchAnimEnd() {
    auto* c = minigameChar.get();
    if (!c) return;
    // Made punchable again whatever the clip left behind. The fighter's own handler runs after
    // this, so a change it makes stands.
    c->ActivateDeactivateIsPunchable(true);
    c->OnPunchAnimEnd();
}

void AnimOnHitSender::TimeScaleToSlow() {
    GameControl* control = GameControl::I();
    if (timeScaleTweenSlow.IsActive()) timeScaleTweenSlow.Kill();
    const float slow = control ? control->slowTimeScale : 0.2f;
    const float dur = control ? control->toSlowDurRealtime : 0.5f;
    engine::Ref<AnimOnHitSender> self(this);
    // Each dip starts from the saved scale, so a second blow during a dip doesn't begin from an
    // already slowed value.
    SetTimeScale(firstTimeScale);
    timeScaleTweenSlow =
        engine::Tweens::To([] { return Time::timeScale; }, [](float s) { SetTimeScale(s); }, slow, dur)
            .SetUpdate(engine::UpdateType::Realtime)
            .SetTarget(this)
            .OnComplete([self] {
                if (auto* s = self.get()) s->TimeScaleToNormal();
            });
    if (control && control->toSlowAnimCurve) timeScaleTweenSlow.SetEase(control->toSlowAnimCurve);
}

void AnimOnHitSender::TimeScaleToNormal() {
    GameControl* control = GameControl::I();
    if (timeScaleTweenNormal.IsActive()) timeScaleTweenNormal.Kill();
    const float dur = control ? control->toNormalDurRealtime : 0.5f;
    const float delay = control ? control->toNormalDelayAfterEvent : 0.0f;
    // The start value is read from the current scale, so the return works from wherever the dip
    // got to.
    timeScaleTweenNormal = engine::Tweens::To([] { return Time::timeScale; }, [](float s) { SetTimeScale(s); },
                                              firstTimeScale, dur)
                               .SetUpdate(engine::UpdateType::Realtime)
                               .SetDelay(delay)
                               .SetTarget(this);
    if (control && control->toNormalAnimCurve) timeScaleTweenNormal.SetEase(control->toNormalAnimCurve);
}

} // namespace stampede
