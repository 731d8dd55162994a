/*
 * Evaluates, edits and converts curves held as a time-sorted key array. The constructor and
 * SetKeys sort, and AddKey inserts at the right place, so Evaluate can use a binary search without
 * checking the order. Key arrays are replaced rather than edited, which lets copies and the
 * remembered shorthand curves share them. from_json accepts four forms and sends the shorthands
 * through Linear, EaseInOut and Constant; to_json writes the full key form.
 */
#include "engine/math/AnimationCurve.h"

#include "engine/math/JsonRead.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace stampede::engine {

namespace {

bool EarlierThan(const Keyframe& k, float time) {
    return k.time < time;
}
bool LaterThan(float time, const Keyframe& k) {
    return time < k.time;
}

// The sort must be stable: two keys at one time form a jump, the first being the value arrived at
// and the second the value left from, so swapping them would change the curve.
void SortByTime(std::vector<Keyframe>& keys) {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyframe& x, const Keyframe& y) { return x.time < y.time; });
}

// Tangents may be infinite (a step), written "inf" or "-inf" since JSON has no such number.
float ReadTangent(const nlohmann::json& j, const char* what) {
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "inf") return std::numeric_limits<float>::infinity();
        if (s == "-inf") return -std::numeric_limits<float>::infinity();
        jsonread::ThrowValue(std::string(what) + " must be a number, \"inf\" or \"-inf\", not \"" + s + "\"");
    }
    return jsonread::ReadFloat(j, what);
}

nlohmann::json WriteTangent(float t) {
    // An infinite slope goes out as one of the strings ReadTangent accepts, so a step survives
    // saving and loading.
    if (std::isinf(t)) return t > 0.0f ? "inf" : "-inf";
    return t;
}

Keyframe ReadKey(const nlohmann::json& j) {
    constexpr const char* kExpected = "a key as [time, value], [time, value, inTangent, outTangent] or "
                                      "{\"time\", \"value\", \"inTangent\", \"outTangent\"}";
    Keyframe k;
    if (j.is_array()) {
        // Three entries are refused, since tangents come as a pair here; with two, both tangents
        // stay 0 and the key is flat.
        if (j.size() != 2 && j.size() != 4) jsonread::ThrowShape(j, kExpected);
        k.time = jsonread::ReadFloat(j[0], "time");
        k.value = jsonread::ReadFloat(j[1], "value");
        if (j.size() == 4) {
            k.inTangent = ReadTangent(j[2], "inTangent");
            k.outTangent = ReadTangent(j[3], "outTangent");
        }
        return k;
    }
    if (!j.is_object() || !j.contains("time") || !j.contains("value")) jsonread::ThrowShape(j, kExpected);
    k.time = jsonread::ReadFloat(j.at("time"), "time");
    k.value = jsonread::ReadFloat(j.at("value"), "value");
    if (j.contains("inTangent")) k.inTangent = ReadTangent(j.at("inTangent"), "inTangent");
    if (j.contains("outTangent")) k.outTangent = ReadTangent(j.at("outTangent"), "outTangent");
    return k;
}

// The four numbers of a two-key shorthand.
void ReadPair(const nlohmann::json& j, const char* name, float (&out)[4]) {
    if (!j.is_array() || j.size() != 4) jsonread::ThrowShape(j, std::string(name) + " as [t0, v0, t1, v1]");
    static const char* const what[4] = {"t0", "v0", "t1", "v1"};
    for (size_t i = 0; i < 4; ++i)
        out[i] = jsonread::ReadFloat(j[i], what[i]);
}

} // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    SortByTime(keys);
    keys_ = SharedArray<Keyframe>(keys);
}

