#pragma once
// Colour over 0..1 from colour keys (rgb) and alpha keys, blended linearly or held per key.
#include "engine/math/Color.h"

#include <nlohmann/json_fwd.hpp>

#include <span>
#include <vector>

#include "engine/math/SharedArray.h"

namespace stampede::engine {

struct GradientColorKey {
    Color color = Color::white;
    float time = 0.0f;

    bool operator==(const GradientColorKey&) const = default;
};

struct GradientAlphaKey {
    float alpha = 1.0f;
    float time = 0.0f;

    bool operator==(const GradientAlphaKey&) const = default;
};

// Blend: linear between neighbouring keys. Fixed: the value of the first key later than the time
// (the last key's past the end), so each key's value holds from the key before it up to its own time.
enum class GradientMode { Blend, Fixed };

class Gradient {
public:
    // White and opaque from 0 to 1.
    Gradient();

    // Key times are clamped to 0..1 and sorted. The colour keys' alpha is ignored.
    void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);

    // Values before the first key and after the last are those keys'; no colour keys read as white,
    // no alpha keys as opaque.
    Color Evaluate(float time) const;

    std::span<const GradientColorKey> colorKeys() const { return colorKeys_.span(); }
    std::span<const GradientAlphaKey> alphaKeys() const { return alphaKeys_.span(); }
    // True when both read the very same keys (copies share them until one is changed).
    bool SharesKeysWith(const Gradient& o) const {
        return colorKeys_.SharesWith(o.colorKeys_) && alphaKeys_.SharesWith(o.alphaKeys_);
    }

    GradientMode mode = GradientMode::Blend;

    bool operator==(const Gradient&) const = default;

private:
    // Shared by copies and never written: SetKeys builds new ones.
    SharedArray<GradientColorKey> colorKeys_;
    SharedArray<GradientAlphaKey> alphaKeys_;
};

// {"mode": "Blend" | "Fixed", "colorKeys": [{"color": <colour>, "time": t} | [<colour>, t], ...],
//  "alphaKeys": [{"alpha": a, "time": t} | [a, t], ...]}; a missing list keeps the default keys.
void to_json(nlohmann::json& j, const Gradient& gradient);
void from_json(const nlohmann::json& j, Gradient& gradient);

} // namespace stampede::engine
