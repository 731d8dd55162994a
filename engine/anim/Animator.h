#pragma once
// Plays an AnimatorController on the bones under its object: parameters, transitions, cross-fades,
// 1-D blend trees, state-entry hooks and clip events. Evaluated once per frame in the engine's
// animation phase (after Update, before LateUpdate) with the scaled frame time × speed.
//
// Parameter changes act at once; Play and the cross-fades take effect at the next evaluation (the
// same frame when called from Update). A disabled animator leaves the bones where they are (ragdolls);
// unless keepAnimatorStateOnDisable is set, enabling it again starts over from the default state and
// parameter defaults.
//
// Every bone channel (position or rotation) that some clip of the controller animates is written each
// frame: a state whose clips leave it out holds it at the rest pose read when the animator bound its
// bones. Scale is never written.
//
// The pose is written lazily: each evaluation records what to blend, and the bones are written when
// something first reads or writes one of them (or anything below them) — a renderer drawing it, a
// gameplay read of a body place, a physics sync of a collider under a bone. Nothing observable
// changes: a read sees exactly the pose the last evaluation would have written. Unread poses (a
// headless crowd, runners nobody draws) cost no sampling.
//
// Clip events call GameObject::SendMessage(functionName) on the animator's object, once per pass of
// the clip (every loop for looping clips), after the pose is written; a receiver reads the event's
// parameters from Animator::currentEvent(). Events come from every playing state (both sides of a
// cross-fade) and, inside a blend tree, from its heaviest child.
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/StateMachineBehaviour.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

struct AnimatorStateInfo {
    int shortNameHash = 0;
    int fullPathHash = 0;     // one layer: the same as shortNameHash
    float normalizedTime = 0; // integer part = completed loops; a one-shot state passes 1 and keeps counting
    float length = 0;         // seconds of one pass at speed 1
    float speed = 1;
    bool loop = false;

    bool IsName(std::string_view name) const;
};

struct AnimatorTransitionInfo {
    float normalizedTime = 0; // 0..1 through the cross-fade
    float duration = 0;       // seconds
};

class Animator final : public Component, private PoseSource {
public:
    std::shared_ptr<AnimatorController> controller;
    float speed = 1;
    bool keepAnimatorStateOnDisable = false;

    template <class V> void Reflect(V& v) {
        v("controller", controller);
        v("speed", speed);
        v("keepAnimatorStateOnDisable", keepAnimatorStateOnDisable);
    }

    static int StringToHash(std::string_view name) { return AnimatorController::Hash(name); }

    // ---- parameters (unknown names and wrong types log a warning once and are ignored) ----
    void SetTrigger(std::string_view name);
    void SetTrigger(int id);
    void ResetTrigger(std::string_view name);
    void ResetTrigger(int id);
    void SetBool(std::string_view name, bool value);
    void SetBool(int id, bool value);
    bool GetBool(std::string_view name);
    bool GetBool(int id);
    void SetInteger(std::string_view name, int value);
    void SetInteger(int id, int value);
    int GetInteger(std::string_view name);
    int GetInteger(int id);
    void SetFloat(std::string_view name, float value);
    void SetFloat(int id, float value);
    float GetFloat(std::string_view name);
    float GetFloat(int id);
    bool HasParameter(int id);