namespace {
// The shorthands hand out one shared curve for repeated arguments: component defaults build the same
// curve for every copy. Compared bit for bit, so -0 and NaN arguments get curves of their own.
template <class Make> AnimationCurve Remembered(const float (&args)[4], Make make) {
    struct Last {
        float args[4];
        AnimationCurve curve;
    };
    // One entry per thread, so no lock is needed, and one per shorthand, since each caller's
    // lambda has its own type and thus its own copy of this function. Only the latest arguments
    // are kept: alternating between two sets builds a new curve each time.
    thread_local Last* last = nullptr;
    if (last && std::memcmp(last->args, args, sizeof args) == 0) return last->curve;
    if (!last) last = new Last{}; // kept for the process: statics may copy from it during exit
    std::memcpy(last->args, args, sizeof args);
    last->curve = make();
    return last->curve;
}
} // namespace

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    const float args[4] = {t0, v0, t1, v1};
    return Remembered(args, [&] { return LinearUnshared(t0, v0, t1, v1); });
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    const float args[4] = {t0, v0, t1, v1};
    return Remembered(args, [&] { return EaseInOutUnshared(t0, v0, t1, v1); });
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
    // The fourth slot pads the arguments to the four floats compared; it has to hold the same
    // value on each call for a lookup to match.
    const float args[4] = {t0, t1, value, 0.0f};
    return Remembered(args, [&] { return ConstantUnshared(t0, t1, value); });
}

