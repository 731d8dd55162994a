/*
 * Starts coroutines on a component and steps a headless engine to see in which frame each wait
 * ends. StartRoutine runs the body at once up to its first wait, and later steps resume it. The
 * helper routines report through pointers into the test's locals, which therefore have to outlive
 * the routine. The later tests cover the ways a routine ends early, by its handle or by the
 * deactivation or destruction of its object, and the reuse of memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/AllocationCounter.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/time/Time.h"

using namespace stampede::engine;

namespace {
// Has no behaviour of its own; routines are started on a component, and this is that component.
struct Host : Component {};

class Routines : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = 0.01f}};
    Scene scene{"R"};
    // Must stay last: members are initialised in declaration order, and this one uses the scene.
    Host* host = scene.CreateGameObject("Host")->AddComponent<Host>();
};

// Records the frame number at each resume, then -1 once the third wait has ended.
Routine Frames(std::vector<int>* out) {
    for (int i = 0; i < 3; ++i) {
        out->push_back(Time::frameCount);
        co_await NextFrame{};
    }
    out->push_back(-1);
}

// The tests set the target to -1 beforehand, so -1 afterwards means that the wait has not ended.
Routine Seconds(float s, double* firedAt) {
    co_await WaitForSeconds(s);
    *firedAt = Time::time;
}

Routine Realtime(float s, double* firedAt) {
    co_await WaitForSecondsRealtime(s);
    *firedAt = Time::realtimeSinceStartup;
}

Routine Child(std::vector<std::string>* log) {
    log->push_back("child start");
    co_await NextFrame{};
    log->push_back("child end");
}

Routine Parent(std::vector<std::string>* log) {
    log->push_back("parent start");
    // Awaiting the child runs it at once up to its own first wait, so both start lines appear
    // before any frame.
    co_await Child(log);
    log->push_back("parent end");
}
} // namespace

TEST_F(Routines, StartRunsToFirstWaitThenOncePerFrame) {
    std::vector<int> frames;
    host->StartRoutine(Frames(&frames));
    ASSERT_EQ(frames.size(), 1u); // ran synchronously up to its first wait
    EXPECT_EQ(frames[0], 0);
    engine.StepFrames(3);
    // 0 comes from the synchronous start, 1 and 2 from the first two steps, and the third step
    // ends the loop and adds -1.
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, -1}));
}

TEST_F(Routines, ScaledSecondsStretchWithTimeScaleAndRealtimeDoesNot) {
    Time::timeScale = 0.2f;
    double scaledAt = -1, realAt = -1;
    host->StartRoutine(Seconds(0.1f, &scaledAt));
    host->StartRoutine(Realtime(0.1f, &realAt));
    engine.StepFrames(11); // 0.11 s real, 0.022 s scaled
    EXPECT_GE(realAt, 0.1);
    // The wait may end at most one frame of 0.01 s late.
    EXPECT_LT(realAt, 0.12);
    EXPECT_EQ(scaledAt, -1);
    engine.StepFrames(45); // 0.112 s scaled
    EXPECT_GE(scaledAt, 0.1);
}

TEST_F(Routines, ZeroSecondsStillWaitsForALaterFrame) {
    double at = -1;
    host->StartRoutine(Seconds(0, &at));
    // Even a wait of zero seconds suspends, so nothing has fired when StartRoutine returns.
    EXPECT_EQ(at, -1);
    engine.Step();
    EXPECT_GE(at, 0);
}

TEST_F(Routines, FixedUpdateAndEndOfFrameAndUntil) {
    std::vector<std::string> log;
    bool flag = false;
    // The captures live in the lambda object and not in the coroutine, so the lambda needs a name
    // that outlives its routine; a temporary would leave dangling references after the first wait.
    auto fixed = [&]() -> Routine {
        co_await WaitForFixedUpdate{};
        log.push_back(Time::inFixedTimeStep ? "fixed" : "not fixed");
    };
    auto end = [&]() -> Routine {
        co_await WaitForEndOfFrame{};
        log.push_back("end of frame " + std::to_string(Time::frameCount));
    };
    auto until = [&]() -> Routine {
        // A local of the coroutine is kept across the suspension, so the predicate stays alive
        // while it is being polled.
        auto pred = [&] { return flag; };
        co_await WaitUntil(pred);
        log.push_back("until");
    };
    host->StartRoutine(fixed());
    host->StartRoutine(end());
    host->StartRoutine(until());
    engine.StepFrames(2); // 0.02 s: one physics step
    // The first frame brings only 0.01 s, half a physics step, so its end comes before the first
    // fixed step, which runs in the second frame.
    EXPECT_EQ(log, (std::vector<std::string>{"end of frame 1", "fixed"}));
    flag = true;
    engine.Step();
    EXPECT_EQ(log.back(), "until");
}

TEST_F(Routines, NestedRoutineResumesItsParent) {
    std::vector<std::string> log;
    host->StartRoutine(Parent(&log));
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start"}));
    engine.Step();
    // The parent goes on in the same step in which the child ends; nesting costs no extra frame.
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start", "child end", "parent end"}));
}

TEST_F(Routines, StopByHandleAndStaleHandles) {
    double at = -1;
    RoutineHandle h = host->StartRoutine(Seconds(0.05f, &at));
    EXPECT_TRUE(RoutineScheduler::IsRunning(h));
    host->StopRoutine(h);
    EXPECT_FALSE(RoutineScheduler::IsRunning(h));
    // Ten frames are 0.1 s, twice the wait, so a routine that was still running would have fired.
    engine.StepFrames(10);
    EXPECT_EQ(at, -1);
    host->StopRoutine(h); // stopping again is harmless
    // A handle is not cleared when its routine ends by itself; stopping it then is harmless too.
    RoutineHandle done = host->StartRoutine(Seconds(0, &at));
    engine.StepFrames(2);
    EXPECT_TRUE(done.valid());
    host->StopRoutine(done);
}

TEST_F(Routines, DieWithDeactivationAndDestruction) {
    std::vector<int> a, b;
    host->StartRoutine(Frames(&a));
    host->gameObject()->SetActive(false);
    engine.StepFrames(3);
    // The single entry dates from the synchronous start, before the deactivation.
    EXPECT_EQ(a.size(), 1u);
    host->gameObject()->SetActive(true); // routines do not come back
    engine.StepFrames(3);
    EXPECT_EQ(a.size(), 1u);

    host->StartRoutine(Frames(&b));
    Destroy(host->gameObject());
    engine.StepFrames(3);
    EXPECT_EQ(b.size(), 2u); // alive until the end of the frame it was destroyed in
    // The scheduler holds no routine any more, including the one stopped by deactivation.
    EXPECT_EQ(RoutineScheduler::Count(), 0u);
}

TEST_F(Routines, InactiveComponentCannotStartRoutines) {
    host->SetEnabled(false);
    std::vector<int> a;
    // The handle is invalid and none of the body runs, not even the part before the first wait.
    EXPECT_FALSE(host->StartRoutine(Frames(&a)).valid());
    EXPECT_TRUE(a.empty());
}

TEST_F(Routines, RoutineThatDeactivatesItsOwnObjectStopsCleanly) {
    int after = 0;
    auto self = [&]() -> Routine {
        co_await NextFrame{};
        host->gameObject()->SetActive(false);
        ++after; // the frame ends this pass; it is never resumed again
        co_await NextFrame{};
        ++after;
    };
    host->StartRoutine(self());
    engine.StepFrames(4);
    // Deactivation does not cut the body off in mid-run, so the first increment still happens; the
    // second lies behind a wait that is never resumed.
    EXPECT_EQ(after, 1);
}

TEST_F(Routines, ARoutineStartedAfterOthersEndedReusesTheirMemory) {
    if (!AllocationCounter::Available()) GTEST_SKIP() << "allocation counting needs the plain allocator";
    std::vector<std::string> log;
    // Twelve lines are logged in all, so the vector never grows and cannot add to the allocations
    // counted below.
    log.reserve(64);
    // Two rounds of a nested pair warm the frame lists and the task store.
    for (int round = 0; round < 2; ++round) {
        host->StartRoutine(Parent(&log));
        engine.StepFrames(3);
    }
    // Each round logs four lines, so two rounds give eight; this shows that the warm-up routines
    // ran to their end.
    ASSERT_EQ(log.size(), 8u);
    const uint64_t before = AllocationCounter::Count();
    host->StartRoutine(Parent(&log));
    engine.StepFrames(3);
    EXPECT_EQ(AllocationCounter::Count() - before, 0u) << "a routine in play allocated";
    EXPECT_EQ(log.size(), 12u);
    EXPECT_EQ(log.back(), "parent end");
}
