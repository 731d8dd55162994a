#pragma once
// A keyframed clip: local position and rotation tracks per bone path (relative to the animator's
// object) and named events at clip times. Clips never hold scale, so limb scales set by the game
// survive playback. Loaded as a shared asset ("anim/clips/Run" reads content/anim/clips/Run.json):
//
//   {"loop": true, "length": 0.6, "interpolation": "smooth",
//    "tracks": {"Hips": {"position": [[0, 0, 0.9, 0], [0.3, 0, 0.95, 0]], "rotation": [[0, 5, 0, 0]]},
//               "Hips/LegL": {"rotation": [[0, -30, 0, 0], [0.3, 30, 0, 0], [0.6, -30, 0, 0]]}},
//    "events": [{"time": 0.15, "function": "OnFootstep"}]}
//
// Position keys are [time, x, y, z]; rotation keys are [time, x, y, z] Euler degrees (the engine's
// Euler order). "smooth" (the default) passes through the keys with eased tangents; "linear" does not.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/MathTypes.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

// A named call at a clip time; the parameters are there for receivers that read them from
// Animator::currentEvent().
struct AnimationEvent {
    float time = 0;
    std::string functionName;
    float floatParameter = 0;
    int intParameter = 0;
    std::string stringParameter;
};

// One channel of Vector3 keys (positions, or Euler angles for rotations).
struct KeyChannel {
    std::vector<float> times;
    std::vector<Vector3> values;
    std::vector<Vector3> tangents; // per key, units per second (smooth interpolation only)
    bool smooth = true;
    float loopLength = 0; // > 0: the channel wraps, so times before the first key read the seam

    bool empty() const { return times.empty(); }
    Vector3 Sample(float time) const;
};

struct BoneTrack {
    std::string path;
    KeyChannel position;
    KeyChannel rotation; // Euler degrees

    bool hasPosition() const { return !position.empty(); }
    bool hasRotation() const { return !rotation.empty(); }
    Vector3 SamplePosition(float time) const { return position.Sample(time); }
    Quaternion SampleRotation(float time) const { return Euler(rotation.Sample(time)); }
};

class AnimationClip {
public:
    std::string name;
    float length = 0;
    bool loop = false;
    std::vector<BoneTrack> tracks;
    std::vector<AnimationEvent> events; // in time order

    // Parses clip JSON; errors go to ctx with the JSON path. Null only when nothing is usable.
    static std::shared_ptr<AnimationClip> FromJson(const Json& j, LoadContext& ctx);
    // Sorts the events and computes the tangents; call after building a clip in code.
    void Finish();

    const BoneTrack* FindTrack(std::string_view path) const;
};

template <> struct AssetLoader<AnimationClip> {
    static std::shared_ptr<AnimationClip> Load(const std::string& path, LoadContext& ctx);
};

} // namespace stampede::engine
