/*
 * Moves the camera between targets by way of two helper points of its own. StartTransition puts
 * the helpers on the current points and gives them to CamFollow, TransitionRoutine slides them
 * along once per physics step, and SetCamTargets finally hands over the real target. The camera
 * therefore follows ordinary transforms throughout. OnEnable has to create the helpers before a
 * timed transition can show any movement.
 */
#include "game/camera/CamTargetManager.h"

#include "engine/core/Scene.h"
#include "engine/math/MathTypes.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/camera/CamFollow.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(CamTargetManager);

namespace {
// A missing curve means a linear blend: the time fraction itself is the weight.
float Eval(const std::shared_ptr<engine::AnimationCurve>& c, float t) {
    return c ? c->Evaluate(t) : t;
}
} // namespace

void CamTargetManager::OnEnable() {
    // Enabling again must not create a second pair of helper points.
    if (transitionCamTarget.watchTarget && transitionCamTarget.followTarget) return;
    engine::Scene* scene = gameObject()->scene();
    if (!scene) return;
    transitionCamTarget = CamTarget(scene->CreateGameObject("CamTFT")->transform(),
                                    scene->CreateGameObject("CamTWT")->transform(), false);
}

void CamTargetManager::OnDestroy() {
    // The transition points are roots of their own; they go with the manager.
    if (auto* f = transitionCamTarget.followTarget.get()) engine::Destroy(f->gameObject());
    if (auto* w = transitionCamTarget.watchTarget.get()) engine::Destroy(w->gameObject());
}

// The target is recorded even without a camera, so a later transition still knows where it starts.
// SetTargets also switches following back on.
void CamTargetManager::SetCamTargets(const CamTarget& newCamTarget) {
    if (auto* c = cam.get()) c->SetTargets(newCamTarget.watchTarget.get(), newCamTarget.followTarget.get());
    currentCamTarget = newCamTarget;
}

// The follow and watch halves are independent: if one lacks any of its three points, only that
// half stays put. A weight of 0.25 between x = 0 and x = 8 gives x = 2, and a curve that
// overshoots 0..1 is cut off at the end points.
void CamTargetManager::Blend(const CamTarget& a, const CamTarget& b, const CamTarget& r, float tw, float tf) {
    tw = engine::Mathf::Clamp01(tw);
    tf = engine::Mathf::Clamp01(tf);
    if (auto* rf = r.followTarget.get(); rf && a.followTarget && b.followTarget) {
        const glm::vec3 from = a.followTarget->position(), to = b.followTarget->position();
        rf->SetPosition(from + tf * (to - from));
    }
    if (auto* rw = r.watchTarget.get(); rw && a.watchTarget && b.watchTarget) {
        const glm::vec3 from = a.watchTarget->position(), to = b.watchTarget->position();
        rw->SetPosition(from + tw * (to - from));
    }
}

bool CamTargetManager::StartTransition(const CamTarget& newTarget, float transitionDuration,
                                       std::shared_ptr<engine::AnimationCurve> watchTargetCurve,
                                       std::shared_ptr<engine::AnimationCurve> followTargetCurve) {
    if (inTransition) return false;
    currentWatchTargetCurve = std::move(watchTargetCurve);
    currentFollowTargetCurve = std::move(followTargetCurve);
    // Save the start before currentCamTarget is overwritten below. The pair refers to transforms,
    // so a starting point that moves is tracked during the blend.
    previousCamTarget = currentCamTarget;
    // Placing the helpers on the current points before the camera gets them avoids a jump at the
    // start.
    if (auto* tw = transitionCamTarget.watchTarget.get(); tw && currentCamTarget.watchTarget)
        tw->SetPosition(currentCamTarget.watchTarget->position());
    if (auto* tf = transitionCamTarget.followTarget.get(); tf && currentCamTarget.followTarget)
        tf->SetPosition(currentCamTarget.followTarget->position());
    currentCamTarget = transitionCamTarget;
    SetCamTargets(transitionCamTarget);
    targetCamTarget = newTarget;
    // Two routines would both move the same helper points, so the earlier one is stopped first.
    if (transition_) StopRoutine(transition_);
    // This also keeps the routine from dividing by a zero duration.
    if (transitionDuration <= 0.0f) {
        SetCamTargets(targetCamTarget);
        return true;
    }
    transition_ = StartRoutine(TransitionRoutine(transitionDuration));
    return true;
}

engine::Routine CamTargetManager::TransitionRoutine(float duration) {
    float elapsed = 0.0f;
    // Steps are summed in floats: allow for rounding so 0.8 s takes exactly forty 0.02 s steps.
    const float end = duration - engine::Time::fixedDeltaTime * 1e-3f;
    // For 0.8 s and 0.02 s steps, end is 0.79998, so a sum that lands just under 0.8 after forty
    // steps does not cause a forty-first.
    while (elapsed < end) {
        // Waiting comes first, so the first blend is already one step in: t = 0.02 / 0.8 = 0.025.
        co_await engine::WaitForFixedUpdate{};
        elapsed += engine::Time::fixedDeltaTime;
        const float t = elapsed / duration;
        Blend(previousCamTarget, targetCamTarget, transitionCamTarget, Eval(currentWatchTargetCurve, t),
              Eval(currentFollowTargetCurve, t));
    }
    // From here the camera follows the real points instead of the helpers.
    SetCamTargets(targetCamTarget);
}

} // namespace stampede
