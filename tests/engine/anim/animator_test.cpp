#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/StateMachineBehaviourRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/time/Time.h"

using namespace stampede::engine;

namespace {

// A hook that records its entries and exits and writes its authored value into an int parameter.
struct CountingHook : StateMachineBehaviour {
    int value = 0;
    int entered = 0;
    int exited = 0;
    static inline std::vector<CountingHook*> live;
    CountingHook() = default;
    CountingHook(const CountingHook& o) : StateMachineBehaviour(o), value(o.value) { live.push_back(this); }
    ~CountingHook() override { std::erase(live, this); }
    void OnStateEnter(Animator& a, const AnimatorStateInfo& info, int) override {
        ++entered;
        EXPECT_TRUE(info.IsName("Hooked"));
        a.SetInteger("variant", value);
    }
    void OnStateExit(Animator&, const AnimatorStateInfo&, int) override { ++exited; }
    template <class V> void Reflect(V& v) { v("value", value); }
};
STAMPEDE_REGISTER_STATE_BEHAVIOUR(CountingHook);

// Counts the events that reach the animator's object.
struct EventLog : Component {
    std::vector<std::string> calls;
    std::vector<int> ints;
    bool OnMessage(std::string_view method) override {
        if (method == "Unhandled") return false;
        calls.emplace_back(method);
        ints.push_back(Animator::currentEvent() ? Animator::currentEvent()->intParameter : -1);
        return true;
    }
    int Count(std::string_view name) const { return int(std::count(calls.begin(), calls.end(), name)); }
};

// Clips that hold the bone at x = 0, 1, 2 make blend weights readable from its position.
Json HoldClip(float x, bool loop = true, float length = 1) {
    return {{"loop", loop},
            {"length", length},
            {"interpolation", "linear"},
            {"tracks", {{"Bone", {{"position", {{0, x, 0, 0}, {length, x, 0, 0}}}}}}}};
}

Json Controller() {
    Json eventsOnce = HoldClip(5, false, 1);
    eventsOnce["events"] = {{{"time", 0}, {"function", "OnStart"}},
                            {{"time", 0.5}, {"function", "OnMid"}, {"int", 7}},
                            {{"time", 1}, {"function", "OnEnd"}}};
    Json eventsLoop = HoldClip(6, true, 0.4f);
    eventsLoop["events"] = {{{"time", 0.1}, {"function", "OnStep"}}};
    Json yaw = {{"loop", true},
                {"length", 1},
                {"interpolation", "linear"},
                {"tracks", {{"Bone", {{"rotation", {{0, 0, 90, 0}, {1, 0, 90, 0}}}}}}}};
    return {{"parameters",
             {{{"name", "jump"}, {"type", "Trigger"}},
              {{"name", "land"}, {"type", "Trigger"}},
              {{"name", "isIdle"}, {"type", "Bool"}, {"default", true}},
              {{"name", "blend"}, {"type", "Float"}},
              {{"name", "variant"}, {"type", "Int"}},
              {{"name", "panic"}, {"type", "Trigger"}}}},
            {"defaultState", "Idle"},
            {"states",
             {{{"name", "Idle"},
               {"clip", HoldClip(0)},
               {"transitions",
                {{{"to", "Jump"}, {"conditions", {{{"parameter", "jump"}}}}, {"duration", 0}},
                 {{"to", "Run"},
                  {"conditions", {{{"parameter", "isIdle"}, {"mode", "IfNot"}}}},
                  {"duration", 0}}}}},
              {{"name", "Jump"},
               {"clip", HoldClip(1, false, 1)},
               {"transitions",
                {{{"to", "Land"}, {"conditions", {{{"parameter", "land"}}}}, {"duration", 0}},
                 {{"to", "Land"}, {"exitTime", 1}, {"duration", 0}}}}},
              {{"name", "Land"},
               {"clip", HoldClip(2, false, 0.5f)},
               {"transitions", {{{"to", "Idle"}, {"exitTime", 1}, {"duration", 0}}}}},
              {{"name", "Run"}, {"clip", HoldClip(1)}},
              {{"name", "Blend"},
               {"blendTree",
                {{"parameter", "blend"},
                 {"children",
                  {{{"clip", HoldClip(2, true, 2)}, {"threshold", 1}},
                   {{"clip", HoldClip(0, true, 1)}, {"threshold", 0}},
                   {{"clip", HoldClip(1, true, 1)}, {"threshold", 0.5}}}}}}},
              {{"name", "Variants"},
               {"blendTree",
                {{"parameter", "variant"},
                 {"children",
                  {{{"clip", HoldClip(0)}, {"threshold", -1}}, {{"clip", HoldClip(2)}, {"threshold", 1}}}}}}},
              {{"name", "Hooked"},
               {"behaviours", {{{"type", "CountingHook"}, {"value", 3}}}},
               {"blendTree",
                {{"parameter", "variant"},
                 {"children",
                  {{{"clip", HoldClip(0)}, {"threshold", 0}}, {{"clip", HoldClip(1)}, {"threshold", 3}}}}}}},
              {{"name", "Once"}, {"clip", eventsOnce}},
              {{"name", "Steps"}, {"clip", eventsLoop}},
              {{"name", "Yaw"}, {"clip", yaw}},
              {{"name", "Panic"}, {"clip", HoldClip(9)}}}},
            {"anyStateTransitions",
             {{{"to", "Panic"}, {"conditions", {{{"parameter", "panic"}}}}, {"duration", 0}}}}};
}

class Animator_ : public ::testing::Test {
protected:
    void SetUp() override {
        LoadContext ctx("test controller");
        controller = AnimatorController::FromJson(Controller(), ctx);
        ASSERT_TRUE(controller);
        ASSERT_TRUE(ctx.ok());
        body = scene.CreateGameObject("Body");
        bone = scene.CreateGameObject("Bone", body->transform())->transform();
        events = body->AddComponent<EventLog>();
        animator = body->AddComponent<Animator>();
        animator->controller = controller;
    }

