#pragma once
// Fades and gates a whole UI subtree: alpha multiplies every element below (nested groups multiply),
// blocksRaycasts = false lets fingers pass through, interactable = false disables the buttons below.
#include "engine/core/Component.h"
#include "engine/math/MathTypes.h"

namespace stampede::engine {

class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false; // groups above this one no longer count

    // What the groups from `go` upwards allow (a disabled group does not count).
    static float EffectiveAlpha(const GameObject* go);
    static bool AllowsRaycasts(const GameObject* go);
    static bool AllowsInteraction(const GameObject* go);

    template <class V> void Reflect(V& v) {
        v("alpha", alpha);
        v("interactable", interactable);
        v("blocksRaycasts", blocksRaycasts);
        v("ignoreParentGroups", ignoreParentGroups);
    }
};

} // namespace stampede::engine