AnimationCurve AnimationCurve::LinearUnshared(float t0, float v0, float t1, float v1) {
    // Equal times would make the slope below divide by zero.
    if (t0 == t1) return AnimationCurve({Keyframe{t0, v0, 0.0f, 0.0f}});
    // The same slope on all sides makes the cubic collapse to a line. Linear(0, 0, 2, 10) has
    // slope 5; Evaluate(1) then gets m0 = m1 = 10 and s = 0.5, giving 0 + 1.25 + 5 - 1.25 = 5.
    // Ends passed in reverse give the same slope, and the constructor puts the keys in order.
    const float slope = (v1 - v0) / (t1 - t0);
    return AnimationCurve({Keyframe{t0, v0, slope, slope}, Keyframe{t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOutUnshared(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe{t0, v0, 0.0f, 0.0f}});
    // With both slopes 0 only the value terms count: going from 0 to 1, a quarter of the way gives
    // 3/16 - 2/64 = 0.15625.
    return AnimationCurve({Keyframe{t0, v0, 0.0f, 0.0f}, Keyframe{t1, v1, 0.0f, 0.0f}});
}

AnimationCurve AnimationCurve::ConstantUnshared(float t0, float t1, float value) {
    if (t0 == t1) return AnimationCurve({Keyframe{t0, value, 0.0f, 0.0f}});
    return AnimationCurve({Keyframe{t0, value, 0.0f, 0.0f}, Keyframe{t1, value, 0.0f, 0.0f}});
}

float AnimationCurve::Evaluate(float time) const {
    const std::span<const Keyframe> keys_ = this->keys_.span();
    if (keys_.empty()) return 0.0f;
    // Written so that a NaN time reads the first key.
    if (!(time > keys_.front().time)) return keys_.front().value;
    // Past this line time lies strictly between the first and last key times, so the search below
    // returns neither begin() nor end(), and both it - 1 and it are valid.
    if (time >= keys_.back().time) return keys_.back().value;

    // First key strictly after time: the segment is [it - 1, it], and its length is positive.
    const auto it = std::upper_bound(keys_.begin(), keys_.end(), time, LaterThan);
    const Keyframe& k0 = *(it - 1);
    const Keyframe& k1 = *it;
    const float dt = k1.time - k0.time;
    const float m0 = k0.outTangent * dt;
    const float m1 = k1.inTangent * dt;
    // dt is positive, so an infinite tangent on either side stays infinite, and the step holds
    // k0's value until k1's time. Without this test the sum below could turn infinite or NaN.
    if (!std::isfinite(m0) || !std::isfinite(m1)) return k0.value;

    const float s = (time - k0.time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * k0.value + (s3 - 2.0f * s2 + s) * m0 +
           (-2.0f * s3 + 3.0f * s2) * k1.value + (s3 - s2) * m1;
}

int AnimationCurve::AddKey(const Keyframe& key) {
    const std::span<const Keyframe> old = keys_.span();
    // lower_bound stops at the first key not earlier than the new one. That is the place to
    // insert, and comparing this one key is enough to tell whether the time is taken.
    const auto it = std::lower_bound(old.begin(), old.end(), key.time, EarlierThan);
    if (it != old.end() && it->time == key.time) return -1;
    const auto index = it - old.begin();
    // The insertion is made in a copy, so other curves sharing the old array keep their keys.
    std::vector<Keyframe> keys(old.begin(), old.end());
    keys.insert(keys.begin() + index, key);
    keys_ = SharedArray<Keyframe>(keys);
    return static_cast<int>(index);
}

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
    SortByTime(keys);
    keys_ = SharedArray<Keyframe>(keys);
}

void to_json(nlohmann::json& j, const AnimationCurve& curve) {
    nlohmann::json keys = nlohmann::json::array();
    // A shorthand is not restored on saving: Linear(0, 0, 2, 10) becomes [[0, 0, 5, 5], [2, 10, 5,
    // 5]].
    for (const Keyframe& k : curve.keys())
        keys.push_back(
            nlohmann::json::array({k.time, k.value, WriteTangent(k.inTangent), WriteTangent(k.outTangent)}));
    j = nlohmann::json{{"keys", std::move(keys)}};
}

void from_json(const nlohmann::json& j, AnimationCurve& curve) {
    constexpr const char* kExpected =
        "a curve as {\"keys\": [...]}, {\"linear\": [t0, v0, t1, v1]}, {\"easeInOut\": [t0, v0, t1, v1]} "
        "or {\"constant\": [t0, t1, value]}";
    if (!j.is_object()) jsonread::ThrowShape(j, kExpected);
    // Counted first because the branches below take the first form they find and would silently
    // ignore a second.
    int forms = 0;
    for (const char* form : {"keys", "linear", "easeInOut", "constant"})
        forms += j.contains(form) ? 1 : 0;
    if (forms > 1)
        jsonread::ThrowValue("a curve takes one of \"keys\", \"linear\", \"easeInOut\", \"constant\"");

    if (const auto it = j.find("keys"); it != j.end()) {
        if (!it->is_array()) jsonread::ThrowShape(*it, "\"keys\" as an array of keys");
        std::vector<Keyframe> keys;
        keys.reserve(it->size());
        for (const auto& key : *it)
            keys.push_back(ReadKey(key));
        // The curve is assigned only after every key has been read, so a bad key leaves it as it
        // was. Keys may be listed in any time order, as the constructor sorts them.
        curve = AnimationCurve(std::move(keys));
        return;
    }
    float p[4];
    if (const auto it = j.find("linear"); it != j.end()) {
        ReadPair(*it, "linear", p);
        curve = AnimationCurve::Linear(p[0], p[1], p[2], p[3]);
        return;
    }
    if (const auto it = j.find("easeInOut"); it != j.end()) {
        ReadPair(*it, "easeInOut", p);
        curve = AnimationCurve::EaseInOut(p[0], p[1], p[2], p[3]);
        return;
    }
    if (const auto it = j.find("constant"); it != j.end()) {
        if (!it->is_array() || it->size() != 3) jsonread::ThrowShape(*it, "constant as [t0, t1, value]");
        curve =
            AnimationCurve::Constant(jsonread::ReadFloat((*it)[0], "t0"), jsonread::ReadFloat((*it)[1], "t1"),
                                     jsonread::ReadFloat((*it)[2], "value"));
        return;
    }
    // {} is an empty curve; anything else is probably a misspelt form.
    if (!j.empty()) jsonread::ThrowShape(j, kExpected);
    curve = AnimationCurve();
}

} // namespace stampede::engine
