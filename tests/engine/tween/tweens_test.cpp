/*
 * Checks tween playback from the outside: a test starts tweens, steps a headless engine by
 * simulated frames and compares the driven value, the handle's state and the count of callbacks.
 * Most tweens come from the fixture's helper, which writes to one shared value and counts writes
 * and completions, so the start value must be in place before the tween begins to move.
 * Parameterised suites cover the update clocks and the easing curves. Rotation, colour and body
 * tweens drive their own objects, and the last test runs with no engine to step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/math/AnimationCurve.h"
#include "engine/time/Time.h"
#include "engine/tween/Tweens.h"

using namespace stampede::engine;

namespace {

// Ten frames make one second of real time, so a one-second tween at normal speed is exactly half
// done after five.
constexpr float kFrame = 0.1f;

// GoogleTest builds a new fixture for each test, so the value and both counters start from zero
// again.
class Tweens_ : public ::testing::Test {
protected:
    // Declared before the scene, so it exists when the scene is built and is destroyed after it.
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = kFrame}};
    Scene scene{"Tweens"};
    float value = 0;
    int sets = 0;
    int completes = 0;

    // The lambdas capture the fixture, so these tweens must not run after it is gone. Linear
    // easing makes the value start + (end - start) * time / duration, which keeps expected numbers
    // easy to work out. Setters chained on the result replace what is set here.
    Tween Linear(float end, float duration) {
        return Tweens::To([this] { return value; },
                          [this](float v) {
                              value = v;
                              ++sets;
                          },
                          end, duration)
            .SetEase(Ease::Linear)
            .OnComplete([this] { ++completes; });
    }
};

// ---- update modes under slow motion ----

struct ModeCase {
    const char* name;
    UpdateType update;
    float fixedStep;
    int frames;
    // Also tells whether the tween should be over: the end value is 1, so anything below 1 means
    // still running.
    float expected;
};

class TweenUpdateModes : public Tweens_, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(TweenUpdateModes, AdvanceByTheirOwnClockAtTimeScaleFifth) {
    const ModeCase& c = GetParam();
    Time::timeScale = 0.2f;
    Time::fixedDeltaTime = c.fixedStep;
    Tween t = Linear(1, 1).SetUpdate(c.update);
    // At scale 0.2 a 0.1 s frame holds 0.02 s of scaled time, so five frames give 0.1 s to the
    // scaled modes and 0.5 s to the real-time one.
    engine.StepFrames(c.frames);
    EXPECT_NEAR(value, c.expected, 1e-4f);
    EXPECT_EQ(t.IsActive(), c.expected < 1);
    EXPECT_EQ(completes, c.expected < 1 ? 0 : 1);
}

// The name of a case becomes part of the test name, so it must be unique and free of spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Modes, TweenUpdateModes,
    ::testing::Values(
        // 5 frames of 0.1 s real time: 0.1 s of scaled time.
        ModeCase{"Normal", UpdateType::Normal, 0.02f, 5, 0.1f},
        // Real time ignores the scale: 0.5 s of 1 s.
        ModeCase{"Realtime", UpdateType::Realtime, 0.02f, 5, 0.5f},
        ModeCase{"RealtimeDone", UpdateType::Realtime, 0.02f, 10, 1.0f},
        // One 0.02 s physics step per frame at scale 0.2: 5 steps.
        ModeCase{"Fixed", UpdateType::Fixed, 0.02f, 5, 0.1f},
        // Slow motion shrinks the step to 0.004 s: five steps per frame, the same scaled time.
        ModeCase{"FixedSlowStep", UpdateType::Fixed, 0.004f, 5, 0.1f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tweens_, FixedStepTweenMovesOnlyInPhysicsSteps) {
    // 0.01 s frames at scale 0.2 hold 0.002 s each: a 0.02 s step comes every tenth frame.
    engine.SetSimulatedFrameTime(0.01f);
    Time::timeScale = 0.2f;
    float perFrame = 0;
    Tween fixed = Linear(1, 1).SetUpdate(UpdateType::Fixed);
    // Runs on the normal clock beside the fixed one, to show that scaled time does pass while the
    // fixed tween stands still.
    Tweens::To([&] { return perFrame; }, [&](float v) { perFrame = v; }, 1, 1).SetEase(Ease::Linear);
    // Nine frames add up to 0.018 s, just short of the first 0.02 s step.
    engine.StepFrames(9);
    // Compared exactly, because without a physics step nothing has been written yet.
    EXPECT_EQ(value, 0.0f);
    EXPECT_NEAR(perFrame, 0.018f, 1e-5f);
    engine.Step();
    EXPECT_NEAR(value, 0.02f, 1e-5f);
    EXPECT_TRUE(fixed.IsPlaying());
}

TEST_F(Tweens_, SetUpdateIndependentMeansRealTime) {
    // Scale 0 stops scaled time altogether, so any movement here must come from real time: three
    // frames give 0.3.
    Time::timeScale = 0;
    Linear(1, 1).SetUpdate(true);
    engine.StepFrames(3);
    EXPECT_NEAR(value, 0.3f, 1e-5f);
}

// ---- easing ----

struct EaseCase {
    Ease ease;
    // Share of the way covered at half the duration. InQuad gives 0.5 * 0.5 = 0.25, OutCubic 1 -
    // 0.125 = 0.875 and InSine 1 - cos(45 degrees) = 0.29289.
    float atHalf;
};

class TweenEases : public Tweens_, public ::testing::WithParamInterface<EaseCase> {};

// The later SetEase replaces the linear one from the helper. Whatever the shape, these eases must
// land on the end value after the second five frames and end the tween.
TEST_P(TweenEases, ValueAtHalfTime) {
    Tween t = Linear(10, 1).SetEase(GetParam().ease);
    engine.StepFrames(5);
    EXPECT_NEAR(value, 10 * GetParam().atHalf, 1e-3f);
    engine.StepFrames(5);
    EXPECT_NEAR(value, 10, 1e-4f);
    EXPECT_FALSE(t.IsActive());
}

INSTANTIATE_TEST_SUITE_P(Known, TweenEases,
                         ::testing::Values(EaseCase{Ease::Linear, 0.5f}, EaseCase{Ease::InQuad, 0.25f},
                                           EaseCase{Ease::OutQuad, 0.75f}, EaseCase{Ease::InCubic, 0.125f},
                                           EaseCase{Ease::OutCubic, 0.875f}, EaseCase{Ease::InOutQuad, 0.5f},
                                           EaseCase{Ease::InSine, 0.29289f},
                                           EaseCase{Ease::OutBounce, 0.765625f}),
                         [](const auto& info) { return std::string(EaseName(info.param.ease)); });

TEST_F(Tweens_, DefaultEaseIsOutQuad) {
    Tweens::To([this] { return value; }, [this](float v) { value = v; }, 1, 1);
    engine.StepFrames(5);
    EXPECT_NEAR(value, 0.75f, 1e-4f);
}

TEST_F(Tweens_, CurveShapesProgressAndMayEndAwayFromTheEndValue) {
    // A bump: out to the end value at half time and back to the start.
    AnimationCurve bump({{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}});
    // The curve's output is the share of the way from 2 to 4: 1 at half time gives 4, and 0 at the
    // end gives 2 again. Completion depends on time and not on the value reached, so it still
    // counts once.
    value = 2;
    Linear(4, 1).SetEase(bump);
    engine.StepFrames(5);
    EXPECT_NEAR(value, 4, 1e-4f);
    engine.StepFrames(5);
    EXPECT_NEAR(value, 2, 1e-4f);
    EXPECT_EQ(completes, 1);
}

TEST_F(Tweens_, CurveIsReadOverItsWholeKeyRange) {
    // Keys over 0..2: half the tween's time reads the curve at 1.
    auto curve = std::make_shared<const AnimationCurve>(AnimationCurve::Linear(0, 0, 2, 1));
    // Takes the curve by shared pointer. Reading it at the raw time 0.5 would give 0.25; stretched
    // over the key range it is read at 1 and gives 0.5.
    Linear(1, 1).SetEase(curve);
    engine.StepFrames(5);
    EXPECT_NEAR(value, 0.5f, 1e-4f);
}

// ---- delay, kill, completion ----

TEST_F(Tweens_, KillDuringTheDelayNeverTouchesTheValue) {
    // Counts getter calls, because the start value must not even be read until the delay is over.
    int reads = 0;
    Tween t = Tweens::To(
                  [&] {
                      ++reads;
                      return value;
                  },
                  [this](float v) { value = v, ++sets; }, 5, 1)
                  .SetDelay(1)
                  .OnComplete([this] { ++completes; });
    engine.StepFrames(5);
    // Half of the delay has passed: a waiting tween is active but not yet playing.
    EXPECT_TRUE(t.IsActive());
    EXPECT_FALSE(t.IsPlaying());
    t.Kill();
    // Two more seconds would cover the rest of the delay and the whole duration if the tween were
    // still alive.
    engine.StepFrames(20);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(sets, 0);
    EXPECT_EQ(completes, 0);
}

TEST_F(Tweens_, KillWithCompleteDuringTheDelayJumpsToTheEnd) {
    value = 1;
    Tween t = Linear(3, 1).SetDelay(2);
    engine.Step();
    // Completing skips what is left of the delay as well as the duration: the value goes straight
    // to 3 and the callback runs inside this call, before another frame.
    t.Kill(true);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(completes, 1);
    // A second kill on an ended handle must not complete it again.
    t.Kill(true);
    engine.StepFrames(30);
    EXPECT_EQ(completes, 1);
}

TEST_F(Tweens_, DelayCountsBeforeTheStartValueIsRead) {
    // The delay ends in the middle of the sixth frame, which shows that the rest of that frame
    // counts towards the tween.
    Linear(1, 1).SetDelay(0.55f);
    engine.StepFrames(5);
    EXPECT_EQ(sets, 0);
    value = 0.5f; // changed during the delay: the tween starts from here
    // After ten frames 1.0 - 0.55 = 0.45 s of the tween has run, so the value is 0.5 + 0.5 * 0.45
    // = 0.725. Dropping the partial frame would give 0.7.
    engine.StepFrames(5);
    EXPECT_NEAR(value, 0.5f + 0.5f * 0.45f, 1e-4f);
    // Delay and duration end at 1.55 s, within the sixteenth frame.
    engine.StepFrames(6);
    EXPECT_NEAR(value, 1, 1e-4f);
    EXPECT_EQ(completes, 1);
}

TEST_F(Tweens_, CompletionCallbackRunsOnceAndTheTweenIsInactiveInIt) {
    // Declared first so the callback can refer to the handle that is assigned later.
    Tween t;
    // Starts as true, so finding it false also proves that the callback ran.
    bool activeInside = true;
    // This callback takes the place of the helper's; if both ran, the count would be 2.
    t = Linear(1, 0.3f).OnComplete([&] {
        ++completes;
        activeInside = t.IsActive();
        t.Kill(true); // too late: already ended
    });
    engine.StepFrames(10);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(activeInside);
    EXPECT_EQ(value, 1);
}

TEST_F(Tweens_, TweenStartedFromCompletionChainsLikeABump) {
    // Scale up, then back down from the completion callback; the second becomes the running one.
    Tween running;
    // The handle is overwritten while the first tween is still in its completion callback, so
    // ending that tween must not disturb the new one.
    running = Linear(2, 0.3f).OnComplete([&] { running = Linear(1, 0.3f); });
    engine.StepFrames(3);
    EXPECT_NEAR(value, 2, 1e-4f);
    EXPECT_TRUE(running.IsActive());
    // The way back takes three frames of 0.1 s; the fourth is spare.
    engine.StepFrames(4);
    EXPECT_NEAR(value, 1, 1e-4f);
    EXPECT_FALSE(running.IsActive());
}

// A zero duration is valid and must not divide by zero: after one step the end value is set and
// completion has been reported.
TEST_F(Tweens_, ZeroDurationCompletesAtOnce) {
    Linear(7, 0);
    engine.Step();
    EXPECT_EQ(value, 7);
    EXPECT_EQ(completes, 1);
}

TEST_F(Tweens_, YoyoLoopsPlayBackwardsAndCompleteOnceAtTheEnd) {
    Linear(1, 1).SetLoops(2, LoopType::Yoyo);
    // One loop out and half of the loop back: 1 - 0.5 = 0.5. Finishing the first loop must not
    // report completion.
    engine.StepFrames(15);
    EXPECT_NEAR(value, 0.5f, 1e-4f);
    EXPECT_EQ(completes, 0);
    engine.StepFrames(5);
    // An even number of yoyo loops ends where the tween started.
    EXPECT_NEAR(value, 0, 1e-4f);
    EXPECT_EQ(completes, 1);
}

TEST_F(Tweens_, InfiniteLoopsRestartUntilKilled) {
    // A loop count of -1 never ends. Without a loop type each round starts again from the start
    // value, so 2.3 s leaves it at 0.3.
    Tween t = Linear(1, 1).SetLoops(-1);
    engine.StepFrames(23);
    EXPECT_NEAR(value, 0.3f, 1e-3f);
    EXPECT_TRUE(t.IsActive());
    // A plain kill ends the tween without running the completion callback.
    t.Kill();
    EXPECT_EQ(completes, 0);
}

// ---- targets and bookkeeping ----

TEST_F(Tweens_, DestroyedTargetKillsItsTweensWithoutCallbacks) {
    GameObject* go = scene.CreateGameObject("Bumped");
    // Drives the fixture's value and not the transform; the target only ties the tween's life to
    // the object.
    Tween bound = Linear(1, 1).SetTarget(go->transform());
    Tween moving = Tweens::DOScale(go->transform(), 2.0f, 1);
    engine.StepFrames(2);
    Destroy(go);
    engine.Step(); // destruction waits for the end of the frame
    // Taken after the destruction, so any later write shows up as a difference.
    const int setsBefore = sets;
    // The handle already answers inactive here, although KillAll below still counts both tweens.
    EXPECT_FALSE(bound.IsActive());
    // Completing them now would touch the destroyed target: they just end.
    EXPECT_EQ(Tweens::KillAll(true), 2);
    engine.StepFrames(5);
    EXPECT_FALSE(bound.IsActive());
    EXPECT_FALSE(moving.IsActive());
    EXPECT_EQ(sets, setsBefore);
    EXPECT_EQ(completes, 0);
}

TEST_F(Tweens_, KillByTargetAndKillAll) {
    GameObject* a = scene.CreateGameObject("A");
    GameObject* b = scene.CreateGameObject("B");
    Tweens::DOLocalMove(a->transform(), Vector3(1, 0, 0), 1);
    Tweens::DOScale(a->transform(), Vector3(2), 1);
    Tween other = Tweens::DOLocalMove(b->transform(), Vector3(0, 1, 0), 1);
    EXPECT_TRUE(Tweens::IsTweening(a->transform()));
    // Returns how many tweens it ended: both on A, and none on B.
    EXPECT_EQ(Tweens::Kill(a->transform()), 2);
    EXPECT_FALSE(Tweens::IsTweening(a->transform()));
    EXPECT_TRUE(other.IsActive());
    Linear(1, 1);
    // Ends the two that are left, the move of B and the linear one, and puts them at their end
    // values without a frame being stepped. Only the linear one has a callback, hence one
    // completion.
    EXPECT_EQ(Tweens::KillAll(true), 2);
    EXPECT_EQ(b->transform()->localPosition(), Vector3(0, 1, 0));
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(Tweens::TotalActiveTweens(), 0);
}

TEST_F(Tweens_, ClearedCacheNeverLetsAStaleHandleReachANewTween) {
    Tween old = Linear(1, 0.1f);
    // One frame covers the whole 0.1 s, and the ended tween moves to the cache.
    engine.Step();
    EXPECT_FALSE(old.IsActive());
    EXPECT_EQ(Tweens::TotalCachedTweens(), 1);
    Tweens::ClearCachedTweens();
    EXPECT_EQ(Tweens::TotalCachedTweens(), 0);
    value = 0;
    Tween fresh = Linear(1, 1);
    // The old handle outlives its cleared tween. Killing through it must do nothing, or the new
    // tween would stop short of 0.5.
    old.Kill();
    engine.StepFrames(5);
    EXPECT_TRUE(fresh.IsActive());
    EXPECT_NEAR(value, 0.5f, 1e-4f);
}

TEST_F(Tweens_, ColourAndAlpha) {
    Color c(1, 0, 0, 1);
    // The channels blend separately, alpha included: half way red falls to 0.5 while blue rises to
    // 0.5.
    Tweens::To([&] { return c; }, [&](Color v) { c = v; }, Color(0, 0, 1, 0), 1).SetEase(Ease::Linear);
    engine.StepFrames(5);
    EXPECT_TRUE(Color::Approximately(c, Color(0.5f, 0, 0.5f, 0.5f)));

    Color tint(0.2f, 0.4f, 0.6f, 0);
    // Only alpha is driven; red, green and blue must come through unchanged.
    Tweens::ToAlpha([&] { return tint; }, [&](Color v) { tint = v; }, 1, 1).SetEase(Ease::Linear);
    engine.StepFrames(10);
    EXPECT_TRUE(Color::Approximately(tint, Color(0.2f, 0.4f, 0.6f, 1)));
}

// ---- rotations ----

TEST_F(Tweens_, RotationModes) {
    Transform* t = scene.CreateGameObject("Turner")->transform();
    // Turns from a start rotation for some frames of a one-second linear tween and returns where
    // the body then looks. The kill leaves it part-way and stops the tween from fighting the next
    // call.
    auto yawAfter = [&](Vector3 start, Vector3 end, RotateMode mode, int frames) {
        t->SetRotation(Euler(start));
        Tweens::DORotate(t, end, 1, mode).SetEase(Ease::Linear);
        engine.StepFrames(frames);
        Tweens::Kill(t);
        return t->forward();
    };
    // Directions are compared because angles are ambiguous: yaws of 270 and -90 are the same
    // rotation.
    auto dirOfYaw = [](float deg) { return Euler(0, deg, 0) * Vector3(0, 0, 1); };
    // Shortest path: 0 -> 270 turns -90, so half way is -45.
    EXPECT_LT(glm::length(yawAfter({0, 0, 0}, {0, 270, 0}, RotateMode::Fast, 5) - dirOfYaw(-45)), 1e-4f);
    // Absolute angles: 0 -> 270 really turns 270, half way is 135.
    EXPECT_LT(glm::length(yawAfter({0, 0, 0}, {0, 270, 0}, RotateMode::FastBeyond360, 5) - dirOfYaw(135)),
              1e-4f);
    // A full turn to 360 passes 180 half way.
    EXPECT_LT(glm::length(yawAfter({0, 0, 0}, {0, 360, 0}, RotateMode::FastBeyond360, 5) - dirOfYaw(180)),
              1e-4f);
    // Added about the local axes: pitching a yawed body keeps pitching about its own right axis.
    t->SetRotation(Euler(0, 90, 0));
    // Yawed by 90 the body looks along world x; pitching 90 about its own right axis makes it look
    // straight down. The default ease is fine here, since the tween runs to its end.
    Tweens::DORotate(t, {90, 0, 0}, 1, RotateMode::LocalAxisAdd);
    engine.StepFrames(10);
    EXPECT_LT(glm::length(t->forward() - Vector3(0, -1, 0)), 1e-4f);
    // Added about the world axes: the same angles pitch about world right, along which the body now looks.
    t->SetRotation(Euler(0, 90, 0));
    Tweens::DORotate(t, {90, 0, 0}, 1, RotateMode::WorldAxisAdd);
    engine.StepFrames(10);
    EXPECT_LT(glm::length(t->forward() - Vector3(1, 0, 0)), 1e-4f);
    // The forward axis is the axis of rotation and stays put, so only the up vector shows that the
    // body has rolled.
    EXPECT_LT(glm::length(t->up() - Vector3(0, 0, 1)), 1e-4f);
}

// A stand-in for a rigid body: physics moves go through MovePosition / MoveRotation.
struct FakeBody {
    Vector3 pos{0};
    Quaternion rot{1, 0, 0, 0};
    // Counts position and rotation moves together.
    int moves = 0;
    Vector3 position() const { return pos; }
    Quaternion rotation() const { return rot; }
    void MovePosition(Vector3 p) {
        pos = p;
        ++moves;
    }
    void MoveRotation(Quaternion q) {
        rot = q;
        ++moves;
    }
};

TEST_F(Tweens_, BodyTweensMoveThroughPhysicsMovesEveryStep) {
    FakeBody body;
    // The tweens work on the body through its address, so it must outlive the steps below.
    Tweens::DOMove(&body, Vector3(0, 0, 10), 1).SetEase(Ease::Linear).SetUpdate(UpdateType::Fixed);
    Tweens::DORotate(&body, Vector3(0, 180, 0), 1, RotateMode::FastBeyond360)
        .SetEase(Ease::Linear)
        .SetUpdate(UpdateType::Fixed);
    engine.StepFrames(5); // 0.5 s: 25 steps of 0.02 s
    // Two tweens with one move each in 25 steps.
    EXPECT_EQ(body.moves, 50);
    EXPECT_NEAR(body.pos.z, 5, 1e-3f);
    // Half of 180 degrees is a yaw of 90, which turns forward from z to x.
    EXPECT_LT(glm::length(body.rot * Vector3(0, 0, 1) - Vector3(1, 0, 0)), 1e-3f);
}

TEST(TweensWithoutEngine, AnswerAnInactiveTweenAndSaySo) {
    // Must exist before the tween is requested to catch the error logged by that call.
    LogCapture log;
    float v = 0;
    // Chaining a setter on the inactive handle must be harmless too.
    Tween t = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1, 1).SetDelay(1);
    EXPECT_FALSE(t.IsActive());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Tweens: no engine is running; the tween is ignored"));
}

} // namespace
