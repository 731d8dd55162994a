/*
 * Compares colours and converts them to and from hex text and JSON. Hex goes through 8-bit
 * channels and so clamps and rounds, while to_json writes the four floats unchanged and keeps
 * values above 1. from_json accepts arrays, objects and hex strings, handing the strings to
 * FromHex.
 */
#include "engine/math/Color.h"

#include "engine/math/JsonRead.h"

#include <cmath>

namespace stampede::engine {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int ToByte(float channel) {
    // Rounds to the nearest byte: 0.5 * 255 = 127.5 gives 128, which is "80" in hex. Clamping
    // first keeps the result in 0..255, as the digit lookup in ToHex needs.
    return static_cast<int>(std::lround(Mathf::Clamp01(channel) * 255.0f));
}

} // namespace

bool Color::Approximately(const Color& x, const Color& y, float tolerance) {
    // A NaN channel fails its comparison, so such a colour does not match even itself.
    return std::fabs(x.r - y.r) <= tolerance && std::fabs(x.g - y.g) <= tolerance &&
           std::fabs(x.b - y.b) <= tolerance && std::fabs(x.a - y.a) <= tolerance;
}

std::optional<Color> Color::FromHex(std::string_view hex) {
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    // Alpha starts at 1, and six digits leave it there.
    float ch[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        const int hi = HexDigit(hex[2 * i]);
        const int lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "80" is 8 * 16 + 0 = 128, stored as 128 / 255, about 0.502.
        ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color(ch[0], ch[1], ch[2], ch[3]);
}

std::string Color::ToHex() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "#";
    for (float channel : {r, g, b, a}) {
        const int v = ToByte(channel);
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

void to_json(nlohmann::json& j, const Color& c) {
    j = nlohmann::json::array({c.r, c.g, c.b, c.a});
}

void from_json(const nlohmann::json& j, Color& c) {
    using jsonread::ReadFloat;
    constexpr const char* kExpected =
        "a colour as [r, g, b], [r, g, b, a], {\"r\", \"g\", \"b\", \"a\"}, \"#RRGGBB\" or \"#RRGGBBAA\"";
    if (j.is_array()) {
        if (j.size() != 3 && j.size() != 4) jsonread::ThrowShape(j, kExpected);
        c = Color(ReadFloat(j[0], "r"), ReadFloat(j[1], "g"), ReadFloat(j[2], "b"),
                  j.size() == 4 ? ReadFloat(j[3], "a") : 1.0f);
        return;
    }
    if (j.is_object()) {
        for (const char* key : {"r", "g", "b"})
            if (!j.contains(key))
                jsonread::ThrowShape(j, std::string(kExpected) + " (missing \"" + key + "\")");
        // Only alpha may be missing from an object; it is then 1.
        c = Color(ReadFloat(j.at("r"), "r"), ReadFloat(j.at("g"), "g"), ReadFloat(j.at("b"), "b"),
                  jsonread::ReadFloatMember(j, "a", 1.0f));
        return;
    }
    if (j.is_string()) {
        const auto& text = j.get_ref<const std::string&>();
        const auto parsed = Color::FromHex(text);
        // FromHex takes digits without the '#', but in JSON the '#' is required.
        if (!parsed || text.empty() || text.front() != '#')
            jsonread::ThrowValue("bad colour \"" + text + "\": expected \"#RRGGBB\" or \"#RRGGBBAA\"");
        c = *parsed;
        return;
    }
    jsonread::ThrowShape(j, kExpected);
}

} // namespace stampede::engine
