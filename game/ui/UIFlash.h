#pragma once
// A full-screen flash or a celebration burst: each time its object is switched on it shows at full
// alpha and fades out over `duration`, optionally growing and spinning meanwhile. Restarting it is
// switching it off and on again, which is what the blink and the theme picture's celebration do.
#include "engine/core/Component.h"

namespace stampede::engine {
class CanvasGroup;
}

namespace stampede {

class UIFlash : public engine::Component {
public:
    engine::Ref<engine::CanvasGroup> group;
    float duration = 0.35f; // seconds of real time: the flash runs through slow motion unchanged
    float startAlpha = 1.0f;
    float fromScale = 1.0f;
    float toScale = 1.0f;
    float spinSpeed = 0.0f; // degrees per second

    template <class V> void Reflect(V& v) {
        v("group", group);
        v("duration", duration);
        v("startAlpha", startAlpha);
        v("fromScale", fromScale);
        v("toScale", toScale);
        v("spinSpeed", spinSpeed);
    }

    void OnEnable() override;
    void Update() override;

    float elapsed() const { return elapsed_; }

private:
    void Apply();
    float elapsed_ = 0.0f;
};

} // namespace stampede
