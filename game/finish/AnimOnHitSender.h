#pragma once
// Relay on a fighter's animated body: the fight clips' events arrive here by name and go on to the
// fighter registered with it. Also runs the slow motion of finishing blows; the physics step follows
// the time scale so physics keeps its steps per scaled second.
#include "engine/core/Component.h"
#include "engine/tween/Tween.h"

namespace stampede {

class GenericMinigameChar;

class AnimOnHitSender : public engine::Component {
public:
    engine::Ref<GenericMinigameChar> minigameChar;
    float firstTimeScale = 1.0f;
    engine::Tween timeScaleTweenSlow, timeScaleTweenNormal;

    template <class V> void Reflect(V& v) { v("minigameChar", minigameChar); }

    void Start() override;
    void OnDisable() override;
    bool OnMessage(std::string_view method) override;

    void OnPunchHit();
    void ActivateIsPunchable();
    void ChangeIsPunchable(bool newIsPunchable);
    void OnPunchAnimEnd();
    void TimeScaleToSlow();
    void TimeScaleToNormal();

    // Sets the time scale and the physics step with it.
    static void SetTimeScale(float scale);

private:
    bool started_ = false;
};

} // namespace stampede