    std::string State() {
        auto info = animator->GetCurrentAnimatorStateInfo(0);
        for (auto& s : controller->states)
            if (info.IsName(s.name)) return s.name;
        return "?";
    }
    float X() const { return bone->localPosition().x; }

    // Frames of 1/8 s keep the sums of times exact.
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = 0.125f}};
    Scene scene{"Anim"};
    std::shared_ptr<AnimatorController> controller;
    GameObject* body = nullptr;
    Transform* bone = nullptr;
    EventLog* events = nullptr;
    Animator* animator = nullptr;
};

// ---- transitions ----

TEST_F(Animator_, TriggerStartsAJumpAndExitTimesCarryOn) {
    engine.Step();
    EXPECT_EQ(State(), "Idle");
    EXPECT_EQ(X(), 0);
    animator->SetTrigger("jump");
    engine.Step();
    EXPECT_EQ(State(), "Jump");
    EXPECT_EQ(X(), 1);
    // The one-second jump leaves for the landing at its end, the half-second landing for idle.
    engine.StepFrames(7);
    EXPECT_EQ(State(), "Jump");
    engine.Step();
    EXPECT_EQ(State(), "Land");
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0);
    engine.StepFrames(4);
    EXPECT_EQ(State(), "Idle");
    // The trigger was used up: idle stays idle.
    engine.StepFrames(5);
    EXPECT_EQ(State(), "Idle");
}

TEST_F(Animator_, ExitTimeFollowsScaledTimeAndSpeed) {
    struct Case {
        float timeScale, speed;
        int framesToLand; // 1 s of jump at 1/8 s frames, stretched or squeezed
    };
    for (Case c : {Case{1, 1, 8}, Case{0.5f, 1, 16}, Case{1, 2, 4}, Case{0.5f, 2, 8}}) {
        animator->Play("Jump", 0, 0);
        Time::timeScale = c.timeScale;
        animator->speed = c.speed;
        engine.Step(); // the play takes effect and the first frame advances
        int frames = 1;
        while (State() == "Jump" && frames < 100) {
            engine.Step();
            ++frames;
        }
        EXPECT_EQ(frames, c.framesToLand) << "time scale " << c.timeScale << " speed " << c.speed;
    }
}

