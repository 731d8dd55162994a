#pragma once
// RGBA colour in linear floats (not clamped, so over-bright values survive blending) with the named
// constants and JSON forms authors use: [r, g, b], [r, g, b, a], {"r": .., "g": .., "b": .., "a": ..},
// "#RRGGBB" or "#RRGGBBAA".
#include "engine/math/MathTypes.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace stampede::engine {

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    explicit constexpr Color(const Vector4& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}

    Vector4 ToVector4() const { return Vector4(r, g, b, a); }

    static Color LerpUnclamped(const Color& x, const Color& y, float t) {
        return Color(x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                     x.a + (y.a - x.a) * t);
    }
    static Color Lerp(const Color& x, const Color& y, float t) {
        return LerpUnclamped(x, y, Mathf::Clamp01(t));
    }

    // Every channel within tolerance; exact == is for values copied, not computed.
    static bool Approximately(const Color& x, const Color& y, float tolerance = 1e-4f);

    // "#RRGGBB" or "#RRGGBBAA" (the '#' is optional); empty on anything else.
    static std::optional<Color> FromHex(std::string_view hex);
    // "#RRGGBBAA", channels clamped to 0..1 and rounded to bytes.
    std::string ToHex() const;

    bool operator==(const Color&) const = default;

    Color& operator+=(const Color& c) { return *this = Color(r + c.r, g + c.g, b + c.b, a + c.a); }
    Color& operator*=(float s) { return *this = Color(r * s, g * s, b * s, a * s); }

    static const Color white;
    static const Color black;
    static const Color clear;
    static const Color red;
    static const Color green;
    static const Color blue;
    static const Color yellow;
    static const Color cyan;
    static const Color magenta;
    static const Color gray;
    static const Color grey;
};

inline constexpr Color Color::white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::clear{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Color Color::red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::blue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::yellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
inline constexpr Color Color::cyan{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::magenta{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color Color::grey{0.5f, 0.5f, 0.5f, 1.0f};

inline Color operator+(const Color& x, const Color& y) {
    return Color(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
}
inline Color operator-(const Color& x, const Color& y) {
    return Color(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}
// Component-wise, the way a tint multiplies a base colour.
inline Color operator*(const Color& x, const Color& y) {
    return Color(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
}
inline Color operator*(const Color& c, float s) {
    return Color(c.r * s, c.g * s, c.b * s, c.a * s);
}
inline Color operator*(float s, const Color& c) {
    return c * s;
}
inline Color operator/(const Color& c, float s) {
    return Color(c.r / s, c.g / s, c.b / s, c.a / s);
}

void to_json(nlohmann::json& j, const Color& c);
void from_json(const nlohmann::json& j, Color& c);

} // namespace stampede::engine
