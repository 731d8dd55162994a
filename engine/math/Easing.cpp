/*
 * Computes eased progress and converts easings to and from their names. Evaluate clamps t and then
 * picks a formula; the out forms mirror the in forms, and the in-out forms run an in half and an
 * out half that meet at 0.5. The name table is indexed by the enum value, which EaseName,
 * EaseFromName and, through them, both JSON functions rely on.
 */
#include "engine/math/Easing.h"

#include "engine/math/JsonRead.h"
#include "engine/math/MathTypes.h"

#include <array>
#include <cmath>

namespace stampede::engine {

namespace {

constexpr float kPi = Mathf::PI;
// Overshoot of the back eases (about 10 %), and its scaled form for the in-out variant.
constexpr float kBack = 1.70158f;
// In-out halves the height of each part, so the larger constant keeps the dip near 10 %: at t =
// 0.25 InOutBack gives about -0.1.
constexpr float kBackInOut = kBack * 1.525f;

constexpr std::array<std::string_view, 31> kNames = {
    "Linear",    "InSine",     "OutSine",     "InOutSine",    "InQuad",    "OutQuad",    "InOutQuad",
    "InCubic",   "OutCubic",   "InOutCubic",  "InQuart",      "OutQuart",  "InOutQuart", "InQuint",
    "OutQuint",  "InOutQuint", "InExpo",      "OutExpo",      "InOutExpo", "InCirc",     "OutCirc",
    "InOutCirc", "InElastic",  "OutElastic",  "InOutElastic", "InBack",    "OutBack",    "InOutBack",
    "InBounce",  "OutBounce",  "InOutBounce",
};
// Catches a missing or extra name but not a wrong order: entry i must name enumerator i.
static_assert(kNames.size() == static_cast<size_t>(Ease::InOutBounce) + 1);

float OutBounce(float t) {
    // Four parabolic hops of shrinking height.
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    // The first hop ends at t = 1 / d, where n / (d * d) = 1. Each later hop shifts t so that 0 is
    // its lowest point and adds the height of that point: the second reaches 0.5 / d to either
    // side, so it begins and ends at 0.25 + 0.75 = 1. The hops therefore join without a gap, and
    // the last one ends at 1 for t = 1.
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

float Pow(float base, int n) {
    float r = 1.0f;
    for (int i = 0; i < n; ++i)
        r *= base;
    return r;
}

// In, out and in-out forms of t^n.
float InPow(float t, int n) {
    return Pow(t, n);
}
float OutPow(float t, int n) {
    return 1.0f - Pow(1.0f - t, n);
}
float InOutPow(float t, int n) {
    // The factor 2^(n - 1) makes the first half end at 0.5 whatever n is. With n = 2, t = 0.25
    // gives 2 * 0.0625 = 0.125 and t = 0.75 gives 1 - 0.25 / 2 = 0.875.
    return t < 0.5f ? Pow(2.0f, n - 1) * Pow(t, n) : 1.0f - Pow(-2.0f * t + 2.0f, n) / 2.0f;
}

} // namespace

float Evaluate(Ease ease, float t) {
    // The clamp also keeps the square roots of the circular forms from getting negative arguments.
    t = Mathf::Clamp01(t);
    constexpr float elastic = 2.0f * kPi / 3.0f;
    constexpr float elasticInOut = 2.0f * kPi / 4.5f;
    switch (ease) {
    case Ease::Linear:
        return t;
    case Ease::InSine:
        return 1.0f - std::cos(t * kPi / 2.0f);
    case Ease::OutSine:
        return std::sin(t * kPi / 2.0f);
    case Ease::InOutSine:
        return -(std::cos(kPi * t) - 1.0f) / 2.0f;
    case Ease::InQuad:
        return InPow(t, 2);
    case Ease::OutQuad:
        return OutPow(t, 2);
    case Ease::InOutQuad:
        return InOutPow(t, 2);
    case Ease::InCubic:
        return InPow(t, 3);
    case Ease::OutCubic:
        return OutPow(t, 3);
    case Ease::InOutCubic:
        return InOutPow(t, 3);
    case Ease::InQuart:
        return InPow(t, 4);
    case Ease::OutQuart:
        return OutPow(t, 4);
    case Ease::InOutQuart:
        return InOutPow(t, 4);
    case Ease::InQuint:
        return InPow(t, 5);
    case Ease::OutQuint:
        return OutPow(t, 5);
    case Ease::InOutQuint:
        return InOutPow(t, 5);
    // The exponential forms never reach their ends on their own, so the ends are pinned.
    case Ease::InExpo:
        // Just t = 0 needs pinning here: 2^-10 is about 0.001, while t = 1 gives 2^0 = 1 exactly.
        return t == 0.0f ? 0.0f : std::exp2(10.0f * t - 10.0f);
    case Ease::OutExpo:
        return t == 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
    case Ease::InOutExpo:
        if (t == 0.0f || t == 1.0f) return t;
        return t < 0.5f ? std::exp2(20.0f * t - 10.0f) / 2.0f : (2.0f - std::exp2(-20.0f * t + 10.0f)) / 2.0f;
    case Ease::InCirc:
        return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc:
        return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    case Ease::InOutCirc:
        return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                        : (std::sqrt(1.0f - Pow(-2.0f * t + 2.0f, 2)) + 1.0f) / 2.0f;
    case Ease::InElastic:
        // Pinned because the formula slightly misses 0: at t = 0 it would give about -0.0005. With
        // elastic at 2 pi / 3 the sine repeats every 0.3 of t.
        if (t == 0.0f || t == 1.0f) return t;
        return -std::exp2(10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * elastic);
    case Ease::OutElastic:
        if (t == 0.0f || t == 1.0f) return t;
        return std::exp2(-10.0f * t) * std::sin((10.0f * t - 0.75f) * elastic) + 1.0f;
    case Ease::InOutElastic:
        if (t == 0.0f || t == 1.0f) return t;
        return t < 0.5f
                   ? -(std::exp2(20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * elasticInOut)) / 2.0f
                   : std::exp2(-20.0f * t + 10.0f) * std::sin((20.0f * t - 11.125f) * elasticInOut) / 2.0f +
                         1.0f;
    case Ease::InBack:
        // The square term wins at first, so the value dips below 0: t = 0.5 gives 0.338 - 0.425,
        // about -0.088.
        return (kBack + 1.0f) * t * t * t - kBack * t * t;
    case Ease::OutBack: {
        const float u = t - 1.0f;
        return 1.0f + (kBack + 1.0f) * u * u * u + kBack * u * u;
    }
    case Ease::InOutBack: {
        const float u = 2.0f * t;
        return t < 0.5f ? u * u * ((kBackInOut + 1.0f) * u - kBackInOut) / 2.0f
                        : ((u - 2.0f) * (u - 2.0f) * ((kBackInOut + 1.0f) * (u - 2.0f) + kBackInOut) + 2.0f) /
                              2.0f;
    }
    case Ease::InBounce:
        // The out bounce played backwards and upside down, so the small hops come first.
        return 1.0f - OutBounce(1.0f - t);
    case Ease::OutBounce:
        return OutBounce(t);
    case Ease::InOutBounce:
        return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) / 2.0f
                        : (1.0f + OutBounce(2.0f * t - 1.0f)) / 2.0f;
    }
    // Reached for a value outside the enum, which then acts as Linear, the name EaseName gives it
    // too.
    return t;
}

std::string_view EaseName(Ease ease) {
    const auto i = static_cast<size_t>(ease);
    return i < kNames.size() ? kNames[i] : std::string_view("Linear");
}

std::optional<Ease> EaseFromName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (size_t i = 0; i < kNames.size(); ++i) {
        const std::string_view n = kNames[i];
        if (n.size() != name.size() || n.substr(1) != name.substr(1)) continue;
        // Each table entry starts with a capital, so the shift yields its lower-case letter, 'O'
        // to 'o'.
        if (name[0] == n[0] || name[0] == n[0] - 'A' + 'a') return static_cast<Ease>(i);
    }
    return std::nullopt;
}

void to_json(nlohmann::json& j, Ease ease) {
    j = std::string(EaseName(ease));
}

void from_json(const nlohmann::json& j, Ease& ease) {
    if (!j.is_string()) jsonread::ThrowShape(j, "an easing name such as \"OutQuad\"");
    const auto& name = j.get_ref<const std::string&>();
    const auto found = EaseFromName(name);
    if (!found) jsonread::ThrowValue("unknown easing \"" + name + "\"");
    ease = *found;
}

} // namespace stampede::engine
