/*
 * Plays the authored animation controllers and clips through a headless engine at 60 simulated
 * frames per second and checks what a game would rely on. The fixture puts an Animator and a
 * message recorder on one small rig; its tests set parameters, start cross-fades, step the engine,
 * then read back the current state or the recorded messages. Two further tests need no fixture:
 * one samples clips directly, the other plays two more controllers. Log output is captured
 * throughout, so ContentProblems belongs at the end of a test, after the loading and stepping it
 * judges.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

using namespace stampede::engine;
namespace fs = std::filesystem;

namespace {

using Type = AnimatorControllerParameterType;

// Errors other than the game's own behaviours, which engine-only programs may not have registered.
int ContentProblems(const LogCapture& log) {
    int n = 0;
    // Each offending line becomes its own test failure carrying its text, so the caller's
    // comparison with 0 only adds the total. Any level other than Info counts, not just errors.
    for (auto& l : log.lines())
        if (l.level != LogLevel::Info && l.text.find("RandomizedIdle") == std::string::npos) {
            ADD_FAILURE() << l.text;
            ++n;
        }
    return n;
}

// The segmented rig of content/anim/README.md.
GameObject* BuildRig(Scene& scene, const char* name = "Body") {
    GameObject* body = scene.CreateGameObject(name);
    // Offsets are local to the parent, so heights add up along the chain: Head sits at 0.95 + 0.10
    // + 0.55 = 1.60 above the body. Clip tracks address bones by path, so renaming or re-parenting
    // one here breaks the binding.
    auto add = [&](const char* n, Transform* parent, Vector3 p) {
        Transform* t = scene.CreateGameObject(n, parent)->transform();
        t->SetLocalPosition(p);
        return t;
    };
    Transform* hips = add("Hips", body->transform(), {0, 0.95f, 0});
    Transform* spine = add("Spine", hips, {0, 0.10f, 0});
    add("Head", spine, {0, 0.55f, 0});
    add("ArmL", spine, {-0.24f, 0.48f, 0});
    add("ArmR", spine, {0.24f, 0.48f, 0});
    add("LegL", hips, {-0.11f, -0.02f, 0});
    add("LegR", hips, {0.11f, -0.02f, 0});
    return body;
}

// Keeps messages in arrival order, duplicates included. Nothing clears the list, so counts
// accumulate over a whole test.
struct Recorder : Component {
    std::vector<std::string> calls;
    bool OnMessage(std::string_view m) override {
        calls.emplace_back(m);
        return true;
    }
    int Count(std::string_view m) const { return int(std::count(calls.begin(), calls.end(), m)); }
};

class RunnerContent : public ::testing::Test {
protected:
    void SetUp() override {
        body = BuildRig(scene);
        recorder = body->AddComponent<Recorder>();
        // Loaded the way templates load it.
        const ComponentType* type = ComponentTypes::Find("Animator");
        // A fatal failure in SetUp makes gtest skip the test body, which is why the tests use
        // animator and its controller without checking them again.
        ASSERT_TRUE(type);
        auto c = type->create();
        LoadContext ctx("runner template");
        type->load(*c, Json{{"controller", "asset:anim/Runner"}}, ctx);
        ASSERT_TRUE(ctx.ok());
        // The component is fully loaded before it joins the body. Ownership moves with c; animator
        // is just a plain pointer to what the body now holds.
        animator = static_cast<Animator*>(body->AddComponent(std::move(c), typeid(Animator)));
        ASSERT_TRUE(animator->controller);
    }
    // Looks at the current state only. While a transition is running its target is reported by
    // GetNextAnimatorStateInfo instead.
    bool In(const char* state) { return animator->GetCurrentAnimatorStateInfo().IsName(state); }
    // The game resets the three triggers before every command.
    void ResetTriggers() {
        for (const char* t : {"climb", "land", "jump"})
            animator->ResetTrigger(t);
    }

    // Members are built in this order and destroyed in reverse: the log is there before the engine
    // and scene start and outlives both.
    LogCapture log;
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = 1.0f / 60.0f}};
    Scene scene{"Content"};
    GameObject* body = nullptr;
    Recorder* recorder = nullptr;
    Animator* animator = nullptr;
};

TEST_F(RunnerContent, HasTheNamesTheGameDrives) {
    const AnimatorController& c = *animator->controller;
    struct P {
        const char* name;
        Type type;
    };
    for (P p : {P{"climb", Type::Trigger}, P{"jump", Type::Trigger}, P{"land", Type::Trigger},
                P{"jumpBlend", Type::Float}, P{"isIdle", Type::Bool}, P{"climbDirection", Type::Int},
                P{"fallBlend", Type::Float}, P{"idleRandomIndex", Type::Int}}) {
        const int i = c.FindParameter(Animator::StringToHash(p.name));
        // Fatal, because i is used as an index on the next line; a missing name gives a negative
        // result.
        ASSERT_GE(i, 0) << p.name;
        EXPECT_EQ(c.parameters[size_t(i)].type, p.type) << p.name;
    }
    for (const char* s : {"running", "SweepFall", "Idle", "IdleWave", "IdleCheer", "Default", "Lava", "Fall",
                          "Explode", "Die1", "MinigameIdle", "PunchRight", "PunchLeft", "FinalUppercut",
                          "GetHitFront", "GetHitSide", "FightDeath", "WallSmash"})
        EXPECT_GE(c.FindState(Animator::StringToHash(s)), 0) << s;
    const AnimatorState& idle = c.states[size_t(c.FindState(Animator::StringToHash("Idle")))];
    // The size has to be settled before behaviours[0] is read. The behaviour is identified by a
    // type string, so this works even where that type is not registered.
    ASSERT_EQ(idle.behaviours.size(), 1u);
    EXPECT_EQ(idle.behaviours[0].type, "RandomizedIdle");
    engine.Step(); // every bone of the rig is found
    EXPECT_EQ(ContentProblems(log), 0);
}

TEST_F(RunnerContent, MovementCommandsWalkThroughTheStates) {
    engine.Step();
    EXPECT_TRUE(In("Idle"));
    ResetTriggers();
    animator->CrossFadeInFixedTime("running", 0.1f);
    // Ten frames are about 0.167 s, enough for the 0.1 s fade to finish and make the target
    // current.
    engine.StepFrames(10);
    EXPECT_TRUE(In("running"));

    ResetTriggers();
    animator->SetFloat("jumpBlend", 2.0f / 3.0f);
    animator->SetTrigger("jump");
    engine.Step();
    // One step only begins the transition, so Jump is looked for as the next state. Falling must
    // then follow with no further command, within 60 frames or one second.
    EXPECT_TRUE(animator->GetNextAnimatorStateInfo().IsName("Jump"));
    EXPECT_TRUE(engine.StepUntil([&] { return In("Falling"); }, 60));
    animator->SetFloat("fallBlend", 1); // diving

    ResetTriggers();
    animator->SetTrigger("land");
    EXPECT_TRUE(engine.StepUntil([&] { return In("Land"); }, 10));
    // No trigger is set here: Land has to lead back to running by itself.
    EXPECT_TRUE(engine.StepUntil([&] { return In("running"); }, 60));

    ResetTriggers();
    // Set before the trigger, so the direction is already in place when the next step evaluates
    // the climb.
    animator->SetInteger("climbDirection", -1);
    animator->SetTrigger("climb");
    EXPECT_TRUE(engine.StepUntil([&] { return In("Climb"); }, 10));
    ResetTriggers();
    animator->SetTrigger("jump");
    EXPECT_TRUE(engine.StepUntil([&] { return In("Jump"); }, 10));

    ResetTriggers();
    animator->CrossFadeInFixedTime("Lava", 0.1f);
    // Two seconds is far longer than the fade, so this also shows that Lava does not leave on its
    // own.
    engine.StepFrames(120);
    EXPECT_TRUE(In("Lava"));
    EXPECT_EQ(ContentProblems(log), 0);
}

TEST_F(RunnerContent, IdleFlagSendsIdlersRunning) {
    // Raised before the fade so that the idle state can hold for the 30 frames (0.5 s); clearing
    // it below is what sends the animator to running.
    animator->SetBool("isIdle", true);
    animator->CrossFadeInFixedTime("IdleWave", 0.08f);
    engine.StepFrames(30);
    EXPECT_TRUE(In("IdleWave"));
    animator->SetBool("isIdle", false);
    EXPECT_TRUE(engine.StepUntil([&] { return In("running"); }, 20));
}

TEST_F(RunnerContent, PunchesRaiseTheFightEventsOnceAndReturnToTheGuard) {
    animator->CrossFadeInFixedTime("MinigameIdle", 0.08f);
    engine.StepFrames(10);
    animator->CrossFadeInFixedTime("PunchRight", 0.08f);
    // Six frames are 0.1 s, just past the 0.08 s fade, and early enough that the punch is still
    // playing.
    engine.StepFrames(6);
    EXPECT_TRUE(In("PunchRight"));
    EXPECT_TRUE(engine.StepUntil([&] { return In("MinigameIdle"); }, 120));
    // Comparing the whole list checks order, absence of repeats, and that the guard state sent
    // nothing of its own.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"OnPunchHit", "OnPunchAnimEnd"}));
    animator->CrossFadeInFixedTime("FinalUppercut", 0.08f);
    engine.StepFrames(120);
    EXPECT_EQ(recorder->Count("TimeScaleToSlow"), 1);
    // Two in total: one from PunchRight above and one from the uppercut.
    EXPECT_EQ(recorder->Count("OnPunchHit"), 2);
    EXPECT_EQ(recorder->Count("OnPunchAnimEnd"), 2);
    EXPECT_TRUE(In("MinigameIdle"));
}

// Every clip keeps the body in a sane place, and loops meet themselves at the seam.
TEST(AnimationContent, ClipsAreWellFormed) {
    LogCapture log;
    int clips = 0;
    for (auto& entry : fs::directory_iterator(ContentPaths::Root() + "/anim/clips")) {
        if (entry.path().extension() != ".json") continue;
        // The asset name is the path without its extension, so a file walk.json loads as
        // anim/clips/walk.
        const std::string name = "anim/clips/" + entry.path().stem().string();
        auto clip = LoadAsset<AnimationClip>(name);
        ASSERT_TRUE(clip) << name;
        ++clips;
        EXPECT_GT(clip->length, 0) << name;
        for (auto& track : clip->tracks) {
            // Takes 21 evenly spaced samples including both ends; a 2 s clip is read at 0, 0.1,
            // 0.2 and so on up to 2.
            for (int i = 0; i <= 20; ++i) {
                const float t = clip->length * float(i) / 20;
                const Quaternion q = track.SampleRotation(t);
                EXPECT_NEAR(glm::length(q), 1, 1e-4f) << name << " " << track.path;
                if (track.hasPosition()) {
                    const Vector3 p = track.SamplePosition(t);
                    EXPECT_TRUE(p.y > -1.0f && p.y < 2.0f) << name << " " << track.path << " y " << p.y;
                }
            }
            if (clip->loop) {
                // The late sample stops just short of the length, since a sampler that wraps there
                // would return the first pose and compare it with itself.
                EXPECT_LT(QuatAngle(track.SampleRotation(0), track.SampleRotation(clip->length - 1e-4f)),
                          1.0f)
                    << name << " " << track.path;
            }
        }
    }
    // Keeps the test from passing on an empty folder, where the loop would check nothing.
    EXPECT_GT(clips, 20);
    for (const char* c : {"anim/Runner", "anim/Boss", "anim/BossGodzilla", "anim/Trap"})
        EXPECT_TRUE(LoadAsset<AnimatorController>(c)) << c;
    EXPECT_EQ(ContentProblems(log), 0);
}

TEST(AnimationContent, BossAndTrapPlayOnTheirBones) {
    LogCapture log;
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = 1.0f / 60.0f}};
    Scene scene("Content");
    GameObject* boss = BuildRig(scene, "Boss");
    auto* a = boss->AddComponent<Animator>();
    a->controller = LoadAsset<AnimatorController>("anim/Boss");
    a->Play(Animator::StringToHash("ShowcaseIdle"));
    // The same engine keeps stepping the boss while the trap plays later, so the final log check
    // covers both.
    engine.StepFrames(5);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo().IsName("ShowcaseIdle"));

    GameObject* trap = scene.CreateGameObject("Hammer");
    Transform* arm = scene.CreateGameObject("Arm", trap->transform())->transform();
    auto* t = trap->AddComponent<Animator>();
    t->controller = LoadAsset<AnimatorController>("anim/Trap");
    t->Play("TrapEnter");
    engine.StepFrames(60);
    // After one second the arm must have settled at 90 degrees about z.
    EXPECT_NEAR(EulerAngles(arm->localRotation()).z, 90, 0.5f);
    EXPECT_EQ(ContentProblems(log), 0);
}

} // namespace
