/*
 * Works out what the canvas groups on an object and its ancestors add up to. ForGroups climbs the
 * parents and hands each enabled group to a callback, until the callback returns false or a group
 * ignores its parents. With no group found, alpha is 1 and both permissions are true.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/core/GameObject.h"
#include "engine/math/MathTypes.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(CanvasGroup);

namespace {
template <class F> void ForGroups(const GameObject* go, F f) {
    for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        const CanvasGroup* g = t->gameObject()->GetComponent<CanvasGroup>();
        if (!g || !g->enabled()) continue;
        if (!f(*g)) return;
        // Checked after f, so the group that cuts off its parents still counts itself.
        if (g->ignoreParentGroups) return;
    }
}
} // namespace

float CanvasGroup::EffectiveAlpha(const GameObject* go) {
    float a = 1.0f;
    ForGroups(go, [&](const CanvasGroup& g) {
        a *= Mathf::Clamp01(g.alpha);
        return true;
    });
    return a;
}

bool CanvasGroup::AllowsRaycasts(const GameObject* go) {
    bool ok = true;
    // The assigned value is also the callback's answer, so the climb stops at the first group that
    // refuses.
    ForGroups(go, [&](const CanvasGroup& g) { return ok = g.blocksRaycasts; });
    return ok;
}

bool CanvasGroup::AllowsInteraction(const GameObject* go) {
    bool ok = true;
    ForGroups(go, [&](const CanvasGroup& g) { return ok = g.interactable; });
    return ok;
}

} // namespace stampede::engine
