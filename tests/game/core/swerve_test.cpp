// The swerve input: the first finger's sideways slide as a fraction of the screen width, shaped by a curve.
#include <gtest/gtest.h>

#include <map>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/input/Screen.h"
#include "engine/math/Random.h"
#include "game/core/GameControl.h"
#include "game/core/GameManager.h"

using namespace stampede;
using engine::Input;

namespace {

class Swerve : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Screen::SetSize(1080, 1920);
        GameManager::CanPlay = true;
        control = scene.CreateGameObject("Control")->AddComponent<GameControl>();
        // Identity response, so the shaped value equals the raw magnitude with its sign.
        control->inputWeightCurve =
            std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Linear(0, 0, 2, 2));
        engine.Step();
    }
    // Both are static state and would carry over into the next test.
    void TearDown() override {
        GameManager::CanPlay = false;
        Input::Reset();
    }
    // The touch helpers step one frame each. The down and the first move must not share a frame,
    // because the down frame only sets the start point.
    void Down(float x) {
        Input::SimulateDown(0, {x, 500});
        engine.Step();
    }
    void Move(float x, int finger = 0) {
        Input::SimulateMove(finger, {x, 500});
        engine.Step();
    }

    engine::Engine engine{{.headless = true}};
    engine::InputSystem input;
    engine::Scene scene{"Swerve"};
    GameControl* control = nullptr;
};

TEST_F(Swerve, SlideIsAFractionOfTheScreenWidthTimesTheMultiplier) {
    Down(100);
    // 270 / 1080 is 0.25 of the width, doubled to 0.5. The next move is still measured from 100,
    // not from 370: -135 / 1080 * 2 = -0.25.
    Move(100 + 270);
    EXPECT_FLOAT_EQ(control->GetSwerveInput(), 0.5f);
    EXPECT_FLOAT_EQ(control->GetWeightedSwerveInput(), 0.5f);
    Move(100 - 135);
    EXPECT_FLOAT_EQ(control->GetSwerveInput(), -0.25f);
    EXPECT_FLOAT_EQ(control->GetWeightedSwerveInput(), -0.25f);
}

TEST_F(Swerve, OvershootDragsTheStartPointAlong) {
    Down(100);
    Move(100 + 810);
    EXPECT_FLOAT_EQ(control->GetSwerveInput(), 1.5f);
    // The finger stays still: r becomes r * (2 - |r|).
    engine.Step();
    // The start point has followed by 405 px to 505, so (910 - 505) / 1080 * 2 = 0.75. With |r|
    // now below 1 the drag ends and the value holds.
    EXPECT_FLOAT_EQ(control->GetSwerveInput(), 0.75f);
    engine.Step();
    EXPECT_FLOAT_EQ(control->GetSwerveInput(), 0.75f);
}

TEST_F(Swerve, LiftDropsToZeroRawAndMinusTheCurveAtZeroShaped) {
    // This curve is 0.1 at zero input. The identity curve from SetUp would hide the case, since
    // minus zero compares equal to zero.
    control->inputWeightCurve =
        std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Linear(0, 0.1f, 1, 1.1f));
    Down(100);
    Move(370);
    EXPECT_GT(control->GetSwerveInput(), 0.0f);
    Input::SimulateUp(0, {370, 500});
    engine.Step();
    EXPECT_FLOAT_EQ(control->GetSwerveInput(), 0.0f);
    EXPECT_FLOAT_EQ(control->GetWeightedSwerveInput(), -0.1f);
    EXPECT_EQ(control->TouchVector(), glm::vec2(0.0f));
}

TEST_F(Swerve, TouchDownFrameOnlySetsTheStartPoint) {
    Down(100);
    Move(370);
    // A second touch while the vector still holds its last value: only the start point moves.
    Input::SimulateUp(0, {370, 500});
    engine.Step();
    Input::SimulateDown(0, {600, 500});
    engine.Step();
    // Measured from the old start point at 100, this frame would read 500 / 1080 * 2, about 0.93,
    // instead of zero.
    EXPECT_EQ(control->TouchStartPos(), glm::vec2(600, 500));
    EXPECT_FLOAT_EQ(control->GetSwerveInput(), 0.0f);
}

TEST_F(Swerve, NothingIsReadWhilePlayIsOff) {
    Down(100);
    Move(370);
    ASSERT_FLOAT_EQ(control->GetSwerveInput(), 0.5f);
    GameManager::CanPlay = false;
    // If it were read, this move would give 900 / 1080 * 2, about 1.67, and the lift below would
    // give zero. The value stays frozen at 0.5 through both.
    Move(1000);
    EXPECT_FLOAT_EQ(control->GetSwerveInput(), 0.5f);
    Input::SimulateUp(0, {1000, 500});
    engine.Step();
    EXPECT_FLOAT_EQ(control->GetSwerveInput(), 0.5f);
}

TEST_F(Swerve, OnlyTheFirstFingerCounts) {
    Down(100);
    Input::SimulateDown(1, {500, 500});
    engine.Step();
    // If it counted, the second finger's 400 px would read as about 0.74.
    Move(900, 1);
    EXPECT_FLOAT_EQ(control->GetSwerveInput(), 0.0f);
    Move(370, 0);
    EXPECT_FLOAT_EQ(control->GetSwerveInput(), 0.5f);
}

TEST(GameControlIdle, RandomIdleStringDrawsEveryEntryEvenly) {
    engine::Engine engine({.headless = true});
    engine::Scene scene("Idle");
    auto* control = scene.CreateGameObject("Control")->AddComponent<GameControl>();
    EXPECT_EQ(control->GetRandomIdleString(-1), "");
    control->idleStateStrings = {"IdleA", "IdleB", "IdleC"};
    engine::Random::InitState(7);
    std::map<std::string, int> seen;
    const int draws = 3000;
    for (int i = 0; i < draws; ++i)
        ++seen[control->GetRandomIdleString(-1)];
    // The loop below visits only names that were drawn, so an entry that never turns up has to be
    // caught here.
    ASSERT_EQ(seen.size(), 3u);
    for (auto& [name, n] : seen)
        EXPECT_NEAR(double(n) / draws, 1.0 / 3.0, 0.05) << name;
}

TEST(GameControlGrowth, AbsorbGainIsOneHundredOverTheFillingShare) {
    engine::Engine engine({.headless = true});
    engine::Scene scene("Growth");
    auto* control = scene.CreateGameObject("Control")->AddComponent<GameControl>();
    struct Case {
        int agents;
        float gain;
    };
    // The gains are 100 / 16 = 6.25 and 100 / 8 = 12.5. With two agents the divisor is 0, and
    // float division gives infinity.
    for (Case c : {Case{21, 6.25f}, Case{11, 12.5f}, Case{2, INFINITY}}) {
        control->SetAbsorbGain(c.agents);
        EXPECT_FLOAT_EQ(control->eachAbsorbedCharScaleGainPercentage, c.gain) << c.agents;
    }
    // The loop ended on an infinite gain, so a finite one is set again. Adding 12.5 percent to
    // 0.95 would pass 1, and dissolving from 0 would go negative; the scale is held to 0..1 at
    // both ends.
    control->SetAbsorbGain(11);
    control->currentScaleLerp = 0.95f;
    control->CharacterAbsorbed();
    EXPECT_FLOAT_EQ(control->currentScaleLerp, 1.0f);
    control->ResetScale();
    control->CharacterDissolved();
    EXPECT_FLOAT_EQ(control->currentScaleLerp, 0.0f);
}

} // namespace