TEST_F(Animator_, PendingTriggerWaitsForAStateThatUsesItUnlessReset) {
    engine.Step();
    animator->SetTrigger("land"); // nothing in Idle listens to it
    engine.StepFrames(3);
    EXPECT_EQ(State(), "Idle");
    animator->SetTrigger("jump");
    engine.Step();
    EXPECT_EQ(State(), "Jump");
    engine.Step();
    EXPECT_EQ(State(), "Land"); // the old landing trigger fired at once

    // The same with the trigger reset in between: the jump runs its full second.
    animator->Play("Idle");
    engine.Step();
    animator->SetTrigger("land");
    engine.Step();
    animator->ResetTrigger("land");
    animator->SetTrigger("jump");
    engine.StepFrames(5);
    EXPECT_EQ(State(), "Jump");
}

TEST_F(Animator_, BoolConditionAndAnyStateTransition) {
    engine.Step();
    animator->SetBool("isIdle", false);
    EXPECT_FALSE(animator->GetBool("isIdle"));
    engine.Step();
    EXPECT_EQ(State(), "Run");
    animator->SetTrigger("panic");
    engine.Step();
    EXPECT_EQ(State(), "Panic");
    EXPECT_EQ(X(), 9);
    engine.StepFrames(3); // no self-transition: the state keeps running
    EXPECT_GT(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.25f);
}

// A condition that already holds waits for a state that tests it: reaching that state by a request,
// with no parameter touched since, is enough for it to fire.
TEST_F(Animator_, HeldConditionFiresOnceAStateThatTestsItPlays) {
    for (bool crossFade : {false, true}) {
        SCOPED_TRACE(crossFade ? "cross-fade" : "play");
        animator->Play("Run");
        animator->SetBool("isIdle", false);
        engine.StepFrames(3); // Run tests nothing
        ASSERT_EQ(State(), "Run");
        if (crossFade) {
            animator->CrossFadeInFixedTime("Idle", 0.25f);
            engine.Step();
            ASSERT_TRUE(animator->IsInTransition()); // only any-state transitions are tested meanwhile
        } else {
            animator->Play("Idle");
        }
        engine.Step();
        EXPECT_EQ(State(), "Run"); // Idle left for Run at once
        EXPECT_FALSE(animator->IsInTransition());
        EXPECT_EQ(X(), 1);
    }
}

// ---- cross-fades and blending ----

TEST_F(Animator_, CrossFadeWeightsGrowLinearlyInSeconds) {
    engine.Step();
    animator->CrossFadeInFixedTime("Run", 0.5f); // x 0 -> 1
    std::vector<float> xs, progress;
    for (int i = 0; i < 4; ++i) {
        engine.Step();
        xs.push_back(X());
        progress.push_back(animator->GetAnimatorTransitionInfo().normalizedTime);
    }
    EXPECT_NEAR(xs[0], 0.25f, 1e-5f);
    EXPECT_NEAR(xs[1], 0.5f, 1e-5f);
    EXPECT_NEAR(xs[2], 0.75f, 1e-5f);
    EXPECT_NEAR(xs[3], 1.0f, 1e-5f);
    EXPECT_NEAR(progress[0], 0.25f, 1e-4f);
    EXPECT_NEAR(progress[1], 0.5f, 1e-4f);
    EXPECT_FALSE(animator->IsInTransition());
    EXPECT_EQ(State(), "Run");
}

TEST_F(Animator_, InterruptedCrossFadeStartsFromThePoseAsItStands) {
    engine.Step();
    animator->CrossFadeInFixedTime("Run", 0.25f); // 0 -> 1
    engine.Step();
    ASSERT_NEAR(X(), 0.5f, 1e-4f);
    animator->CrossFadeInFixedTime("Panic", 0.5f); // from 0.5 -> 9
    engine.Step();
    EXPECT_NEAR(X(), 0.5f * 0.75f + 9 * 0.25f, 1e-4f);
    engine.StepFrames(3);
    EXPECT_NEAR(X(), 9, 1e-4f);
    EXPECT_EQ(State(), "Panic");
}