    // ---- states ----
    // Fades from the current pose into the state over seconds, starting it at fixedTimeOffset seconds.
    // The state restarts even when it is the current one.
    void CrossFadeInFixedTime(std::string_view stateName, float seconds, int layer = -1,
                              float fixedTimeOffset = 0);
    void CrossFadeInFixedTime(int stateHash, float seconds, int layer = -1, float fixedTimeOffset = 0);
    // Switches at once. normalizedTime -infinity: from the start unless the state already plays.
    void Play(std::string_view stateName, int layer = -1,
              float normalizedTime = -std::numeric_limits<float>::infinity());
    void Play(int stateHash, int layer = -1, float normalizedTime = -std::numeric_limits<float>::infinity());
    bool HasState(int layer, int stateHash);

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0);
    // The state being faded into (empty info outside a cross-fade).
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer = 0);
    bool IsInTransition(int layer = 0);
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer = 0);

    // Back to the default state and parameter defaults, re-reading the bones.
    void Rebind();
    // Advances by dt seconds (times speed) and poses the bones (written on first look); the animation
    // system calls it.
    void Evaluate(float dt);
    // Writes the pose of the last evaluation now, if it is still pending.
    void ResolvePose() override;
    bool posePending() const { return posePending_; }

    // The clip event being delivered, or nullptr outside event delivery.
    static const AnimationEvent* currentEvent() { return currentEvent_; }

    ~Animator() override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Playback {
        int state = -1;
        float time = 0;     // normalised, unwrapped
        float prevTime = 0; // before the last advance
        bool fresh = true;  // events at its start time are still due
        // The state's weighing for the blend value it was last made at: clips, weights, length and
        // the clip whose events play. Parameters rarely change, so most frames reuse it.
        bool weighed = false;
        float weighedBlend = 0;
        int count = 0;
        int idx[2] = {0, 0};
        float w[2] = {1, 0};
        float length = 0;
        const AnimationClip* eventClip = nullptr; // null: the heaviest clip has no events
    };
    struct Request {
        enum Kind { None, Play, CrossFade } kind = None;
        int state = -1;
        float duration = 0;
        float offsetSeconds = 0;
        float normalizedTime = 0;
    };
    struct ParamValue {
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct Pose {
        Vector3 position{0.0f};
        Quaternion rotation{1, 0, 0, 0};
    };
    struct Accum {
        Vector3 position{0.0f};
        Quaternion rotation{0, 0, 0, 0};
        float positionWeight = 0;
        float rotationWeight = 0;
    };
    enum : uint8_t { kPos = 1, kRot = 2 };
    // One playing state's share of the pose, fixed when the evaluation ran.
    struct PoseInput {
        int state = -1;
        float time = 0;   // normalised, unwrapped
        float weight = 0;
        float blend = 0;  // the blend parameter's value then
    };
    // One clip's share of the pose.
    struct PoseSample {
        const AnimationClip* clip = nullptr;
        const std::vector<int>* trackBones = nullptr;
        float time = 0;
        float weight = 0;
    };

    bool EnsureBound();
    void Bind();
    // The parameter's value, or nullptr (warned once) when it is missing or of another type.
    ParamValue* Param(int id, std::string_view name, AnimatorControllerParameterType type);
    int FindStateOrWarn(int hash, std::string_view name);
    void WarnOnce(int hash, const std::string& text);
    float BlendValue(int state) const;
    int MotionWeights(int state, int out[2], float w[2]) const;
    int MotionWeightsAt(int state, float blend, int out[2], float w[2]) const;
    float StateLength(int state) const;
    float StateLength(int state, int n, const int idx[2], const float w[2]) const;
    void ApplyRequest();
    void Advance(Playback& p, float dt, bool collectEvents);
    void Weigh(Playback& p, float blend) const;
    void CollectEvents(const Playback& p, const AnimationClip& clip);
    void CheckTransitions();
    bool ConditionsHold(const AnimatorStateTransition& t) const;
    bool ExitTimeReached(const Playback& p, float exitTime) const;
    void StartTransition(int state, float duration, float offsetNormalized);
    void FinishTransition();
    void TakeSnapshot();
    void Enter(const Playback& p);
    void Exit(const Playback& p);
    AnimatorStateInfo Info(const Playback& p) const;
    int PoseSamples(std::array<PoseSample, 4>& out) const;
    void RecordPose();
    void WritePose();
    void MarkBones(bool stale);
    void DispatchEvents();

    std::shared_ptr<AnimatorController> bound_;
    bool needsRebind_ = false;
    bool enterPending_ = false; // the default state's entry hooks wait for the first evaluation
    std::vector<ParamValue> params_;
    std::vector<Ref<Transform>> bones_;
    std::vector<Ref<Transform>> poseRoots_; // bones with no bone above them: their subtrees are marked
    std::vector<Pose> rest_;
    std::vector<Pose> snapshot_;
    std::vector<uint8_t> snapshotMask_;
    std::vector<uint8_t> writtenMask_;
    std::vector<Accum> accum_;
    std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> behaviours_;
    std::vector<const AnimationEvent*> pendingEvents_;
    std::vector<int> warned_;
    Playback current_;
    Playback next_;
    bool inTransition_ = false;
    bool fromSnapshot_ = false; // the fade starts from a frozen pose (an interrupted cross-fade)
    float transitionElapsed_ = 0;
    float transitionDuration_ = 0;
    Request request_;
    // The last transition check chose nothing, and no transition it tested waited only for its exit
    // time: until a parameter or the playing states change, the next check would choose nothing too.
    bool transitionsIdle_ = false;
    bool idleInTransition_ = false;
    int idleCurrent_ = -1;
    int idleNext_ = -1;
    // The recorded pose: both sides of a cross-fade (up to two clips each), plus the frozen snapshot.
    std::array<PoseInput, 2> poseInputs_{};
    int poseInputCount_ = 0;
    bool poseSnapshot_ = false;
    float poseSnapshotWeight_ = 0;
    bool posePending_ = false;
    bool deferPose_ = false; // this animator is its transform's pose source (one per object)
    static inline const AnimationEvent* currentEvent_ = nullptr;
};

} // namespace stampede::engine
