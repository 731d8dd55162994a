/*
 * Plays scripted or simulated touches through the static Input calls and checks what Input reports
 * after each engine step. A touch is queued first and shows only once a step has run, so the tests
 * alternate between queueing, stepping and reading. The finger flags and the touch phase are two
 * views of the same state and are checked side by side. Down and up each last a single frame, so
 * the number of frames stepped decides what a test sees.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/input/TouchScript.h"

#include <nlohmann/json.hpp>

using namespace stampede::engine;

namespace {
// 60 frames a second: frame k polls at t = k / 60 (the first at 1/60).
class Fingers : public ::testing::Test {
protected:
    // The fixed simulated frame time makes script times fall on known frames, whatever the speed
    // of the machine.
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = 1.0f / 60.0f}};
    InputSystem input;

    // Null for no finger and also for more than one, so a stray second touch fails the ASSERT_NE
    // as well. The tests ask again after every step instead of keeping the pointer.
    const Finger* Only() {
        return Input::fingers().size() == 1 ? &Input::fingers()[0] : nullptr;
    }
};
} // namespace

TEST_F(Fingers, AFingerIsDownOneFrameHeldWhileOnTheScreenAndUpOneFrame) {
    Input::Play(TouchScript().Down(0.0, 0, {100, 200}).Move(0.05, 0, {130, 210}).Up(0.1, 0, {140, 220}));
    engine.Step();
    const Finger* f = Only();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->down);
    EXPECT_TRUE(f->held);
    EXPECT_FALSE(f->up);
    EXPECT_EQ(f->screenPosition, Vector2(100, 200));
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);

    engine.Step();
    f = Only();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->down);
    EXPECT_TRUE(f->held);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);

    // The count has to stop on the frame that takes the move: deltaPosition covers one frame, here
    // (130, 210) - (100, 200) = (30, 10), while startScreenPosition keeps the touch-down point.
    engine.StepFrames(2); // t = 4/60 > 0.05: the move
    f = Only();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->screenPosition, Vector2(130, 210));
    EXPECT_EQ(f->startScreenPosition, Vector2(100, 200));
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(30, 10));

    engine.StepFrames(3); // t = 6/60 = 0.1: lifted
    f = Only();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->up);
    EXPECT_FALSE(f->held);
    EXPECT_EQ(f->screenPosition, Vector2(140, 220));
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);

    // A lifted finger stays listed for the frame of its up and is gone in the next one.
    engine.Step();
    EXPECT_TRUE(Input::fingers().empty());
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(Fingers, ATapShorterThanAFrameStillShowsItsDownAndItsUp) {
    // Down and up share time 0, so both are due in the first frame. The up has to wait for the
    // second, or code that looks once a frame would miss one of them.
    Input::Play(TouchScript().Tap(0.0, 0, {10, 10}, 0.0));
    engine.Step();
    ASSERT_NE(Only(), nullptr);
    EXPECT_TRUE(Only()->down);
    EXPECT_FALSE(Only()->up);
    engine.Step();
    ASSERT_NE(Only(), nullptr);
    EXPECT_TRUE(Only()->up);
    engine.Step();
    EXPECT_TRUE(Input::fingers().empty());
}

TEST_F(Fingers, SeveralFingersAreListedInTouchDownOrder) {
    Input::SimulateDown(3, {50, 50});
    engine.Step();
    Input::SimulateDown(1, {60, 60});
    engine.Step();
    // GetTouch takes a place in the list, GetFinger takes the finger's own index. Finger 3 touched
    // first and so holds place 0, although its index is higher.
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::fingers()[0].index, 3);
    EXPECT_EQ(Input::fingers()[1].index, 1);
    EXPECT_TRUE(Input::fingers()[1].down);
    EXPECT_FALSE(Input::fingers()[0].down);

    Input::SimulateUp(3, {55, 55});
    Input::SimulateMove(1, {70, 70});
    engine.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Moved);
    engine.Step();
    // With finger 3 gone, finger 1 moves up from place 1 to place 0.
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetFinger(1)->screenPosition, Vector2(70, 70));
    EXPECT_EQ(Input::GetFinger(3), nullptr);

    // A lift of a finger that never touched down changes nothing; a cancel lifts without a tap.
    Input::SimulateUp(7, {0, 0});
    Input::SimulateCancel(1);
    engine.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    // A cancel also sets up, so code that waits for up still sees the finger leave; canceled and
    // the phase tell it from a normal lift.
    EXPECT_TRUE(Input::fingers()[0].up);
    EXPECT_TRUE(Input::fingers()[0].canceled);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
}

TEST_F(Fingers, ScriptsReadFromJsonPlayLikeBuiltOnes) {
    const auto j = nlohmann::json::parse(R"([
        {"t": 0.0, "finger": 0, "event": "down", "position": [300, 400]},
        {"t": 0.5, "finger": 0, "event": "move", "position": [500, 400]},
        {"t": 1.0, "finger": 0, "event": "up", "position": [500, 400]}])");
    TouchScript s = j.get<TouchScript>();
    ASSERT_EQ(s.events().size(), 3u);
    EXPECT_DOUBLE_EQ(s.duration(), 1.0);
    Input::Play(s);
    EXPECT_TRUE(Input::scriptPlaying());
    engine.StepFrames(31); // t = 31/60 > 0.5
    ASSERT_NE(Only(), nullptr);
    EXPECT_EQ(Only()->screenPosition, Vector2(500, 400));
    engine.StepFrames(31); // the lift at t = 1, then a frame without the finger
    EXPECT_FALSE(Input::scriptPlaying());
    EXPECT_TRUE(Input::fingers().empty());

    // A bad entry makes the whole read throw instead of being dropped; any type derived from
    // std::exception will do.
    EXPECT_THROW((void)nlohmann::json::parse(R"([{"t": 0, "event": "swipe"}])").get<TouchScript>(), std::exception);
}

TEST_F(Fingers, ADragMovesEvenlyAndEndsWhereItWasAimed) {
    Input::Play(TouchScript().Drag(0.0, 0.5, 0, {0, 100}, {500, 100}, 5));
    // Starts below the first x of 0 so that the first comparison holds. Equal values are allowed
    // because the finger can rest for some frames between two moves.
    float lastX = -1;
    // Half a second is about 30 frames; 40 leave room for the lift and for the finger to vanish.
    for (int i = 0; i < 40; ++i) {
        engine.Step();
        for (const Finger& f : Input::fingers()) {
            EXPECT_GE(f.screenPosition.x, lastX);
            lastX = f.screenPosition.x;
        }
    }
    EXPECT_EQ(lastX, 500.0f);
    EXPECT_TRUE(Input::fingers().empty());
}
