/*
 * Forwards a request to the assigned sender and labels it; with no sender, both calls do nothing.
 */
#include "game/camera/CamTypeHolder.h"

#include "game/camera/CamTargetSender.h"

namespace stampede {

void CamTypeHolder::RequestTransition() const {
    if (auto* s = tSender.get()) s->SendCamTransitionRequest();
}

void CamTypeHolder::OnSenderAssigned() const {
    if (auto* s = tSender.get()) s->labelString = CamTypeName(camType);
}

} // namespace stampede
