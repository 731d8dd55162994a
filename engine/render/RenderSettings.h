#pragma once
// Scene-wide look: the sky gradient, linear fog and ambient light. One per scene; the first live one
// is used, and without one the defaults below apply. The sky and the fog colour may come from shared
// materials so that colour themes, which write materials, reach them too.
#include <memory>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/render/Material.h"

namespace stampede::engine {

class RenderSettings : public Component {
public:
    // Shader "Sky": _TopColor at the top of the screen, _BottomColor at the bottom.
    std::shared_ptr<Material> skybox;
    bool fog = true;
    Color fogColor{0.80f, 0.88f, 0.98f, 1.0f};
    float fogStartDistance = 30.0f;
    float fogEndDistance = 150.0f;
    // When set, its "_FogColor" (or else "_BaseColor") replaces fogColor; without it the sky material's
    // "_FogColor", when it has one, does.
    std::shared_ptr<Material> fogMaterial;
    Color ambientLight{0.0f, 0.0f, 0.0f, 1.0f};

    static RenderSettings* Active();

    // What the renderer uses this frame (the active settings or the defaults).
    static Color SkyTop();
    static Color SkyBottom();
    static bool FogEnabled();
    static Color FogColor();
    static float FogStart();
    static float FogEnd();
    static Color Ambient();

    void OnEnable() override;
    void OnDisable() override;

    template <class V> void Reflect(V& v) {
        v("skybox", skybox);
        v("fog", fog);
        v("fogColor", fogColor);
        v("fogStartDistance", fogStartDistance);
        v("fogEndDistance", fogEndDistance);
        v("fogMaterial", fogMaterial);
        v("ambientLight", ambientLight);
    }
};

} // namespace stampede::engine
