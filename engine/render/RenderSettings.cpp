/*
 * Answers the renderer's questions about sky, fog and ambient light from the settings object
 * enabled longest ago, or from a default-built one when none is live. Each query looks that object
 * up again, so enabling, disabling or editing settings shows at the next call.
 */
#include "engine/render/RenderSettings.h"

#include <algorithm>
#include <vector>

#include "engine/reflect/Reflect.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(RenderSettings);

namespace {
std::vector<RenderSettings*>& LiveList() {
    // Pointers are not owned: an object has to leave through OnDisable before it is destroyed.
    static std::vector<RenderSettings*> v;
    return v;
}
const RenderSettings& Defaults() {
    static const RenderSettings d;
    return d;
}
const RenderSettings& Current() {
    RenderSettings* a = RenderSettings::Active();
    return a ? *a : Defaults();
}
Color FromMaterial(const std::shared_ptr<Material>& m, const char* a, const char* b, Color fallback) {
    if (!m) return fallback;
    if (const Color* c = m->FindColor(a)) return *c;
    if (b)
        if (const Color* c = m->FindColor(b)) return *c;
    return fallback;
}
} // namespace

RenderSettings* RenderSettings::Active() { return LiveList().empty() ? nullptr : LiveList().front(); }

void RenderSettings::OnEnable() {
    // A repeated enable keeps its place; disabling and enabling again moves the object to the
    // back, behind other live ones.
    if (std::find(LiveList().begin(), LiveList().end(), this) == LiveList().end()) LiveList().push_back(this);
}
void RenderSettings::OnDisable() { std::erase(LiveList(), this); }

Color RenderSettings::SkyTop() { return FromMaterial(Current().skybox, "_TopColor", nullptr, Color(0.35f, 0.62f, 0.95f, 1.0f)); }
Color RenderSettings::SkyBottom() {
    return FromMaterial(Current().skybox, "_BottomColor", nullptr, Color(0.85f, 0.93f, 1.0f, 1.0f));
}
bool RenderSettings::FogEnabled() { return Current().fog; }
Color RenderSettings::FogColor() {
    const RenderSettings& c = Current();
    // A fog material with neither colour yields fogColor; the sky material is not consulted then.
    if (c.fogMaterial) return FromMaterial(c.fogMaterial, "_FogColor", "_BaseColor", c.fogColor);
    return FromMaterial(c.skybox, "_FogColor", nullptr, c.fogColor);
}
float RenderSettings::FogStart() { return Current().fogStartDistance; }
float RenderSettings::FogEnd() { return Current().fogEndDistance; }
Color RenderSettings::Ambient() { return Current().ambientLight; }

} // namespace stampede::engine
