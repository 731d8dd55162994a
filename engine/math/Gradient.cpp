/*
 * Samples a colour track and a separate alpha track over 0..1, and reads and writes both as JSON.
 * SetKeys clamps and sorts the keys, which Sample needs for its binary search; Evaluate runs
 * Sample once for each track that has keys and puts the alpha result into the colour. from_json
 * fills absent tracks from a default gradient and also goes through SetKeys.
 */
#include "engine/math/Gradient.h"

#include "engine/math/JsonRead.h"

#include <algorithm>

namespace stampede::engine {

namespace {

template <class Key> void Prepare(std::vector<Key>& keys) {
    // Clamping comes before sorting so that keys moved to the same end count as equal and keep
    // their order: times 3 and 2 both become 1 and stay as given.
    for (Key& k : keys)
        k.time = Mathf::Clamp01(k.time);
    std::stable_sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) { return x.time < y.time; });
}

// Value of sorted keys at time; get reads a key's value, blend mixes two values.
template <class Key, class Get, class Blend>
auto Sample(std::span<const Key> keys, float time, GradientMode mode, Get get, Blend blend) {
    const auto later = [](float t, const Key& k) { return t < k.time; };
    if (mode == GradientMode::Fixed) {
        // A key's value covers the time before it: with keys at 0.3 and 1, time 0.2 reads the
        // first and 0.3 already reads the second. From the last key on, and for a NaN time, the
        // last key is used. The span must not be empty, which Evaluate checks before calling.
        const auto it = std::upper_bound(keys.begin(), keys.end(), time, later);
        return it == keys.end() ? get(keys.back()) : get(*it);
    }
    // Negated so that in this mode a NaN time reads the first key.
    if (!(time > keys.front().time)) return get(keys.front());
    if (time >= keys.back().time) return get(keys.back());
    const auto it = std::upper_bound(keys.begin(), keys.end(), time, later);
    const Key& k0 = *(it - 1);
    const Key& k1 = *it;
    // Here k0.time <= time < k1.time, so the divisor is positive. Keys at 0.2 and 0.6 sampled at
    // 0.3 blend by 0.1 / 0.4 = 0.25.
    return blend(get(k0), get(k1), (time - k0.time) / (k1.time - k0.time));
}

float ReadTime(const nlohmann::json& j) {
    const float t = jsonread::ReadFloat(j, "time");
    // Stricter than SetKeys, which would clamp: an authored time outside the range is reported
    // rather than moved.
    if (t < 0.0f || t > 1.0f) jsonread::ThrowValue("a gradient key's time must lie in 0..1");
    return t;
}

GradientColorKey ReadColorKey(const nlohmann::json& j) {
    constexpr const char* kExpected = "a colour key as {\"color\", \"time\"} or [colour, time]";
    if (j.is_array()) {
        if (j.size() != 2) jsonread::ThrowShape(j, kExpected);
        // The colour may take any form that Color's from_json accepts. Its alpha is kept in the
        // key, but Evaluate does not use it.
        return GradientColorKey{j[0].get<Color>(), ReadTime(j[1])};
    }
    if (!j.is_object() || !j.contains("color") || !j.contains("time")) jsonread::ThrowShape(j, kExpected);
    return GradientColorKey{j.at("color").get<Color>(), ReadTime(j.at("time"))};
}

GradientAlphaKey ReadAlphaKey(const nlohmann::json& j) {
    constexpr const char* kExpected = "an alpha key as {\"alpha\", \"time\"} or [alpha, time]";
    if (j.is_array()) {
        if (j.size() != 2) jsonread::ThrowShape(j, kExpected);
        return GradientAlphaKey{jsonread::ReadFloat(j[0], "alpha"), ReadTime(j[1])};
    }
    if (!j.is_object() || !j.contains("alpha") || !j.contains("time")) jsonread::ThrowShape(j, kExpected);
    return GradientAlphaKey{jsonread::ReadFloat(j.at("alpha"), "alpha"), ReadTime(j.at("time"))};
}

