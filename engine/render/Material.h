#pragma once
// How a surface is drawn: a shader and named colour and number properties. Materials are shared assets
// ("asset:materials/Road" reads content/materials/Road.json): changing a colour changes every object
// drawn with it. JSON: {"shader": "Toon", "colors": {"_BaseColor": "#FF8800", "_HColor": [1, 1, 1],
// "_SColor": [0.4, 0.4, 0.5]}, "floats": {"_RampThreshold": 0.5}, "renderQueue": 2000, "doubleSided": false}.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/Color.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

// Toon, three tones under one directional light: _SColor on the side away from the light, _BaseColor on
// the lit side, _HColor where the surface faces the light (N.L above _HighlightThreshold, 0.85); the
// edges are _RampSmooth wide, the shadow edge sits at _RampThreshold of the half-Lambert term (0.5). Unset
// highlight and shadow colours follow _BaseColor.
// Unlit: _BaseColor. The transparent variants blend by _BaseColor's alpha and draw after opaque ones.
// Sky: the background gradient, _TopColor over _BottomColor.
enum class ShaderKind { Toon, ToonTransparent, Unlit, UnlitTransparent, Sky };

class Material {
public:
    static constexpr int kQueueGeometry = 2000;
    static constexpr int kQueueTransparent = 3000;

    explicit Material(ShaderKind shader = ShaderKind::Toon);
    Material(const Material& other);             // a copy is a new material with the same properties
    Material& operator=(const Material& other);  // keeps this material's identity

    std::string name;
    bool doubleSided = false;

    ShaderKind shader() const { return shader_; }
    // Adds the new shader's properties that are missing, at their defaults.
    void SetShader(ShaderKind s);
    bool transparent() const { return shader_ == ShaderKind::ToonTransparent || shader_ == ShaderKind::UnlitTransparent; }
    int renderQueue() const;
    void SetRenderQueue(int q) { renderQueue_ = q; }

    void SetColor(const std::string& property, const Color& c);
    // A missing property logs a warning naming it and gives black.
    Color GetColor(const std::string& property) const;
    bool HasColor(const std::string& property) const { return FindColor(property) != nullptr; }
    const Color* FindColor(const std::string& property) const;
    void SetFloat(const std::string& property, float v);
    float GetFloat(const std::string& property) const;
    const float* FindFloat(const std::string& property) const;
    // The main colour, as the well-known `color` property.
    Color color() const { return GetColor("_BaseColor"); }
    void SetColor(const Color& c) { SetColor("_BaseColor", c); }

    const std::vector<std::pair<std::string, Color>>& colors() const { return colors_; }
    const std::vector<std::pair<std::string, float>>& floats() const { return floats_; }

    uint32_t id() const { return id_; }
    uint32_t version() const { return version_; }

    // Reads the JSON form; problems are reported through ctx and leave defaults in place.
    void Load(const Json& j, LoadContext& ctx);

private:
    ShaderKind shader_;
    int renderQueue_ = -1;
    std::vector<std::pair<std::string, Color>> colors_;
    std::vector<std::pair<std::string, float>> floats_;
    uint32_t id_;
    uint32_t version_ = 1;
};

const char* ShaderKindName(ShaderKind s);
bool ShaderKindFromName(const std::string& name, ShaderKind& out);

void from_json(const Json& j, Material& m);

template <> struct AssetLoader<Material> {
    static std::shared_ptr<Material> Load(const std::string& path, LoadContext& ctx);
};

} // namespace stampede::engine
