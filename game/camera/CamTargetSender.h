#pragma once
// Asks for a camera transition: when the level starts, or when a tagged body enters its trigger volume.
#include <memory>
#include <string>

#include "engine/math/AnimationCurve.h"
#include "game/camera/CamTarget.h"

namespace stampede {

class CamTargetSender : public engine::Component {
public:
    std::string labelString = "No Type";
    CamTarget target;
    bool trigger = false;
    bool oneShot = true;
    bool isUsed = false;
    std::string targetTag;
    bool setOnStart = false;
    bool setInstant = false;
    float transitionDuration = 0.8f;
    std::shared_ptr<engine::AnimationCurve> watchTargetCurve;
    std::shared_ptr<engine::AnimationCurve> followTargetCurve;

    template <class V> void Reflect(V& v) {
        v("labelString", labelString);
        v("target", target);
        v("trigger", trigger);
        v("oneShot", oneShot);
        v("isUsed", isUsed);
        v("targetTag", targetTag);
        v("setOnStart", setOnStart);
        v("setInstant", setInstant);
        v("transitionDuration", transitionDuration);
        v("watchTargetCurve", watchTargetCurve);
        v("followTargetCurve", followTargetCurve);
    }

    void OnStart();
    void SendCamTransitionRequest();
    void OnTriggerEnter(engine::Collider& other) override;
    // The trigger rule on a body's tag (the physics callback passes the entering collider's tag here).
    void OnTaggedBodyEntered(const std::string& tag);
};

} // namespace stampede
