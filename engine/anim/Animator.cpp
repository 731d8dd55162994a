/*
 * Advances a state machine over normalised clip time and turns the result into bone transforms.
 * Evaluate drives it in a fixed order: entry hooks and queued requests, playback time, transition
 * checks, recording of the pose, then clip events. Parameter setters and state requests only store
 * values between evaluations. Any call that needs the controller goes through EnsureBound, which
 * rebuilds the per-controller arrays when the controller pointer has changed. Bones are written
 * later through ResolvePose if this animator is its transform's pose source, otherwise within the
 * same evaluation.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "engine/anim/AnimatorSystem.h"
#include "engine/anim/StateMachineBehaviourRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(Animator);

using ParamType = AnimatorControllerParameterType;

namespace {
const char* ParamTypeName(ParamType t) {
    switch (t) {
    case ParamType::Float:
        return "Float";
    case ParamType::Int:
        return "Int";
    case ParamType::Bool:
        return "Bool";
    case ParamType::Trigger:
        return "Trigger";
    }
    // Reached only by a value outside the enum, so a warning text still has something to print.
    return "?";
}

// Events of all animators in delivery; receivers may evaluate other animators, so each delivery
// works on its own tail of the list.
std::vector<const AnimationEvent*>& EventScratch() {
    // One list shared by every animator. A delivery must shrink it back to the size it found, or
    // an outer delivery would run into foreign entries.
    static std::vector<const AnimationEvent*> v;
    return v;
}
} // namespace

bool AnimatorStateInfo::IsName(std::string_view name) const {
    return AnimatorController::Hash(name) == shortNameHash;
}

// ---- lifecycle ----

Animator::~Animator() {
    // The last evaluation's pose stands, as it would have without the deferral.
    ResolvePose();
    // Only the animator that registered itself may clear the link. A second animator on the object
    // must leave the first one's registration alone.
    if (Transform* t = transform(); t && t->poseSource() == this) t->SetPoseSource(nullptr);
}

void Animator::Awake() {
    if (Engine* e = Engine::Get()) e->GetOrCreateSystem<AnimatorSystem>();
}

// The restart put off by OnDisable happens here, so parameters set while disabled are overwritten
// with their defaults unless keepAnimatorStateOnDisable was set.
void Animator::OnEnable() {
    if (Engine* e = Engine::Get()) e->GetOrCreateSystem<AnimatorSystem>();
    if (needsRebind_) {
        needsRebind_ = false;
        if (controller) Bind();
    }
}

void Animator::OnDisable() {
    // A disabled animator leaves the bones where the last evaluation put them.
    ResolvePose();
    if (!keepAnimatorStateOnDisable && bound_) needsRebind_ = true;
}

// Binds on first use as well as after a controller change, which is why even the getters call it
// and are not const. Dropping the controller writes the pending pose first, because that pose
// needs bound_. Putting the same controller back afterwards counts as a new binding.
bool Animator::EnsureBound() {
    if (!controller) {
        ResolvePose();
        bound_.reset();
        return false;
    }
    if (bound_ != controller) Bind();
    return true;
}

void Animator::Rebind() {
    if (controller) Bind();
}

// Resets all playback and sizes every per-bone array to the controller's bone list, so one index b
// addresses the same bone in all of them. State and parameter indices held elsewhere are valid
// only until the next call, hence the reset of request_, current_ and next_.
void Animator::Bind() {
    ResolvePose(); // pending with the old binding
    const bool newController = bound_ != controller;
    bound_ = controller;
    needsRebind_ = false;
    const AnimatorController& c = *bound_;

    params_.assign(c.parameters.size(), {});
    for (size_t i = 0; i < c.parameters.size(); ++i) {
        const auto& p = c.parameters[i];
        params_[i] = {p.defaultFloat, p.defaultInt, p.defaultBool};
    }

    const size_t n = c.bonePaths.size();
    bones_.assign(n, {});
    // The rest pose is read only for a new controller. On a plain rebind the bones hold an
    // animated or physics-driven pose, which must not become the rest pose.
    if (newController) rest_.assign(n, {});
    for (size_t b = 0; b < n; ++b) {
        // A missing bone keeps its slot with an empty reference, so the indices still match; later
        // loops skip it.
        Transform* t = transform()->Find(c.bonePaths[b]);
        if (!t) {
            WarnOnce(AnimatorController::Hash(c.bonePaths[b]),
                     Str("Animator \"", gameObject()->name, "\": no bone \"", c.bonePaths[b], "\""));
            continue;
        }
        bones_[b].Reset(t);
        if (newController) rest_[b] = {t->localPosition(), t->localRotation()};
    }
    poseRoots_.clear();
    // Keeps only bones that have no other bone of the list above them. With hips, spine and head
    // in one chain, only hips stays. The u != t test prevents a bone from ruling itself out.
    for (size_t b = 0; b < n; ++b) {
        const Transform* t = bones_[b].get();
        if (!t) continue;
        bool top = true;
        for (size_t o = 0; o < n && top; ++o) {
            const Transform* u = bones_[o].get();
            top = !(u && u != t && t->IsChildOf(u));
        }
        if (top) poseRoots_.push_back(bones_[b]);
    }
    // One pose source per object; a second animator on the same object writes its pose at once.
    if (Transform* self = transform()) {
        if (!self->poseSource()) self->SetPoseSource(this);
        deferPose_ = self->poseSource() == this;
    }
    accum_.assign(n, {});
    snapshot_.assign(n, {});
    snapshotMask_.assign(n, 0);
    writtenMask_.assign(n, 0);

    const auto& protos = c.BehaviourPrototypes();
    behaviours_.clear();
    behaviours_.resize(c.states.size());
    // behaviours_ has one list per state even when there are fewer prototype lists. Each animator
    // owns its own copies, and a type that cannot be copied is left out.
    for (size_t s = 0; s < protos.size() && s < behaviours_.size(); ++s)
        for (auto& lb : protos[s])
            if (auto copy = StateMachineBehaviourRegistry::Copy(lb.type, *lb.prototype))
                behaviours_[s].push_back(std::move(copy));

    current_ = Playback{};
    // An out-of-range default is clamped to a real state. Without any states the index is -1,
    // which the playback code treats as nothing playing.
    current_.state = c.states.empty() ? -1 : std::clamp(c.defaultState, 0, int(c.states.size()) - 1);
    next_ = Playback{};
    inTransition_ = false;
    fromSnapshot_ = false;
    transitionElapsed_ = transitionDuration_ = 0;
    request_ = Request{};
    transitionsIdle_ = false;
    enterPending_ = current_.state >= 0;
}

// The list is not cleared on rebinding, and all kinds of warning share it, so the first message
// for a given hash is the only one this animator logs.
void Animator::WarnOnce(int hash, const std::string& text) {
    if (std::find(warned_.begin(), warned_.end(), hash) != warned_.end()) return;
    warned_.push_back(hash);
    Log::Warning(text);
}

// ---- parameters ----

Animator::ParamValue* Animator::Param(int id, std::string_view name, ParamType type) {
    if (!EnsureBound()) {
        WarnOnce(0, Str("Animator \"", gameObject()->name, "\": no controller"));
        return nullptr;
    }
    // Spelled out only for a warning: the crowd sets parameters thousands of times a second.
    auto label = [&] { return name.empty() ? Str("#", id) : Str("\"", name, "\""); };
    const int i = bound_->FindParameter(id);
    if (i < 0) {
        WarnOnce(id, Str("Animator \"", gameObject()->name, "\": no parameter ", label()));
        return nullptr;
    }
    const ParamType actual = bound_->parameters[size_t(i)].type;
    if (actual != type) {
        WarnOnce(id, Str("Animator \"", gameObject()->name, "\": parameter ", label(), " is a ",
                         ParamTypeName(actual), ", not a ", ParamTypeName(type)));
        return nullptr;
    }
    // Callers receive a pointer they may write through, so the cached "nothing to do" result of
    // CheckTransitions has to be dropped here.
    transitionsIdle_ = false; // conservative: reads count as changes
    // Points into params_, which Bind reassigns, so use it at once and do not store it.
    return &params_[size_t(i)];
}

// Unlike the getters this does not warn, which makes it the way to probe for an optional
// parameter.
bool Animator::HasParameter(int id) {
    return EnsureBound() && bound_->FindParameter(id) >= 0;
}

// A trigger stays set until a chosen transition that tested it clears it or ResetTrigger does.
// Setting it twice before that equals setting it once.
void Animator::SetTrigger(std::string_view name) {
    if (auto* p = Param(StringToHash(name), name, ParamType::Trigger)) p->b = true;
}
void Animator::SetTrigger(int id) {
    if (auto* p = Param(id, {}, ParamType::Trigger)) p->b = true;
}
void Animator::ResetTrigger(std::string_view name) {
    if (auto* p = Param(StringToHash(name), name, ParamType::Trigger)) p->b = false;
}
void Animator::ResetTrigger(int id) {
    if (auto* p = Param(id, {}, ParamType::Trigger)) p->b = false;
}
void Animator::SetBool(std::string_view name, bool value) {
    if (auto* p = Param(StringToHash(name), name, ParamType::Bool)) p->b = value;
}
void Animator::SetBool(int id, bool value) {
    if (auto* p = Param(id, {}, ParamType::Bool)) p->b = value;
}
// A missing or mistyped parameter reads as false; the number getters return 0 in the same case.
bool Animator::GetBool(std::string_view name) {
    auto* p = Param(StringToHash(name), name, ParamType::Bool);
    return p && p->b;
}
bool Animator::GetBool(int id) {
    auto* p = Param(id, {}, ParamType::Bool);
    return p && p->b;
}
void Animator::SetInteger(std::string_view name, int value) {
    if (auto* p = Param(StringToHash(name), name, ParamType::Int)) p->i = value;
}
void Animator::SetInteger(int id, int value) {
    if (auto* p = Param(id, {}, ParamType::Int)) p->i = value;
}
int Animator::GetInteger(std::string_view name) {
    auto* p = Param(StringToHash(name), name, ParamType::Int);
    return p ? p->i : 0;
}
int Animator::GetInteger(int id) {
    auto* p = Param(id, {}, ParamType::Int);
    return p ? p->i : 0;
}
void Animator::SetFloat(std::string_view name, float value) {
    // A non-finite value is dropped and the old one stays. As a blend value, NaN would pass both
    // range checks in MotionWeightsAt and end up in the clip weights.
    if (auto* p = Param(StringToHash(name), name, ParamType::Float); p && std::isfinite(value)) p->f = value;
}
void Animator::SetFloat(int id, float value) {
    if (auto* p = Param(id, {}, ParamType::Float); p && std::isfinite(value)) p->f = value;
}
float Animator::GetFloat(std::string_view name) {
    auto* p = Param(StringToHash(name), name, ParamType::Float);
    return p ? p->f : 0.0f;
}
float Animator::GetFloat(int id) {
    auto* p = Param(id, {}, ParamType::Float);
    return p ? p->f : 0.0f;
}

// ---- state requests ----

int Animator::FindStateOrWarn(int hash, std::string_view name) {
    if (!EnsureBound()) {
        WarnOnce(0, Str("Animator \"", gameObject()->name, "\": no controller"));
        return -1;
    }
    const int s = bound_->FindState(hash);
    if (s < 0)
        WarnOnce(hash, Str("Animator \"", gameObject()->name, "\": no state ",
                           name.empty() ? Str("#", hash) : Str("\"", name, "\"")));
    return s;
}

void Animator::CrossFadeInFixedTime(std::string_view stateName, float seconds, int, float fixedTimeOffset) {
    const int s = FindStateOrWarn(StringToHash(stateName), stateName);
    if (s < 0) return;
    // There is one request slot, so a later call before the next evaluation replaces an earlier
    // one. The offset stays in seconds because the state's length depends on the blend parameter
    // at the time the request is applied.
    request_ = {Request::CrossFade, s, std::max(0.0f, seconds), std::max(0.0f, fixedTimeOffset), 0};
}

void Animator::CrossFadeInFixedTime(int stateHash, float seconds, int, float fixedTimeOffset) {
    const int s = FindStateOrWarn(stateHash, {});
    if (s < 0) return;
    request_ = {Request::CrossFade, s, std::max(0.0f, seconds), std::max(0.0f, fixedTimeOffset), 0};
}

void Animator::Play(std::string_view stateName, int, float normalizedTime) {
    const int s = FindStateOrWarn(StringToHash(stateName), stateName);
    if (s < 0) return;
    request_ = {Request::Play, s, 0, 0, normalizedTime};
}

void Animator::Play(int stateHash, int, float normalizedTime) {
    const int s = FindStateOrWarn(stateHash, {});
    if (s < 0) return;
    request_ = {Request::Play, s, 0, 0, normalizedTime};
}

bool Animator::HasState(int, int stateHash) {
    return EnsureBound() && bound_->FindState(stateHash) >= 0;
}

// ---- state info ----

AnimatorStateInfo Animator::Info(const Playback& p) const {
    AnimatorStateInfo info;
    if (!bound_ || p.state < 0) return info;
    const AnimatorState& st = bound_->states[size_t(p.state)];
    info.shortNameHash = info.fullPathHash = st.nameHash;
    info.normalizedTime = p.time;
    info.length = StateLength(p.state);
    info.speed = st.speed;
    info.loop = st.loops();
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int) {
    if (!EnsureBound()) return {};
    return Info(current_);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int) {
    if (!EnsureBound() || !inTransition_) return {};
    return Info(next_);
}

bool Animator::IsInTransition(int) {
    return EnsureBound() && inTransition_;
}

// Progress is elapsed over duration, capped at 1: 0.1 s into a 0.25 s fade gives 0.4.
AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int) {
    if (!EnsureBound() || !inTransition_) return {};
    return {transitionDuration_ > 0 ? std::min(1.0f, transitionElapsed_ / transitionDuration_) : 1.0f,
            transitionDuration_};
}

// ---- evaluation ----

float Animator::BlendValue(int state) const {
    const AnimatorState& st = bound_->states[size_t(state)];
    if (st.motion.size() < 2 || st.blendParameter < 0) return 0;
    const ParamValue& pv = params_[size_t(st.blendParameter)];
    return bound_->parameters[size_t(st.blendParameter)].type == ParamType::Int ? float(pv.i) : pv.f;
}

int Animator::MotionWeights(int state, int idx[2], float w[2]) const {
    return MotionWeightsAt(state, BlendValue(state), idx, w);
}

int Animator::MotionWeightsAt(int state, float v, int idx[2], float w[2]) const {
    const AnimatorState& st = bound_->states[size_t(state)];
    const int n = int(st.motion.size());
    if (n == 0) return 0;
    idx[0] = 0;
    w[0] = 1;
    if (n == 1 || st.blendParameter < 0) return 1;
    if (v <= st.motion.front().threshold) return 1;
    if (v >= st.motion.back().threshold) {
        idx[0] = n - 1;
        return 1;
    }
    // Both ends were handled above, so v lies below the last threshold and i + 1 remains a valid
    // child.
    int i = 0;
    while (i + 1 < n && st.motion[size_t(i + 1)].threshold <= v)
        ++i;
    const float t0 = st.motion[size_t(i)].threshold, t1 = st.motion[size_t(i + 1)].threshold;
    const float f = t1 > t0 ? (v - t0) / (t1 - t0) : 0.0f;
    idx[0] = i;
    // A value exactly on a threshold needs one clip only, which saves sampling a second one at
    // weight 0.
    if (f <= 0) return 1;
    idx[1] = i + 1;
    w[0] = 1 - f;
    w[1] = f;
    return 2;
}

float Animator::StateLength(int state) const {
    int idx[2];
    float w[2];
    const int n = MotionWeights(state, idx, w);
    return StateLength(state, n, idx, w);
}

// The length is the weighted mean of the clip lengths: 1 s at 0.75 and 2 s at 0.25 give 1.25 s. A
// child without a clip adds nothing.
float Animator::StateLength(int state, int n, const int idx[2], const float w[2]) const {
    const AnimatorState& st = bound_->states[size_t(state)];
    float len = 0;
    for (int i = 0; i < n; ++i)
        if (const auto& clip = st.motion[size_t(idx[i])].clip) len += w[i] * clip->length;
    return len;
}

// Leaves before building the info when the state has no hooks, so states without behaviours do not
// pay for the length calculation.
void Animator::Enter(const Playback& p) {
    if (p.state < 0 || size_t(p.state) >= behaviours_.size() || behaviours_[size_t(p.state)].empty()) return;
    const AnimatorStateInfo info = Info(p);
    for (auto& b : behaviours_[size_t(p.state)])
        b->OnStateEnter(*this, info, 0);
}

void Animator::Exit(const Playback& p) {
    if (p.state < 0 || size_t(p.state) >= behaviours_.size() || behaviours_[size_t(p.state)].empty()) return;
    const AnimatorStateInfo info = Info(p);
    for (auto& b : behaviours_[size_t(p.state)])
        b->OnStateExit(*this, info, 0);
}

void Animator::ApplyRequest() {
    if (request_.kind == Request::None) return;
    const Request r = request_;
    // Cleared before any hook runs, so a Play or cross-fade called from a hook below is kept for
    // the next evaluation.
    request_ = Request{};
    if (r.kind == Request::None || r.state < 0) return;
    if (r.kind == Request::CrossFade) {
        const float len = StateLength(r.state);
        // Converts the offset to normalised time: 0.5 s into a 2 s state becomes 0.25. A state of
        // length 0 starts at 0.
        StartTransition(r.state, r.duration, len > 0 ? r.offsetSeconds / len : 0.0f);
        return;
    }
    const bool fromStart = std::isinf(r.normalizedTime) || std::isnan(r.normalizedTime);
    // Play without a time leaves a state that is already playing alone. A finite time restarts it,
    // and so does any Play during a cross-fade.
    if (fromStart && !inTransition_ && current_.state == r.state) return;
    if (inTransition_) {
        // Every entered state gets exactly one exit. With fromSnapshot_ set, current_ had its exit
        // when the earlier fade was interrupted.
        if (!fromSnapshot_) Exit(current_);
        Exit(next_);
    } else {
        Exit(current_);
    }
    const float t = fromStart ? 0.0f : std::max(0.0f, r.normalizedTime);
    // Time and previous time start equal and fresh is set, so the next Advance also collects
    // events lying exactly at the start time.
    current_ = Playback{r.state, t, t, true};
    next_ = Playback{};
    inTransition_ = false;
    fromSnapshot_ = false;
    Enter(current_);
}

// Duration is in seconds, the offset in normalised time. The target is entered when the fade
// starts, not when it ends, so FinishTransition has no entry hook to call.
void Animator::StartTransition(int state, float duration, float offsetNormalized) {
    if (inTransition_) {
        // Interrupted: fade from the pose as it stands into the new state.
        TakeSnapshot();
        if (!fromSnapshot_) Exit(current_);
        Exit(next_);
        // The interrupted target becomes the current state for queries, although its exit has run.
        // It adds no pose or events from here on, as the snapshot stands in for it.
        current_ = next_;
        fromSnapshot_ = true;
    }
    next_ = Playback{state, offsetNormalized, offsetNormalized, true};
    transitionElapsed_ = 0;
    transitionDuration_ = duration;
    // A zero duration switches immediately and leaves no transition behind, so a fade in progress
    // has a positive duration.
    if (duration <= 0) {
        if (!fromSnapshot_) Exit(current_);
        current_ = next_;
        next_ = Playback{};
        inTransition_ = false;
        fromSnapshot_ = false;
        Enter(current_);
        return;
    }
    inTransition_ = true;
    Enter(next_);
}

// next_ is moved over with its time and cached weighing, so the state continues without a jump.
void Animator::FinishTransition() {
    if (!fromSnapshot_) Exit(current_);
    current_ = next_;
    next_ = Playback{};
    inTransition_ = false;
    fromSnapshot_ = false;
}

void Animator::TakeSnapshot() {
    ResolvePose(); // the pose as it stands is the last evaluation's
    // Pending pose data may still refer to the previous snapshot, so this loop must come after
    // ResolvePose. The mask limits the snapshot to channels this animator wrote last; for the
    // others WritePose fills in the rest pose.
    for (size_t b = 0; b < bones_.size(); ++b) {
        Transform* t = bones_[b].get();
        snapshotMask_[b] = t ? writtenMask_[b] : 0;
        if (t) snapshot_[b] = {t->localPosition(), t->localRotation()};
    }
}

// All conditions must hold. An empty list holds too, which lets a transition depend on its exit
// time alone.
bool Animator::ConditionsHold(const AnimatorStateTransition& t) const {
    for (const auto& c : t.conditions) {
        const ParamValue& v = params_[size_t(c.parameter)];
        // Only comparisons read the type: most conditions are triggers and bools, tested every frame.
        auto value = [&] {
            return bound_->parameters[size_t(c.parameter)].type == ParamType::Int ? float(v.i) : v.f;
        };
        bool ok = false;
        switch (c.mode) {
        case AnimatorConditionMode::If:
            ok = v.b;
            break;
        case AnimatorConditionMode::IfNot:
            ok = !v.b;
            break;
        case AnimatorConditionMode::Greater:
            ok = value() > c.threshold;
            break;
        case AnimatorConditionMode::Less:
            ok = value() < c.threshold;
            break;
        case AnimatorConditionMode::Equals:
            ok = v.i == int(std::lround(c.threshold));
            break;
        case AnimatorConditionMode::NotEqual:
            ok = v.i != int(std::lround(c.threshold));
            break;
        }
        if (!ok) return false;
    }
    return true;
}

// For a looping state with exit time 0.9, a step from 1.85 to 1.95 gives floor(1.05) = 1 against
// floor(0.95) = 0, so the exit is offered. The next step from 1.95 to 2.05 gives 1 against 1 and
// is refused until the following loop.
bool Animator::ExitTimeReached(const Playback& p, float exitTime) const {
    // Looping states offer the exit once per loop; others from the exit time on.
    if (exitTime < 1 && bound_->states[size_t(p.state)].loops())
        return std::floor(p.time - exitTime) > std::floor(p.prevTime - exitTime);
    return p.time >= exitTime;
}

void Animator::CheckTransitions() {
    const AnimatorController& c = *bound_;
    // During a fade the target counts as the playing state, so an any-state transition does not
    // keep restarting its own fade unless canTransitionToSelf allows it.
    const int playing = inTransition_ ? next_.state : current_.state;
    const AnimatorStateTransition* chosen = nullptr;
    bool waitsForTime = false;
    for (const auto& t : c.anyStateTransitions) {
        if (t.destination == playing && !t.canTransitionToSelf) continue;
        if (ConditionsHold(t)) {
            chosen = &t;
            break;
        }
    }
    // Any-state transitions come first and may interrupt a fade. A state's own transitions are
    // considered only outside one. In both lists the first match wins.
    if (!chosen && !inTransition_ && current_.state >= 0)
        for (const auto& t : c.states[size_t(current_.state)].transitions) {
            if (!ConditionsHold(t)) continue;
            if (t.hasExitTime && !ExitTimeReached(current_, t.exitTime)) {
                // Conditions hold but time is missing, so the mere passing of time can change the
                // answer and the check must run again next frame.
                waitsForTime = true;
                continue;
            }
            chosen = &t;
            break;
        }
    if (!chosen) {
        // Remembers the states this result was found for. Evaluate skips the check while they are
        // unchanged and no parameter has been touched.
        transitionsIdle_ = !waitsForTime;
        idleInTransition_ = inTransition_;
        idleCurrent_ = current_.state;
        idleNext_ = next_.state;
        return;
    }
    transitionsIdle_ = false;
    // A transition uses up the triggers it tested.
    for (const auto& cond : chosen->conditions)
        if (c.parameters[size_t(cond.parameter)].type == ParamType::Trigger)
            params_[size_t(cond.parameter)].b = false;
    // Started after the triggers are cleared, so a trigger set by an entry hook survives for a
    // later check.
    StartTransition(chosen->destination, chosen->duration, chosen->offset);
}

// Fills the cached part of the playback for one blend value. eventClip is a plain pointer into the
// bound controller, and Bind discards it by resetting both playbacks.
void Animator::Weigh(Playback& p, float blend) const {
    p.weighed = true;
    p.weighedBlend = blend;
    p.count = MotionWeightsAt(p.state, blend, p.idx, p.w);
    p.length = StateLength(p.state, p.count, p.idx, p.w);
    p.eventClip = nullptr;
    if (p.count == 0) return;
    // On equal weights the lower child supplies the events.
    const int k = (p.count == 2 && p.w[1] > p.w[0]) ? p.idx[1] : p.idx[0];
    const AnimationClip* clip = bound_->states[size_t(p.state)].motion[size_t(k)].clip.get();
    if (clip && !clip->events.empty()) p.eventClip = clip;
}

void Animator::Advance(Playback& p, float dt, bool collectEvents) {
    if (p.state < 0) return;
    p.prevTime = p.time;
    // One weighing serves the length and the events, and later frames while the blend value holds.
    const float blend = BlendValue(p.state);
    // Compares bit patterns, so the cache is reused only for exactly the same value, and NaN would
    // match itself where == would not.
    if (!p.weighed || std::bit_cast<uint32_t>(blend) != std::bit_cast<uint32_t>(p.weighedBlend)) Weigh(p, blend);
    // Seconds become normalised time: a 0.1 s step at state speed 2 over a length of 0.8 s adds
    // 0.25. With length 0 the time stands still.
    if (p.length > 0) p.time += dt * bound_->states[size_t(p.state)].speed / p.length;
    if (collectEvents && p.eventClip) CollectEvents(p, *p.eventClip);
    p.fresh = false;
}

void Animator::CollectEvents(const Playback& p, const AnimationClip& clip) {
    const float len = clip.length;
    // The range is open at the start and closed at the end, so an event on the border of two steps
    // fires once. The first step after entry includes its start.
    auto due = [&](float t, float lo, float hi) { return (p.fresh ? t >= lo : t > lo) && t <= hi; };
    if (len <= 0) {
        // A clip without length has no range to cross; its events at time 0 or earlier fire once,
        // on the first step after entry.
        if (!p.fresh) return;
        for (const auto& e : clip.events)
            if (e.time <= 0) pendingEvents_.push_back(&e);
        return;
    }
    if (!clip.loop) {
        // Both ends are capped at the clip's end. Once the time is past 1 the range is empty, so
        // an event on the last frame does not repeat.
        const float lo = std::min(p.prevTime, 1.0f) * len, hi = std::min(p.time, 1.0f) * len;
        for (const auto& e : clip.events)
            if (due(e.time, lo, hi)) pendingEvents_.push_back(&e);
        return;
    }
    // Works in unwrapped seconds. For a 2 s clip going from 0.9 to 1.1 the range is 1.8 to 2.2,
    // and an event at 0.1 s is found in loop 1 at 2.1. One step examines at most nine loops.
    const float lo = p.prevTime * len, hi = p.time * len;
    const int first = int(std::floor(p.prevTime)), last = std::min(int(std::floor(p.time)), first + 8);
    for (int loop = first; loop <= last; ++loop)
        for (const auto& e : clip.events)
            if (due(e.time + float(loop) * len, lo, hi)) pendingEvents_.push_back(&e);
}

// Expands the recorded inputs into clip samples. Two inputs with up to two clips each fit the
// array of four. Time becomes clip seconds: 2.25 in a looping 2 s clip samples at 0.5 s, while a
// one-shot clip holds its end.
int Animator::PoseSamples(std::array<PoseSample, 4>& out) const {
    int count = 0;
    for (int k = 0; k < poseInputCount_; ++k) {
        const PoseInput& in = poseInputs_[size_t(k)];
        int idx[2];
        float w[2];
        const int n = MotionWeightsAt(in.state, in.blend, idx, w);
        const AnimatorState& st = bound_->states[size_t(in.state)];
        for (int i = 0; i < n; ++i) {
            const AnimatorMotionChild& m = st.motion[size_t(idx[i])];
            const AnimationClip* clip = m.clip.get();
            // The skipped clip's weight is not spread over the others; WritePose gives that share
            // to the rest pose.
            if (!clip || m.clipIndex < 0) continue;
            const float len = clip->length;
            const float t = len <= 0     ? 0.0f
                            : clip->loop ? (in.time - std::floor(in.time)) * len
                                         : std::min(in.time, 1.0f) * len;
            out[size_t(count++)] = {clip, &bound_->clipTrackBones[size_t(m.clipIndex)], t, in.weight * w[i]};
        }
    }
    return count;
}

// Fixes what the pose blends from this evaluation's state, so writing it later (parameters or
// requests may change meanwhile) gives the same pose as writing it now. Only the inputs are kept:
// which clips they pick is worked out when the pose is written, and an unread pose never is.
void Animator::RecordPose() {
    poseInputCount_ = 0;
    const float w = inTransition_ && transitionDuration_ > 0
                        ? std::min(1.0f, transitionElapsed_ / transitionDuration_)
                    : inTransition_ ? 1.0f
                                    : 0.0f;
    // Inputs without weight are dropped, so at most two are kept. At 0.1 s of a 0.4 s fade the
    // target gets 0.25 and the old state, or the snapshot in its place, gets 0.75.
    auto keep = [&](const Playback& p, float weight) {
        if (p.state < 0 || weight <= 0) return;
        poseInputs_[size_t(poseInputCount_++)] = {p.state, p.time, weight, BlendValue(p.state)};
    };
    if (inTransition_) {
        if (!fromSnapshot_) keep(current_, 1 - w);
        keep(next_, w);
    } else {
        keep(current_, 1);
    }
    poseSnapshot_ = inTransition_ && fromSnapshot_ && w < 1;
    poseSnapshotWeight_ = 1 - w;
}

void Animator::MarkBones(bool stale) {
    for (auto& ref : poseRoots_)
        if (Transform* t = ref.get()) stale ? t->MarkPoseStale() : t->ClearPoseStale();
}

// The flag and the stale marks are cleared before writing, because WritePose itself reads and sets
// these transforms. A call that comes back here meanwhile finds nothing pending.
void Animator::ResolvePose() {
    if (!posePending_) return;
    posePending_ = false;
    MarkBones(false);
    WritePose();
}

void Animator::WritePose() {
    if (!bound_) return;
    for (auto& a : accum_)
        a = Accum{};
    std::array<PoseSample, 4> samples;
    const int sampleCount = PoseSamples(samples);
    for (int s = 0; s < sampleCount; ++s) {
        const PoseSample& sample = samples[size_t(s)];
        const AnimationClip* clip = sample.clip;
        const std::vector<int>& map = *sample.trackBones;
        const float t = sample.time, ww = sample.weight;
        for (size_t k = 0; k < clip->tracks.size(); ++k) {
            const int b = map[k];
            const BoneTrack& track = clip->tracks[k];
            Accum& a = accum_[size_t(b)];
            if (track.hasPosition()) {
                a.position += track.SamplePosition(t) * ww;
                a.positionWeight += ww;
            }
            if (track.hasRotation()) {
                Quaternion q = track.SampleRotation(t);
                // q and -q are the same rotation, but summed with opposite signs they would cancel
                // out. The sign that agrees with the sum so far is used.
                if (glm::dot(a.rotation, q) < 0) q = -q;
                a.rotation += q * ww;
                a.rotationWeight += ww;
            }
        }
    }
    const bool snapshot = poseSnapshot_;
    for (size_t b = 0; b < bones_.size(); ++b) {
        Transform* t = bones_[b].get();
        if (!t) continue;
        Accum& a = accum_[b];
        if (snapshot && snapshotMask_[b]) {
            const float ws = poseSnapshotWeight_;
            if (snapshotMask_[b] & kPos) {
                a.position += snapshot_[b].position * ws;
                a.positionWeight += ws;
            }
            if (snapshotMask_[b] & kRot) {
                Quaternion q = snapshot_[b].rotation;
                if (glm::dot(a.rotation, q) < 0) q = -q;
                a.rotation += q * ws;
                a.rotationWeight += ws;
            }
        }
        // Every channel some clip of the controller animates is written each frame; clips without it
        // (or a state without motion) hold the bone at its rest pose for their share.
        const uint8_t channels = bound_->boneChannels[b];
        uint8_t written = 0;
        // Starts from the bone's current values, so a channel the controller does not animate
        // keeps what other code put there.
        Vector3 pos = t->localPosition();
        Quaternion rot = t->localRotation();
        bool changed = false;
        if (channels & kPos) {
            // Weight not covered by clips or snapshot goes to the rest position: clips totalling
            // 0.75 leave it 0.25. A total above 1 is averaged back.
            Vector3 p = a.position + rest_[b].position * std::max(0.0f, 1 - a.positionWeight);
            if (a.positionWeight > 1) p /= a.positionWeight;
            changed |= p != pos;
            pos = p;
            written |= kPos;
        }
        if (channels & kRot) {
            Quaternion q = a.rotation;
            if (a.rotationWeight < 1) {
                Quaternion r = rest_[b].rotation;
                if (glm::dot(q, r) < 0) r = -r;
                q += r * (1 - a.rotationWeight);
            }
            const float len = glm::length(q);
            // The weighted sum is not a unit quaternion and must be normalised. If it has nearly
            // cancelled out there is no direction left to normalise, so the rest rotation is used.
            q = len > 1e-6f ? q / len : rest_[b].rotation;
            changed |= q != rot;
            rot = q;
            written |= kRot;
        }
        // Bones whose pose is the same as before are not set again.
        if (changed) t->SetLocalPositionAndRotation(pos, rot);
        writtenMask_[b] = written;
    }
}

// Copies the events to the tail of the shared list and delivers them from there. A nested delivery
// may append and reallocate, so the loop uses an index and not iterators.
void Animator::DispatchEvents() {
    if (pendingEvents_.empty()) return;
    auto& scratch = EventScratch();
    const size_t base = scratch.size();
    scratch.insert(scratch.end(), pendingEvents_.begin(), pendingEvents_.end());
    // Emptied before delivery, so a receiver that evaluates this animator again does not send the
    // same events twice.
    pendingEvents_.clear();
    // Receivers may disable or destroy this animator: keep the clips alive and stop when it goes.
    const std::shared_ptr<AnimatorController> keep = bound_;
    const Ref<Animator> self(this);
    GameObject* go = gameObject();
    const AnimationEvent* outer = currentEvent_;
    for (size_t i = base; i < scratch.size(); ++i) {
        // Checked before each event: the rest are dropped once a receiver has disabled or
        // destroyed the animator.
        if (!self || !self->isActiveAndEnabled()) break;
        const AnimationEvent* e = scratch[i];
        currentEvent_ = e;
        const bool handled = go->SendMessage(e->functionName);
        if (!handled && self)
            self->WarnOnce(AnimatorController::Hash(e->functionName),
                           Str("Animator \"", go->name, "\": animation event \"", e->functionName,
                               "\" has no receiver"));
    }
    // Restores the event of an enclosing delivery, or null. Both this and the scratch list are
    // static, so these lines work even if a receiver destroyed the animator.
    currentEvent_ = outer;
    scratch.resize(base);
}

void Animator::Evaluate(float dt) {
    if (!EnsureBound()) return;
    // A negative dt or speed counts as 0. The evaluation still runs then, so requests, transitions
    // and the pose are handled while paused.
    const float step = (dt > 0 ? dt : 0.0f) * (speed > 0 ? speed : 0.0f);
    // Runs before ApplyRequest, so a Play called from the default state's entry hook takes effect
    // in this same evaluation.
    if (enterPending_) {
        enterPending_ = false;
        Enter(current_);
    }
    ApplyRequest();
    // In a fade from a snapshot, current_ has already been exited, so its clip events are held
    // back.
    Advance(current_, step, !(inTransition_ && fromSnapshot_));
    if (inTransition_) {
        Advance(next_, step, true);
        transitionElapsed_ += step;
        // Finishing before the transition check lets the state that has just arrived take one of
        // its own transitions in the same evaluation.
        if (transitionElapsed_ >= transitionDuration_) FinishTransition();
    }
    // The outcome reads only the parameters, the playing states and, through exit times, the time.
    if (!transitionsIdle_ || idleInTransition_ != inTransition_ || idleCurrent_ != current_.state ||
        idleNext_ != next_.state)
        CheckTransitions();
    RecordPose();
    // When a pose is still pending the bones are already marked, and the new record simply
    // replaces the unread one.
    if (!deferPose_) {
        WritePose();
    } else if (!posePending_) {
        posePending_ = true;
        MarkBones(true);
    }
    // Comes last, so receivers see the new state and pose, and no member is touched after a
    // receiver may have destroyed this animator.
    DispatchEvents();
}

} // namespace stampede::engine