TEST_F(Animator_, RotationsBlendAlongTheShortArc) {
    engine.Step();
    animator->CrossFadeInFixedTime("Yaw", 0.25f);
    engine.Step();
    const Vector3 f = bone->localRotation() * Vector3(0, 0, 1);
    EXPECT_LT(glm::length(f - Euler(0, 45, 0) * Vector3(0, 0, 1)), 1e-4f);
    // A state whose clip does not turn the bone brings it back to its rest rotation.
    animator->Play("Run");
    engine.Step();
    EXPECT_LT(QuatAngle(bone->localRotation(), QuaternionIdentity()), 1e-3f);
}

TEST_F(Animator_, ClipsNeverTouchScaleAndDisabledAnimatorsLeaveBonesAlone) {
    bone->SetLocalScale(Vector3(3, 2, 1));
    animator->Play("Panic");
    engine.Step();
    EXPECT_EQ(X(), 9);
    EXPECT_EQ(bone->localScale(), Vector3(3, 2, 1));

    animator->SetEnabled(false);
    bone->SetLocalPosition(Vector3(-4, 0, 0)); // a ragdoll moves it now
    engine.StepFrames(5);
    EXPECT_EQ(X(), -4);

    // Enabled again, it starts over from the default state and parameter defaults.
    animator->SetBool("isIdle", false);
    animator->SetEnabled(true);
    EXPECT_TRUE(animator->GetBool("isIdle"));
    engine.Step();
    EXPECT_EQ(State(), "Idle");
}

TEST_F(Animator_, PlayByHashAndUnknownNamesWarnOnce) {
    LogCapture log;
    animator->Play(Animator::StringToHash("Run"));
    engine.Step();
    EXPECT_EQ(State(), "Run");
    animator->Play("Nowhere");
    animator->Play("Nowhere");
    animator->SetFloat("jump", 1); // a trigger, not a float
    EXPECT_EQ(animator->GetFloat("missing"), 0);
    EXPECT_EQ(log.Count("Animator \"Body\": no state \"Nowhere\""), 1);
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning, "Animator \"Body\": parameter \"jump\" is a Trigger, not a Float"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Animator \"Body\": no parameter \"missing\""));
    engine.Step();
    EXPECT_EQ(State(), "Run");
}

struct BlendCase {
    const char* state;
    const char* param;
    float value;
    float x;
};

class AnimatorBlendTrees : public Animator_, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(AnimatorBlendTrees, ChildWeightsFollowTheParameter) {
    const BlendCase& c = GetParam();
    if (std::string(c.param) == "blend")
        animator->SetFloat(c.param, c.value);
    else
        animator->SetInteger(c.param, int(c.value));
    animator->Play(c.state);
    engine.Step();
    EXPECT_NEAR(X(), c.x, 1e-4f);
}

// Children are sorted by threshold: 0 -> x 0, 0.5 -> x 1, 1 -> x 2; beyond the ends the end child holds.
INSTANTIATE_TEST_SUITE_P(
    Weights, AnimatorBlendTrees,
    ::testing::Values(BlendCase{"Blend", "blend", -1, 0}, BlendCase{"Blend", "blend", 0.25f, 0.5f},
                      BlendCase{"Blend", "blend", 0.5f, 1}, BlendCase{"Blend", "blend", 0.9f, 1.8f},
                      BlendCase{"Blend", "blend", 3, 2}, BlendCase{"Variants", "variant", -1, 0},
                      BlendCase{"Variants", "variant", 0, 1}, BlendCase{"Variants", "variant", 1, 2}),
    [](const auto& info) { return std::string(info.param.state) + "_" + std::to_string(info.index); });

