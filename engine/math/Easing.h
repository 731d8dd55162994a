#pragma once
// The usual family of easing functions on 0..1 (0 maps to 0 and 1 to 1; elastic and back overshoot
// in between), used by tweens and authored as names in JSON ("OutQuad").
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace stampede::engine {

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

// Eased progress for t in 0..1 (t is clamped; NaN reads as 0).
float Evaluate(Ease ease, float t);

// The enumerator's name, e.g. "OutQuad".
std::string_view EaseName(Ease ease);
// Exact names; the first letter may also be lower case ("outQuad").
std::optional<Ease> EaseFromName(std::string_view name);

void to_json(nlohmann::json& j, Ease ease);
void from_json(const nlohmann::json& j, Ease& ease);

} // namespace stampede::engine
