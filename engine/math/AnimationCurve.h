#pragma once
// Authored curve of Hermite keys: each key has a time, a value and the slopes arriving (in) and
// leaving (out). Between two keys the value follows the cubic Hermite spline with the slopes scaled
// by the key interval; before the first key and after the last the curve holds their values.
#include <nlohmann/json_fwd.hpp>

#include <span>
#include <vector>

#include "engine/math/SharedArray.h"

namespace stampede::engine {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;

    bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys in any order; they are sorted by time (keys at equal times keep their order: a jump).
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // Straight line from (t0, v0) to (t1, v1); a single key when t0 == t1.
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // S-shaped ease with flat ends; a single key when t0 == t1.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float value);

    // 0 for an empty curve. An infinite tangent makes the segment a step holding the left value.
    float Evaluate(float time) const;

    // Inserts a key in time order and returns its index, or -1 when a key already sits at that time.
    int AddKey(const Keyframe& key);
    int AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0.0f, 0.0f}); }
    void SetKeys(std::vector<Keyframe> keys);

    std::span<const Keyframe> keys() const { return keys_.span(); }
    // Number of keys.
    int length() const { return static_cast<int>(keys_.size()); }
    // True when both read the very same keys (copies share them until one is changed).
    bool SharesKeysWith(const AnimationCurve& o) const { return keys_.SharesWith(o.keys_); }

    bool operator==(const AnimationCurve&) const = default;

private:
    static AnimationCurve LinearUnshared(float t0, float v0, float t1, float v1);
    static AnimationCurve EaseInOutUnshared(float t0, float v0, float t1, float v1);
    static AnimationCurve ConstantUnshared(float t0, float t1, float value);
    // Shared by copies and never written: a change builds new keys.
    SharedArray<Keyframe> keys_;
};

// {"keys": [[t, v, in, out], ...]} or {"keys": [{"time", "value", "inTangent", "outTangent"}, ...]};
// shorthands {"linear": [t0, v0, t1, v1]}, {"easeInOut": [t0, v0, t1, v1]}, {"constant": [t0, t1, v]}.
void to_json(nlohmann::json& j, const AnimationCurve& curve);
void from_json(const nlohmann::json& j, AnimationCurve& curve);

} // namespace stampede::engine
