#pragma once
// The shared state-machine asset of animators ("asset:anim/Runner" reads content/anim/Runner.json):
// parameters, states holding a clip or a 1-D blend tree, and transitions from a state or from any
// state with conditions, exit time and a duration in seconds.
//
//   {"parameters": [{"name": "jump", "type": "Trigger"}, {"name": "jumpBlend", "type": "Float", "default":
//   1}],
//    "defaultState": "Idle",
//    "states": [
//      {"name": "Idle", "clip": "anim/clips/Idle", "behaviours": [{"type": "RandomizedIdle"}],
//       "transitions": [{"to": "running", "conditions": [{"parameter": "isIdle", "mode": "IfNot"}],
//                        "duration": 0.15}]},
//      {"name": "Jump", "speed": 1.2,
//       "blendTree": {"parameter": "jumpBlend",
//                     "children": [{"clip": "anim/clips/Jump1", "threshold": 0.33}, ...]},
//       "transitions": [{"to": "Falling", "exitTime": 0.9, "duration": 0.1}]}],
//    "anyStateTransitions": [{"to": "Jump", "conditions": [{"parameter": "jump"}], "duration": 0.08}]}
//
// Condition modes: If, IfNot (bool and trigger), Greater, Less (float and int), Equals, NotEqual (int);
// a condition without a mode is If. A transition with an "exitTime" (normalised state time) waits for
// it; "offset" is the normalised start time in the destination; "canTransitionToSelf" (default false)
// lets an any-state transition restart the state it leads to.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/StateMachineBehaviour.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

enum class AnimatorControllerParameterType { Float, Int, Bool, Trigger };

struct AnimatorControllerParameter {
    std::string name;
    int nameHash = 0;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    int parameter = -1; // index into parameters
    float threshold = 0;
};

struct AnimatorStateTransition {
    int destination = -1; // index into states
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;
    float duration = 0.1f; // seconds
    float offset = 0;      // normalised start time in the destination
    bool canTransitionToSelf = false;
};

// A clip of a state's motion; a plain clip state has one child.
struct AnimatorMotionChild {
    std::shared_ptr<AnimationClip> clip;
    int clipIndex = -1; // into AnimatorController::clips
    float threshold = 0;
};

struct AnimatorBehaviourSpec {
    std::string type;
    Json fields;
};

struct AnimatorState {
    std::string name;
    int nameHash = 0;
    std::vector<AnimatorMotionChild> motion; // sorted by threshold
    int blendParameter = -1;                 // index into parameters, or -1 for a plain clip
    float speed = 1;
    std::vector<AnimatorStateTransition> transitions;
    std::vector<AnimatorBehaviourSpec> behaviours;

    bool loops() const;
};

class AnimatorController {
public:
    std::string name;
    std::vector<AnimatorControllerParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimatorStateTransition> anyStateTransitions;
    int defaultState = 0;

    // Every bone path the clips animate, and per distinct clip the bone of each of its tracks.
    std::vector<std::string> bonePaths;
    std::vector<uint8_t> boneChannels; // per bone: 1 = some clip moves it, 2 = some clip turns it
    std::vector<const AnimationClip*> clips;
    std::vector<std::vector<int>> clipTrackBones;

    // The animation system's name hashing (CRC-32 of the UTF-8 name).
    static int Hash(std::string_view name);

    int FindState(int nameHash) const;
    int FindParameter(int nameHash) const;

    // Parses controller JSON; bad parts are reported to ctx with their path and left out.
    // Null only when there is no usable state.
    static std::shared_ptr<AnimatorController> FromJson(const Json& j, LoadContext& ctx);
    // Assigns clip indices and the bone table; call after building a controller in code.
    void Compile();

    // The behaviours of each state, loaded once per controller; animators copy them.
    struct LoadedBehaviour {
        std::string type;
        std::unique_ptr<StateMachineBehaviour> prototype;
    };
    const std::vector<std::vector<LoadedBehaviour>>& BehaviourPrototypes() const;

private:
    mutable bool behavioursLoaded_ = false;
    mutable std::vector<std::vector<LoadedBehaviour>> behaviourPrototypes_;
};

template <> struct AssetLoader<AnimatorController> {
    static std::shared_ptr<AnimatorController> Load(const std::string& path, LoadContext& ctx);
};

// An inline controller object in a component's JSON.
void from_json(const Json& j, AnimatorController& c);

} // namespace stampede::engine