TEST_F(Animator_, BlendTreeLengthIsTheWeightedLengthOfItsChildren) {
    animator->SetFloat("blend", 0.75f); // half of the 1 s clip, half of the 2 s clip
    animator->Play("Blend");
    engine.Step();
    auto info = animator->GetCurrentAnimatorStateInfo();
    EXPECT_NEAR(info.length, 1.5f, 1e-5f);
    EXPECT_NEAR(info.normalizedTime, 0.125f / 1.5f, 1e-5f);
}

// ---- deferred pose ----

// What gameplay may do to a posed body between an evaluation and the first look at its bones.
struct LookCase {
    const char* name;
    void (*look)(Transform& bone, Transform& place, float& seen);
    float expected; // the x the look sees
};

class AnimatorDeferredPose : public Animator_, public ::testing::WithParamInterface<LookCase> {};

TEST_P(AnimatorDeferredPose, FirstLookSeesTheEvaluatedPose) {
    const LookCase& c = GetParam();
    // A body place below the bone, as effects and colliders hang under runners' and bosses' bones.
    Transform* place = scene.CreateGameObject("Place", bone)->transform();
    place->SetLocalPosition(Vector3(0, 1, 0));
    animator->SetFloat("blend", 0.25f); // x 0.5
    animator->Play("Blend");
    engine.Step();
    EXPECT_TRUE(animator->posePending()) << "nothing looked, so nothing was sampled";
    EXPECT_TRUE(place->poseStale());
    animator->SetFloat("blend", 1); // acts at the next evaluation, not on the pending pose
    float seen = 0;
    c.look(*bone, *place, seen);
    EXPECT_NEAR(seen, c.expected, 1e-5f);
    EXPECT_FALSE(animator->posePending());
    EXPECT_FALSE(place->poseStale());
    EXPECT_FALSE(bone->poseStale());
}

