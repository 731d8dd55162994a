#pragma once
// A camera target sender offered for one camera situation.
#include "engine/core/Object.h"
#include "game/camera/CamTypes.h"

namespace stampede {

class CamTargetSender;

struct CamTypeHolder {
    CamTypes camType = CamTypes::Normal;
    engine::Ref<CamTargetSender> tSender;

    template <class V> void Reflect(V& v) {
        v("camType", camType);
        v("tSender", tSender);
    }

    void RequestTransition() const;
    // Authoring hook: labels the sender with the name of the camera type.
    void OnSenderAssigned() const;
};

} // namespace stampede