template <class Key, class Read>
std::vector<Key> ReadKeys(const nlohmann::json& j, const char* name, std::span<const Key> fallback,
                          Read read) {
    const auto it = j.find(name);
    // An absent list means the fallback keys, but an empty array stays empty, and Evaluate then
    // uses white or an alpha of 1.
    if (it == j.end()) return std::vector<Key>(fallback.begin(), fallback.end());
    if (!it->is_array()) jsonread::ThrowShape(*it, std::string("\"") + name + "\" as an array of keys");
    std::vector<Key> keys;
    keys.reserve(it->size());
    for (const auto& k : *it)
        keys.push_back(read(k));
    return keys;
}

} // namespace

namespace {
// The default keys, built once: every default gradient (each copied effect has some) shares them.
// Kept for the process, since statics may make gradients during exit.
const SharedArray<GradientColorKey>& DefaultColorKeys() {
    static const GradientColorKey keys[] = {{Color::white, 0.0f}, {Color::white, 1.0f}};
    static const auto* k = new SharedArray<GradientColorKey>(keys);
    return *k;
}
const SharedArray<GradientAlphaKey>& DefaultAlphaKeys() {
    static const GradientAlphaKey keys[] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    static const auto* k = new SharedArray<GradientAlphaKey>(keys);
    return *k;
}
} // namespace

Gradient::Gradient() : colorKeys_(DefaultColorKeys()), alphaKeys_(DefaultAlphaKeys()) {}

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
    Prepare(colorKeys);
    Prepare(alphaKeys);
    colorKeys_ = SharedArray<GradientColorKey>(colorKeys);
    alphaKeys_ = SharedArray<GradientAlphaKey>(alphaKeys);
}

Color Gradient::Evaluate(float time) const {
    Color c = Color::white;
    if (!colorKeys_.empty()) {
        c = Sample(
            colorKeys_.span(), time, mode, [](const GradientColorKey& k) { return k.color; },
            [](const Color& x, const Color& y, float t) { return Color::LerpUnclamped(x, y, t); });
    }
    // Drops the alpha sampled from the colour keys: opacity comes from the alpha keys alone, or is
    // 1 without them.
    c.a = 1.0f;
    if (!alphaKeys_.empty()) {
        c.a = Sample(
            alphaKeys_.span(), time, mode, [](const GradientAlphaKey& k) { return k.alpha; },
            [](float x, float y, float t) { return x + (y - x) * t; });
    }
    return c;
}

void to_json(nlohmann::json& j, const Gradient& gradient) {
    nlohmann::json colors = nlohmann::json::array();
    for (const auto& k : gradient.colorKeys())
        colors.push_back({{"color", k.color}, {"time", k.time}});
    nlohmann::json alphas = nlohmann::json::array();
    for (const auto& k : gradient.alphaKeys())
        alphas.push_back({{"alpha", k.alpha}, {"time", k.time}});
    j = nlohmann::json{{"mode", gradient.mode == GradientMode::Fixed ? "Fixed" : "Blend"},
                       {"colorKeys", std::move(colors)},
                       {"alphaKeys", std::move(alphas)}};
}

void from_json(const nlohmann::json& j, Gradient& gradient) {
    if (!j.is_object()) jsonread::ThrowShape(j, "a gradient as {\"mode\", \"colorKeys\", \"alphaKeys\"}");
    // Held in a variable because the fallback spans refer to its keys while ReadKeys copies them.
    const Gradient defaults;
    // Filled separately and moved over at the end, so a bad mode or key leaves the caller's
    // gradient unchanged.
    Gradient g;
    if (const auto it = j.find("mode"); it != j.end()) {
        if (*it == "Blend") {
            g.mode = GradientMode::Blend;
        } else if (*it == "Fixed") {
            g.mode = GradientMode::Fixed;
        } else {
            // dump() lets the message show a mode that is not a string, such as 3.
            jsonread::ThrowValue("a gradient's mode must be \"Blend\" or \"Fixed\", not " + it->dump());
        }
    }
    g.SetKeys(ReadKeys(j, "colorKeys", defaults.colorKeys(), ReadColorKey),
              ReadKeys(j, "alphaKeys", defaults.alphaKeys(), ReadAlphaKey));
    gradient = std::move(g);
}

} // namespace stampede::engine