INSTANTIATE_TEST_SUITE_P(
    Looks, AnimatorDeferredPose,
    ::testing::Values(
        LookCase{"LocalRead", [](Transform& b, Transform&, float& x) { x = b.localPosition().x; }, 0.5f},
        LookCase{"PlaceInTheWorld", [](Transform&, Transform& p, float& x) { x = p.position().x; }, 0.5f},
        LookCase{"PlaceMatrix", [](Transform&, Transform& p, float& x) { x = p.localToWorldMatrix()[3].x; },
                 0.5f},
        // A cache checking versions (physics sync) has the pose written by that check.
        LookCase{"PlaceVersion",
                 [](Transform& b, Transform& p, float& x) {
                     const uint32_t v = p.version();
                     x = b.localPosition().x;
                     EXPECT_EQ(p.version(), v);
                 },
                 0.5f},
        // A write by gameplay lands after the pose, as it did when poses were written at once.
        LookCase{"GameplayMovesTheBone",
                 [](Transform& b, Transform&, float& x) {
                     b.SetLocalPosition(Vector3(-4, 0, 0));
                     x = b.localPosition().x;
                 },
                 -4.0f},
        LookCase{"GameplayScalesTheBone",
                 [](Transform& b, Transform& p, float& x) {
                     b.SetLocalScale(Vector3(2));
                     x = p.position().x;
                 },
                 0.5f},
        // Reparenting under or away from a pending bone keeps the world place it had.
        LookCase{"EffectAttachedAtThePlace",
                 [](Transform& b, Transform& p, float& x) {
                     Transform* fx = p.gameObject()->scene()->CreateGameObject("Fx")->transform();
                     fx->SetParent(&b, false);
                     x = fx->position().x;
                     EXPECT_FALSE(fx->poseStale());
                 },
                 0.5f},
        LookCase{"PlaceDetached",
                 [](Transform&, Transform& p, float& x) {
                     p.SetParent(nullptr, true);
                     x = p.position().x;
                 },
                 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Animator_, UnreadPosesStillFollowEveryFrameWhenLookedAtLater) {
    Transform* place = scene.CreateGameObject("Place", bone)->transform();
    engine.Step();
    animator->CrossFadeInFixedTime("Run", 0.25f); // 0 -> 1
    engine.Step();                                // no look: the fade's pose stays pending
    animator->CrossFadeInFixedTime("Panic", 0.5f); // interrupts from the pose as it stands (0.5)
    engine.Step();
    EXPECT_NEAR(place->position().x, 0.5f * 0.75f + 9 * 0.25f, 1e-4f);
    const uint32_t v = place->version();
    engine.StepFrames(3);
    EXPECT_NE(place->version(), v);
    EXPECT_NEAR(X(), 9, 1e-4f);

    // Disabled or destroyed with a pose pending, the bones keep the last evaluation's pose.
    animator->Play("Run");
    engine.Step();
    animator->SetEnabled(false);
    EXPECT_FALSE(bone->poseStale());
    EXPECT_EQ(X(), 1);
    animator->SetEnabled(true);
    animator->Play("Panic");
    engine.Step();
    ASSERT_TRUE(bone->poseStale());
    DestroyImmediate(animator);
    EXPECT_FALSE(bone->poseStale());
    EXPECT_EQ(X(), 9);
    EXPECT_EQ(body->transform()->poseSource(), nullptr);
}

// An animator's object under another animator's bone: each writes its own bones, whichever is looked
// at first.
TEST_F(Animator_, NestedAnimatorsResolveTheirOwnPoses) {
    GameObject* inner = scene.CreateGameObject("Inner", bone);
    Transform* innerBone = scene.CreateGameObject("Bone", inner->transform())->transform();
    auto* second = inner->AddComponent<Animator>();
    second->controller = controller;
    animator->Play("Run"); // outer bone x 1
    second->Play("Land");  // inner bone x 2
    engine.Step();
    EXPECT_TRUE(innerBone->poseStale());
    EXPECT_NEAR(innerBone->position().x, 3, 1e-5f);
    EXPECT_FALSE(innerBone->poseStale());
    second->Play("Panic"); // inner x 9
    engine.Step();
    EXPECT_TRUE(animator->posePending());
    EXPECT_TRUE(second->posePending());
    EXPECT_EQ(X(), 1); // writes the outer pose only
    EXPECT_TRUE(innerBone->poseStale()) << "the inner pose is still to be written";
    EXPECT_NEAR(innerBone->position().x, 10, 1e-5f);
}

// ---- state-entry hooks ----

TEST_F(Animator_, EntryHookRunsOnEveryEntryWithItsOwnCopyAndFields) {
    CountingHook::live.clear();
    animator->Play("Hooked");
    engine.Step();
    ASSERT_EQ(CountingHook::live.size(), 1u);
    CountingHook* hook = CountingHook::live[0];
    EXPECT_EQ(hook->entered, 1);
    // The hook ran before the pose: its value already picks the blend child.
    EXPECT_EQ(animator->GetInteger("variant"), 3);
    EXPECT_NEAR(X(), 1, 1e-5f);

    animator->CrossFadeInFixedTime("Hooked", 0.2f); // restarting the state enters it again
    engine.StepFrames(3);
    EXPECT_EQ(hook->entered, 2);
    EXPECT_EQ(hook->exited, 1);
    animator->Play("Idle");
    animator->SetInteger("variant", 0);
    engine.Step();
    EXPECT_EQ(hook->exited, 2);
    animator->SetTrigger("jump");
    engine.Step();
    animator->Play("Hooked");
    engine.Step();
    EXPECT_EQ(hook->entered, 3);

    // A second animator on the same controller has a hook of its own.
    GameObject* other = scene.CreateGameObject("Other");
    auto* second = other->AddComponent<Animator>();
    second->controller = controller;
    second->Play("Hooked");
    engine.Step();
    ASSERT_EQ(CountingHook::live.size(), 2u);
    EXPECT_EQ(hook->entered, 3);
    EXPECT_EQ(CountingHook::live[1]->entered, 1);
}

TEST_F(Animator_, DefaultStateEntryWaitsForTheFirstEvaluation) {
    CountingHook::live.clear();
    LoadContext ctx("hooked default");
    Json j = Controller();
    j["defaultState"] = "Hooked";
    auto hooked = AnimatorController::FromJson(j, ctx);
    GameObject* go = scene.CreateGameObject("Waiting");
    auto* a = go->AddComponent<Animator>();
    a->controller = hooked;
    a->SetInteger("variant", 1); // parameters work before the first frame
    ASSERT_EQ(CountingHook::live.size(), 1u);
    EXPECT_EQ(CountingHook::live[0]->entered, 0);
    engine.Step();
    EXPECT_EQ(CountingHook::live[0]->entered, 1);
    EXPECT_EQ(a->GetInteger("variant"), 3);
}

// ---- clip events ----

TEST_F(Animator_, OneShotClipEventsFireOncePerPass) {
    animator->Play("Once");
    engine.StepFrames(30);
    EXPECT_EQ(events->calls, (std::vector<std::string>{"OnStart", "OnMid", "OnEnd"}));
    EXPECT_EQ(events->ints[1], 7);
    EXPECT_EQ(Animator::currentEvent(), nullptr);
    // Fading into the same state starts another pass (a fighter repeating the same punch).
    animator->CrossFadeInFixedTime("Once", 0.1f);
    engine.StepFrames(30);
    EXPECT_EQ(events->Count("OnStart"), 2);
    EXPECT_EQ(events->Count("OnMid"), 2);
    EXPECT_EQ(events->Count("OnEnd"), 2);
}

TEST_F(Animator_, LoopingClipEventsFireEveryLoopEvenWithLongFrames) {
    animator->Play("Steps"); // 0.4 s loop, event at 0.1 s
    engine.StepFrames(10);   // 1.25 s: at 0.1, 0.5 and 0.9
    EXPECT_EQ(events->Count("OnStep"), 3);
    engine.SetSimulatedFrameTime(0.3f);
    engine.StepFrames(4); // 1.25 -> 2.45 s, more than a loop per frame: at 1.3, 1.7 and 2.1
    EXPECT_EQ(events->Count("OnStep"), 6);
}

// A blend value changed while the state plays re-weighs it: the length and the clip whose events
// play follow from the next frame on.
TEST_F(Animator_, BlendChangeMidStateMovesTheLengthAndTheEventsToTheHeavierChild) {
    Json a = HoldClip(0, true, 1), b = HoldClip(1, true, 2);
    a["events"] = {{{"time", 0.5}, {"function", "OnA"}}};
    b["events"] = {{{"time", 0.5}, {"function", "OnB"}}};
    Json j = {{"parameters", {{{"name", "blend"}, {"type", "Float"}}}},
              {"states",
               {{{"name", "Mix"},
                 {"blendTree",
                  {{"parameter", "blend"},
                   {"children", {{{"clip", a}, {"threshold", 0}}, {{"clip", b}, {"threshold", 1}}}}}}}}}};
    LoadContext ctx("mix");
    animator->controller = AnimatorController::FromJson(j, ctx);
    ASSERT_TRUE(ctx.ok());
    engine.StepFrames(8); // one pass of the 1 s clip: its event at 0.5 s
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().normalizedTime, 1);
    animator->SetFloat("blend", 1);
    engine.StepFrames(8); // half a pass of the 2 s clip: its event at 0.5 s of the second pass
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().normalizedTime, 1.5f);
    EXPECT_EQ(events->calls, (std::vector<std::string>{"OnA", "OnB"}));
}

