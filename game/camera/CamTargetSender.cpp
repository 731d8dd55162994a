/*
 * Passes its target to CamTargetManager, either at start or when a body with the right tag enters.
 * Both timed routes go through SendCamTransitionRequest.
 */
#include "game/camera/CamTargetSender.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Reflect.h"
#include "game/camera/CamTargetManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(CamTargetSender);

void CamTargetSender::OnStart() {
    if (!setOnStart) return;
    if (setInstant) {
        if (auto* m = CamTargetManager::I()) m->SetCamTargets(target);
    } else {
        SendCamTransitionRequest();
    }
}

void CamTargetSender::SendCamTransitionRequest() {
    if (auto* m = CamTargetManager::I())
        m->StartTransition(target, transitionDuration, watchTargetCurve, followTargetCurve);
    // A one-shot request sent at start also uses up the trigger. isUsed is tested only on the
    // trigger path, so direct calls still send.
    if (oneShot) isUsed = true;
}

void CamTargetSender::OnTaggedBodyEntered(const std::string& tag) {
    if (!trigger || isUsed || tag != targetTag) return;
    SendCamTransitionRequest();
}

void CamTargetSender::OnTriggerEnter(engine::Collider& other) {
    OnTaggedBodyEntered(other.gameObject()->tag);
}

} // namespace stampede
