/*
 * Turns movement commands into animator parameters and cross-fades for one agent. Most commands
 * record themselves first, then clear pending triggers and set their own, so a command is still
 * recorded when there is no animator. SetClimb and SetDeath also look at the agent, for its wall
 * direction and to spawn particles. The dive blend is the one command that runs over several
 * frames, as a routine that a new request replaces. Start has to run before SetDeath can find an
 * effect, because it builds the lookup.
 */
#include "game/crowd/AgentAnimationController.h"

#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/core/GameControl.h"
#include "game/crowd/ParkourAgent.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(AgentAnimationController);

namespace {

// Parameter hashes, computed once: commands run for every runner of the crowd.
struct Params {
    int climb = engine::Animator::StringToHash("climb");
    int jump = engine::Animator::StringToHash("jump");
    int land = engine::Animator::StringToHash("land");
    int jumpBlend = engine::Animator::StringToHash("jumpBlend");
    int isIdle = engine::Animator::StringToHash("isIdle");
    int climbDirection = engine::Animator::StringToHash("climbDirection");
    int fallBlend = engine::Animator::StringToHash("fallBlend");
    int running = engine::Animator::StringToHash("running");
    int sweepFall = engine::Animator::StringToHash("SweepFall");
};

// The hashes are computed on the first call and shared by all agents afterwards.
const Params& P() {
    static const Params p;
    return p;
}

// Fade lengths in seconds, not fractions of a clip, because they go to CrossFadeInFixedTime.
constexpr float kRunFade = 0.1f;
constexpr float kIdleFade = 0.08f;
constexpr float kDeathFade = 0.1f;
constexpr float kBackwardFallFade = 0.15f;
constexpr float kDiveBlendTime = 0.12f;

} // namespace

// The result is used as the animator state to fade to, so these strings must match the state names
// there.
const char* AgentAnimationController::DeathStateName(DeathState state) {
    switch (state) {
    case DeathState::Default:
        return "Default";
    case DeathState::Lava:
        return "Lava";
    case DeathState::Fall:
        return "Fall";
    case DeathState::Explode:
        return "Explode";
    case DeathState::Die1:
        return "Die1";
    }
    return "Default";
}

// One generator shared by all agents, with a fixed seed, so the same order of calls gives the same
// picks in each session.
engine::Rng& AgentAnimationController::AnimationRandom() {
    static engine::Rng rng(0x5eedu);
    return rng;
}

void AgentAnimationController::Start() {
    if (auto* body = playerBody.get()) xScale = body->localScale().x;
    deathPairDict.clear();
    // The first pair for a state wins.
    for (const DeathPair& pair : deathPairs)
        deathPairDict.emplace(pair.state, pair.particleToSpawn);
}

// A trigger stays set until a transition uses it. Without this, an old jump or land could fire
// after a newer command.
void AgentAnimationController::ResetTriggers(engine::Animator& a) {
    a.ResetTrigger(P().climb);
    a.ResetTrigger(P().land);
    a.ResetTrigger(P().jump);
}

void AgentAnimationController::StartRunning() {
    Record(Command::StartRunning);
    engine::Animator* a = animator.get();
    if (!a) return;
    ResetTriggers(*a);
    a->CrossFadeInFixedTime(P().running, kRunFade);
}

void AgentAnimationController::SetJump() {
    Record(Command::SetJump);
    engine::Animator* a = animator.get();
    if (!a) return;
    ResetTriggers(*a);
    const GameControl* control = GameControl::I();
    // A missing GameControl or a count of zero or less falls back to 3, which also keeps the
    // division below valid.
    const int count = control && control->jumpAnimCount > 0 ? control->jumpAnimCount : 3;
    const int pick = AnimationRandom().Range(0, count);
    // Blend values are evenly spaced and end at 1: with 3 jumps, pick 0 gives 0.33, pick 1 gives
    // 0.67 and pick 2 gives 1.
    a->SetFloat(P().jumpBlend, float(pick + 1) / float(count));
    a->SetTrigger(P().jump);
}

void AgentAnimationController::SetLand() {
    Record(Command::SetLand);
    engine::Animator* a = animator.get();
    if (!a) return;
    ResetTriggers(*a);
    a->SetTrigger(P().land);
}

