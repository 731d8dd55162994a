/*
 * Derives alpha, scale and spin from one clock, elapsed_. OnEnable rewinds the clock and applies
 * the start look at once, so no frame shows the end of the previous run; Update then advances it
 * until duration is reached.
 */
#include "game/ui/UIFlash.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasGroup.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(UIFlash);

void UIFlash::OnEnable() {
    if (!group) group.Reset(GetComponent<engine::CanvasGroup>());
    elapsed_ = 0.0f;
    Apply();
}

void UIFlash::Update() {
    if (elapsed_ >= duration) return;
    elapsed_ += engine::Time::unscaledDeltaTime;
    Apply();
}

void UIFlash::Apply() {
    // The clamp absorbs the last frame's overshoot. A duration of 0 or less counts as finished:
    // alpha 0, scale toScale.
    const float k = duration > 0.0f ? std::clamp(elapsed_ / duration, 0.0f, 1.0f) : 1.0f;
    // Ease out: bright at once, quick to fall, a soft tail.
    const float fade = (1.0f - k) * (1.0f - k);
    if (group) group->alpha = startAlpha * fade;
    // Growth runs ahead of the fade: halfway through, scale has covered 0.875 of its way while
    // alpha is at a quarter of startAlpha.
    const float grow = 1.0f - (1.0f - k) * (1.0f - k) * (1.0f - k);
    const float s = fromScale + (toScale - fromScale) * grow;
    engine::Transform* t = transform();
    t->SetLocalScale({s, s, 1.0f});
    if (spinSpeed != 0.0f) t->SetLocalEulerAngles({0.0f, 0.0f, spinSpeed * elapsed_});
}

} // namespace stampede