TEST_F(Animator_, EventsWithoutReceiverWarnOnce) {
    LogCapture log;
    Json clip = HoldClip(0, true, 0.2f);
    clip["events"] = {{{"time", 0.05}, {"function", "Unhandled"}}};
    Json j = {{"states", {{{"name", "S"}, {"clip", clip}}}}};
    LoadContext ctx("unhandled");
    animator->controller = AnimatorController::FromJson(j, ctx);
    engine.StepFrames(10);
    EXPECT_EQ(log.Count("Animator \"Body\": animation event \"Unhandled\" has no receiver"), 1);
}

TEST_F(Animator_, ReceiverThatDisablesTheAnimatorStopsTheRestOfTheEvents) {
    struct Stopper : Component {
        Animator* a = nullptr;
        int calls = 0;
        bool OnMessage(std::string_view m) override {
            if (m != "OnStart") return m == "OnMid" || m == "OnEnd";
            ++calls;
            a->SetEnabled(false);
            return true;
        }
    };
    auto* stopper = body->AddComponent<Stopper>();
    stopper->a = animator;
    animator->Play("Once");
    animator->Evaluate(0.6f); // OnStart and OnMid are both due
    EXPECT_EQ(stopper->calls, 1);
    EXPECT_EQ(events->calls, (std::vector<std::string>{"OnStart"}));
}

