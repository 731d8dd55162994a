// The camera sits on a follow point, looks at a watch point, and blends between targets over time.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/time/Time.h"
#include "game/camera/CamFollow.h"
#include "game/camera/CamTargetManager.h"
#include "game/camera/CamTargetSender.h"
#include "game/camera/CamTypeHolder.h"

using namespace stampede;
using engine::Transform;

namespace {

// Absolute tolerance per component; it absorbs float rounding in positions of about ten units.
constexpr float kEps = 1e-4f;

// Compares axis by axis, so a failure names the component that is off.
void ExpectNear(glm::vec3 a, glm::vec3 b, float eps = kEps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// gtest builds a fresh fixture for each test, so targets, flags and positions start out the same
// every time. The raw pointers are non-owning views of objects created through the scene.
class CameraRig : public ::testing::Test {
protected:
    void SetUp() override {
        auto* rig = scene.CreateGameObject("Rig");
        follow = rig->AddComponent<CamFollow>();
        manager = scene.CreateGameObject("CamTargets")->AddComponent<CamTargetManager>();
        // Connects the manager to the follower. The tests change targets through the manager and
        // read the result from the follower.
        manager->cam.Reset(follow);
        // The follow points differ on each axis (x 0 to 10, y 5 to 8, z -10 to 0), so a blend that
        // misses one component shows up.
        a = MakePair("A", {0, 5, -10}, {0, 0, 0});
        b = MakePair("B", {10, 8, 0}, {10, 0, 10});
    }
    // Makes two separate, unparented objects, so moving the follow point leaves its watch point
    // where it was.
    CamTarget MakePair(const std::string& name, glm::vec3 followPos, glm::vec3 watchPos) {
        auto* f = scene.CreateGameObject(name + "Follow")->transform();
        auto* w = scene.CreateGameObject(name + "Watch")->transform();
        f->SetPosition(followPos);
        w->SetPosition(watchPos);
        return CamTarget(f, w);
    }
    // Steps frames until n more physics steps have run.
    void PhysicsSteps(int n) {
        // Counts physics steps rather than frames: a step is 0.02 s and does not line up with the
        // rendered frames, so some frames run none.
        const uint64_t until = engine::Time::fixedStepCount + uint64_t(n);
        // The second argument caps the frames, so a stalled clock cannot hang the test; one step
        // may take up to 8 frames.
        engine.StepUntil([&] { return engine::Time::fixedStepCount >= until; }, n * 4 + 4);
    }
    glm::vec3 CamPos() const { return follow->transform()->position(); }

    // Declared before the scene, so it is constructed first and destroyed last.
    engine::Engine engine{{.headless = true}};
    engine::Scene scene{"Camera"};
    CamFollow* follow = nullptr;
    CamTargetManager* manager = nullptr;
    CamTarget a, b;
};

// Value equals time on this curve, so the blend fraction is simply elapsed time over duration.
std::shared_ptr<engine::AnimationCurve> Linear() {
    return std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Linear(0, 0, 1, 1));
}

TEST_F(CameraRig, FollowSitsOnTheFollowPointAndLooksAtTheWatchPoint) {
    manager->SetCamTargets(a);
    PhysicsSteps(1);
    ExpectNear(CamPos(), a.followTarget->position());
    // From (0, 5, -10) to the origin this is (0, -5, 10) normalized, about (0, -0.447, 0.894).
    const glm::vec3 toWatch = glm::normalize(a.watchTarget->position() - a.followTarget->position());
    ExpectNear(follow->transform()->forward(), toWatch);
    // Off: the camera stays where it is.
    follow->DeactivateFollow();
    // Moved after the deactivation: a camera still following would end up at (3, 3, 3) instead of
    // the old point.
    a.followTarget->SetPosition({3, 3, 3});
    PhysicsSteps(2);
    ExpectNear(CamPos(), {0, 5, -10});
    EXPECT_FALSE(follow->followTarget);
}

TEST_F(CameraRig, LinearTransitionBlendsEachPhysicsStepAndEndsOnTheNewPair) {
    manager->SetCamTargets(a);
    PhysicsSteps(1);
    ASSERT_TRUE(manager->StartTransition(b, 0.8f, Linear(), Linear()));
    // The follower now uses the two transition points, starting on the old pair.
    EXPECT_EQ(follow->followTarget.get(), manager->transitionCamTarget.followTarget.get());
    // No step has run since StartTransition, so the call itself must place the transition points
    // on the old pair. Otherwise the camera would jump on its next step.
    ExpectNear(manager->transitionCamTarget.followTarget->position(), a.followTarget->position());

    PhysicsSteps(10); // 0.2 of 0.8 s
    // A quarter of the way from (0, 5, -10) to (10, 8, 0) is (2.5, 5.75, -7.5).
    const glm::vec3 quarter =
        a.followTarget->position() + 0.25f * (b.followTarget->position() - a.followTarget->position());
    ExpectNear(manager->transitionCamTarget.followTarget->position(), quarter);

    PhysicsSteps(30); // 40 steps of 0.02 s: the end
    // Pointers are compared, not positions: the follower must be back on the real pair, not on
    // transition points that happen to lie there.
    EXPECT_EQ(follow->followTarget.get(), b.followTarget.get());
    EXPECT_EQ(follow->watchTarget.get(), b.watchTarget.get());
    EXPECT_EQ(manager->currentCamTarget.followTarget.get(), b.followTarget.get());
    // One more step lets the camera settle on the new pair, whichever of manager and follower runs
    // first within a step.
    PhysicsSteps(1);
    ExpectNear(CamPos(), b.followTarget->position());
}

TEST_F(CameraRig, TransitionTracksMovingPairs) {
    manager->SetCamTargets(a);
    PhysicsSteps(1);
    manager->StartTransition(b, 0.8f, Linear(), Linear());
    PhysicsSteps(20);
    b.followTarget->SetPosition({20, 8, 0}); // the destination moves away mid-way
    PhysicsSteps(1);
    // 20 steps before the move plus one after it, out of 0.8 / 0.02 = 40.
    const float t = 21.0f / 40.0f;
    // The blend is taken afresh from the live end points: x is 0.525 * 20 = 10.5, where a
    // destination remembered from the start would give 5.25.
    const glm::vec3 expected =
        a.followTarget->position() + t * (glm::vec3(20, 8, 0) - a.followTarget->position());
    ExpectNear(manager->transitionCamTarget.followTarget->position(), expected, 1e-3f);
}

TEST_F(CameraRig, OvershootingCurvesAreClampedToTheEndPairs) {
    // Unclamped, this curve would start at x = -5 and reach x = 16 half-way, outside the 0 to 10
    // between the pairs.
    auto overshoot = std::make_shared<engine::AnimationCurve>(
        std::vector<engine::Keyframe>{{0, -0.5f, 0, 0}, {0.5f, 1.6f, 0, 0}, {1, 1, 0, 0}});
    manager->SetCamTargets(a);
    PhysicsSteps(1);
    manager->StartTransition(b, 0.8f, overshoot, overshoot);
    const float fromX = a.followTarget->position().x, toX = b.followTarget->position().x;
    // 40 steps cover the whole 0.8 s, so both the dip below 0 and the peak above 1 are sampled.
    for (int i = 0; i < 40; ++i) {
        PhysicsSteps(1);
        const float x = manager->transitionCamTarget.followTarget->position().x;
        EXPECT_GE(x, fromX - kEps);
        EXPECT_LE(x, toX + kEps);
    }
}

TEST_F(CameraRig, ZeroDurationSwitchesAtOnce) {
    manager->SetCamTargets(a);
    // No physics step runs in this test, so the switch has to happen inside the call.
    ASSERT_TRUE(manager->StartTransition(b, 0.0f, Linear(), Linear()));
    EXPECT_EQ(follow->followTarget.get(), b.followTarget.get());
    // Set by hand to stand for a blend under way: a second request is then refused with false and
    // the current targets stay.
    manager->inTransition = true;
    EXPECT_FALSE(manager->StartTransition(a, 0.5f, Linear(), Linear()));
    EXPECT_EQ(follow->followTarget.get(), b.followTarget.get());
}

TEST_F(CameraRig, TransitionPointsAreCreatedWithTheManager) {
    ASSERT_TRUE(manager->transitionCamTarget.watchTarget);
    ASSERT_TRUE(manager->transitionCamTarget.followTarget);
    EXPECT_EQ(manager->transitionCamTarget.watchTarget->gameObject()->name, "CamTWT");
    EXPECT_EQ(manager->transitionCamTarget.followTarget->gameObject()->name, "CamTFT");
}

TEST_F(CameraRig, InstantStartSenderSwitchesWithoutBlend) {
    manager->SetCamTargets(a);
    auto* sender = scene.CreateGameObject("Start")->AddComponent<CamTargetSender>();
    // OnStart is called directly below, so each flag setting can be checked without stepping the
    // engine.
    sender->target = b;
    sender->OnStart();
    EXPECT_EQ(follow->followTarget.get(), a.followTarget.get()); // setOnStart is off
    sender->setOnStart = true;
    sender->setInstant = true;
    sender->OnStart();
    // The follower holds the real pair straight away, not the transition points a blend would have
    // given it.
    EXPECT_EQ(follow->followTarget.get(), b.followTarget.get());
    EXPECT_EQ(manager->currentCamTarget.followTarget.get(), b.followTarget.get());
}

TEST_F(CameraRig, OneShotTriggerSenderFiresOnceForItsTag) {
    manager->SetCamTargets(a);
    auto* sender = scene.CreateGameObject("Trigger")->AddComponent<CamTargetSender>();
    sender->target = b;
    sender->trigger = true;
    sender->targetTag = "Agent";
    // With no duration the switch is immediate, so each entry can be checked without stepping.
    sender->transitionDuration = 0.0f;
    // A wrong tag must neither switch the target nor use up the single shot.
    sender->OnTaggedBodyEntered("Untagged");
    EXPECT_FALSE(sender->isUsed);
    EXPECT_EQ(follow->followTarget.get(), a.followTarget.get());
    sender->OnTaggedBodyEntered("Agent");
    EXPECT_TRUE(sender->isUsed);
    EXPECT_EQ(follow->followTarget.get(), b.followTarget.get());
    // Back to the first pair, so that a second firing would be visible.
    manager->SetCamTargets(a);
    sender->OnTaggedBodyEntered("Agent");
    EXPECT_EQ(follow->followTarget.get(), a.followTarget.get());
    // A used sender still answers a holder's request.
    CamTypeHolder holder{CamTypes::AtFightPos, sender};
    // The request goes past the isUsed check that stopped the trigger just above.
    holder.RequestTransition();
    EXPECT_EQ(follow->followTarget.get(), b.followTarget.get());
    holder.OnSenderAssigned();
    EXPECT_EQ(sender->labelString, "AtFightPos");
}

TEST_F(CameraRig, FixedOnFollowWatchPointMovesWithTheFollowPoint) {
    // With the last argument true the pair gets a watch point of its own, starting where the given
    // one is.
    CamTarget fixed(a.followTarget.get(), a.watchTarget.get(), true);
    ASSERT_NE(fixed.watchTarget.get(), a.watchTarget.get());
    ExpectNear(fixed.watchTarget->position(), a.watchTarget->position());
    a.followTarget->SetPosition(a.followTarget->position() + glm::vec3(1, 2, 3));
    // The original watch point has not moved, so the full (1, 2, 3) shift must come from the
    // follow point, and without any step.
    ExpectNear(fixed.watchTarget->position(), a.watchTarget->position() + glm::vec3(1, 2, 3));
}

TEST_F(CameraRig, FieldsOfViewAndRequiredDistance) {
    follow->characterFitRatio = {1.0f, 1.0f};
    follow->ComputeFieldsOfView(60.0f, 0.5f);
    // Half of 60 degrees is 30; tan 30 * 0.5 = 0.2887, whose arctangent is 16.1 degrees, so the
    // horizontal angle is about 32.2.
    const float h = 2.0f * std::atan(std::tan(30.0f * 0.017453292f) * 0.5f) * 57.29578f;
    EXPECT_NEAR(follow->horizontalFOV, h, 1e-3f);
    EXPECT_NEAR(follow->followVerticalFOV, h, 1e-3f); // a square fit frame as wide as the camera's
    // Wider than the fit ratio: the horizontal angle decides.
    const float dx = follow->CalculateRequiredDistance({4, 1, 0});
    // 4 / 0.2887 is about 13.86.
    EXPECT_NEAR(dx, 4.0f / std::tan(h * 0.5f * 0.017453292f), 1e-3f);
    follow->characterFitRatio = {1.0f, 2.0f};
    // The fit angle depends on the ratio, so it is computed again after the ratio changes.
    follow->ComputeFieldsOfView(60.0f, 0.5f);
    // Height is three times the width, more than the ratio's two, so the vertical angle decides.
    const float dy = follow->CalculateRequiredDistance({1, 3, 0});
    EXPECT_NEAR(dy, 3.0f / std::tan(follow->followVerticalFOV * 0.5f * 0.017453292f), 1e-3f);
}

TEST_F(CameraRig, ProjectToCamPlaneUsesTheRigAxesOnly) {
    // A position far from the origin shows that the input is treated as a direction: were the
    // translation applied, the results would be off by 100.
    follow->transform()->SetPosition({100, 0, 0});
    follow->transform()->SetEulerAngles({0, 90, 0}); // forward is world +x
    // World +x is the rig's forward here, so it comes out as local +z.
    ExpectNear(follow->ProjectToCamPlane({1, 0, 0}), {0, 0, 1});
    ExpectNear(follow->ProjectToCamPlane({0, 2, 0}), {0, 2, 0});
}

} // namespace