// The isIdle parameter is set even when no state name is available; only the cross-fade to a
// random idle is then skipped.
void AgentAnimationController::SetIdle() {
    isIdle = true;
    Record(Command::SetIdle);
    engine::Animator* a = animator.get();
    if (!a) return;
    ResetTriggers(*a);
    a->SetBool(P().isIdle, true);
    GameControl* control = GameControl::I();
    const std::string state = control ? control->GetRandomIdleString(-1) : std::string();
    if (state.empty()) {
        engine::Log::Warning(engine::Str("AgentAnimationController.SetIdle on ", gameObject()->name,
                                         ": no idle state names (GameControl.idleStateStrings)"));
        return;
    }
    a->CrossFadeInFixedTime(state, kIdleFade);
}

void AgentAnimationController::StopIdle() {
    isIdle = false;
    Record(Command::StopIdle);
    engine::Animator* a = animator.get();
    if (!a) return;
    ResetTriggers(*a);
    a->SetBool(P().isIdle, false);
}

void AgentAnimationController::SetClimb() {
    engine::Transform* body = playerBody.get();
    // The absolute value undoes mirroring left by an earlier climb. After a left wall x is -1;
    // taken as it is, a second left wall would give -1 * -1 = 1 and face the wrong way.
    if (body) xScale = std::abs(body->localScale().x);
    const ParkourAgent* agent = currentParkourAgent.get();
    // The agent must already be in the climb state when this is called; otherwise nothing is
    // recorded or triggered.
    if (!agent || agent->currentMoveState != ParkourAgent::moveState::climb) return;
    engine::Animator* a = animator.get();
    if (a) ResetTriggers(*a);
    const int d = agent->climbDirection;
    // Mirrored body for a wall on the left; a wall ahead keeps whatever mirroring it had.
    if (d != 0 && body) body->SetLocalScale(glm::vec3(xScale * float(d), xScale, xScale));
    climbDirectionParam = d;
    Record(Command::SetClimb);
    if (!a) return;
    // The direction is set before the trigger, so it is in place when the climb transition is
    // taken.
    a->SetInteger(P().climbDirection, d);
    a->SetTrigger(P().climb);
}

// Spawns the effect paired with this death and fades to its state. The effect does not depend on
// the animator, so it appears even without one.
void AgentAnimationController::SetDeath(DeathState state) {
    lastDeathState = state;
    Record(Command::SetDeath);
    engine::Animator* a = animator.get();
    if (a) ResetTriggers(*a);
    auto it = deathPairDict.find(state);
    // No pair for this death: skip the effect, the death itself still happens.
    if (it != deathPairDict.end())
        if (ParkourAgent* agent = currentParkourAgent.get()) agent->SpawnParticles(it->second);
    if (a) a->CrossFadeInFixedTime(DeathStateName(state), kDeathFade);
}

void AgentAnimationController::SetDiveBlend(bool toActive) {
    diveActive = toActive;
    // A new request replaces the running blend and starts from wherever it got to.
    if (diveRoutine) StopRoutine(diveRoutine);
    // The handle is emptied so that it does not keep pointing at a stopped routine when there is
    // no animator to start a new one.
    diveRoutine = {};
    if (!animator.get()) return;
    diveRoutine = StartRoutine(DiveBlend(toActive));
}

engine::Routine AgentAnimationController::DiveBlend(bool toActive) {
    engine::Animator* a = animator.get();
    if (!a) co_return;
    // Reading the current value lets a reversed dive continue without a jump. From 0.5 toward 1,
    // the blend is at 0.75 after 0.06 of the 0.12 seconds.
    const float from = a->GetFloat(P().fallBlend);
    const float to = toActive ? 1.0f : 0.0f;
    float t = 0.0f;
    while (t <= kDiveBlendTime) {
        // Fetched again on each pass, because the animator can be destroyed while the routine
        // waits for the frame to end.
        a = animator.get();
        if (!a) co_return;
        a->SetFloat(P().fallBlend, from + (to - from) * t / kDiveBlendTime);
        co_await engine::WaitForEndOfFrame{};
        t += engine::Time::deltaTime;
    }
    // The loop leaves before t reaches exactly the full time, so the target value is written once
    // more here.
    if ((a = animator.get())) a->SetFloat(P().fallBlend, to);
}

// Fades straight to the state and, unlike the other commands, neither records itself nor clears
// triggers.
void AgentAnimationController::SetBackwardFall() {
    if (engine::Animator* a = animator.get()) a->CrossFadeInFixedTime(P().sweepFall, kBackwardFallFade);
}

} // namespace stampede