// ---- controller data ----

TEST(AnimatorControllerData, BadPartsAreReportedWithTheirPathAndLeftOut) {
    LogCapture log;
    Json j = {{"parameters", {{{"name", "go"}, {"type", "Trigger"}}, {{"name", "n"}, {"type", "Vector"}}}},
              {"defaultState", "Nope"},
              {"states",
               {{{"name", "A"},
                 {"clip", HoldClip(0)},
                 {"transitions",
                  {{{"to", "Missing"}, {"conditions", {{{"parameter", "go"}}}}},
                   {{"to", "B"}, {"conditions", {{{"parameter", "go"}, {"mode", "Greater"}}}}},
                   {{"to", "B"}, {"conditions", {{{"parameter", "go"}}}}}}}},
                {{"name", "B"}, {"clip", "anim/clips/DoesNotExist"}}}}};
    LoadContext ctx("bad.json");
    auto c = AnimatorController::FromJson(j, ctx);
    ASSERT_TRUE(c);
    EXPECT_FALSE(ctx.ok());
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "bad.json: /parameters[1]/type: expected \"Float\", \"Int\", \"Bool\" or "
                             "\"Trigger\", got \"Vector\""));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "bad.json: /states[0]/transitions[0]/to: no state \"Missing\" to go to"));
    EXPECT_TRUE(
        log.Contains(LogLevel::Error,
                     "bad.json: /states[0]/transitions[1]/conditions[0]: mode \"Greater\" does not fit the "
                     "type of \"go\""));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "bad.json: /defaultState: no state \"Nope\"; the first state is the default"));
    ASSERT_EQ(c->states.size(), 2u);
    EXPECT_EQ(c->states[0].transitions.size(), 1u);
    EXPECT_TRUE(c->states[1].motion.empty());
    EXPECT_EQ(c->defaultState, 0);
}

TEST(AnimatorControllerData, StringToHashIsCrc32) {
    EXPECT_EQ(Animator::StringToHash(""), 0);
    EXPECT_EQ(uint32_t(Animator::StringToHash("123456789")), 0xCBF43926u); // the CRC-32 check value
    EXPECT_NE(Animator::StringToHash("Idle"), Animator::StringToHash("idle"));
}

TEST(AnimatorControllerData, UnregisteredBehaviourIsAnErrorOnceAndTheStateStillPlays) {
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = 0.1f}};
    Scene scene("Hookless");
    LogCapture log;
    Json j = {
        {"states", {{{"name", "S"}, {"clip", HoldClip(4)}, {"behaviours", {{{"type", "NoSuchHook"}}}}}}}};
    LoadContext ctx("hookless");
    auto c = AnimatorController::FromJson(j, ctx);
    std::vector<Transform*> bones;
    for (int i = 0; i < 3; ++i) {
        GameObject* go = scene.CreateGameObject("Body");
        bones.push_back(scene.CreateGameObject("Bone", go->transform())->transform());
        go->AddComponent<Animator>()->controller = c;
    }
    engine.Step();
    EXPECT_EQ(
        log.Count("animator controller: /S/NoSuchHook: no state behaviour is registered as \"NoSuchHook\""),
        1);
    EXPECT_EQ(log.lines().size(), 1u);
    for (auto* b : bones)
        EXPECT_EQ(b->localPosition().x, 4);
}

} // namespace
