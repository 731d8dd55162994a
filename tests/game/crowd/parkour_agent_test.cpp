// The runner's state machine on real geometry: running, ledge jumps, climbing walls ahead and at the
// side, pickups, trigger deaths, speed changes.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/Renderer.h"
#include "game/camera/CameraSpeedParticleController.h"
#include "game/crowd/AgentsColorManager.h"
#include "tests/game/crowd/CrowdTestWorld.h"

namespace stampede {
namespace {

using testing::CrowdTestWorld;
using MS = ParkourAgent::moveState;
using IS = ParkourAgent::InputState;

constexpr float kPivot = 1.0f; // the runner's pivot sits this high above its feet

// Each test gets a fresh world from this fixture but places its own runners, because how many are
// in the crowd changes behaviour: a lone runner that arrives at a custom target starts a fight,
// two do not.
class ParkourAgentTest : public ::testing::Test {
protected:
    CrowdTestWorld w;

    // A long flat road, top at y = 0.
    void Road(float length = 200.0f, float width = 20.0f) {
        // The road starts 10 behind the origin, so runners placed at z = 0 have ground under and
        // behind them. With the defaults the centre is 200 * 0.5 - 10 = 90 and the slab spans z
        // -10 to 190. The centre at y = -0.5 with a thickness of 1 puts the top at 0.
        w.Box("Road", {0, -0.5f, length * 0.5f - 10.0f}, {width, 1.0f, length});
    }
};

// ---------------------------------------------------------------- input direction

struct SwerveCase {
    float widthFraction; // finger slide as a fraction of the screen width; weighted swerve is twice it
    // The rows fit x = w and z = 1 - w held between 0.3 and 1, where w is the weighted swerve. A
    // slide of 0.25 gives w = 0.5 and so (0.5, 0, 0.5). At w = 1 the forward part would be 0 but
    // stops at 0.3, so a full swerve to the right still moves the run on.
    glm::vec3 expected;
};

class InputDirectionTest : public ::testing::TestWithParam<SwerveCase> {};

TEST_P(InputDirectionTest, SwerveBendsTheRunAndLeftKeepsFullForward) {
    CrowdTestWorld w;
    w.Box("Road", {0, -0.5f, 0}, {20, 1, 20});
    ParkourAgent* a = w.Runner({0, kPivot, 0}, true);
    w.Begin();
    w.Swerve(GetParam().widthFraction);
    // Called by hand with no frame stepped, so the result depends on the swerve alone and not on
    // any movement or smoothing over time.
    a->CalculateInputDireciton();
    EXPECT_NEAR(a->inputDirection.x, GetParam().expected.x, 1e-4f);
    EXPECT_NEAR(a->inputDirection.y, GetParam().expected.y, 1e-4f);
    EXPECT_NEAR(a->inputDirection.z, GetParam().expected.z, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Swerve, InputDirectionTest,
                         ::testing::Values(SwerveCase{0.5f, {1.0f, 0.0f, 0.3f}}, // w = +1: forward floor
                                           SwerveCase{-0.5f,
                                                      {-1.0f, 0.0f, 1.0f}},       // w = -1: 1 - w clamps to 1
                                           SwerveCase{0.25f, {0.5f, 0.0f, 0.5f}}, // w = +0.5
                                           SwerveCase{0.0f, {0.0f, 0.0f, 1.0f}}));

TEST_F(ParkourAgentTest, StopAndMinigameGiveNoInputAndCustomTargetIsPlanarOffset) {
    Road();
    ParkourAgent* a = w.Runner({0, kPivot, 0}, true);
    ParkourAgent* b = w.Runner({3, kPivot, 0}, true); // two members: no fight start on arrival
    (void)b;
    w.Play();
    auto* target = w.scene.CreateGameObject("Target")->transform();
    // The runner stands at (0, 1, 0), so the expected direction is the raw offset (4, 0, 10): the
    // height difference of 6 is dropped and the length is not normalised.
    target->SetPosition({4, 7, 10});
    a->SetCustomDirectedTarget(target);
    a->ChangeInputState(IS::customDirected);
    a->CalculateInputDireciton();
    EXPECT_FLOAT_EQ(a->inputDirection.x, 4.0f);
    EXPECT_FLOAT_EQ(a->inputDirection.y, 0.0f);
    EXPECT_FLOAT_EQ(a->inputDirection.z, 10.0f);

    // The direction still holds (4, 0, 10) from the check above, so a zero here shows that these
    // states overwrite the old value instead of just leaving it alone.
    for (IS s : {IS::stop, IS::minigame}) {
        a->ChangeInputState(s);
        a->CalculateInputDireciton();
        EXPECT_EQ(a->inputDirection, glm::vec3(0.0f));
    }
}

TEST_F(ParkourAgentTest, ArrivalAtCustomTargetStartsFightOnlyForLoneAgent) {
    Road();
    ParkourAgent* lone = w.Runner({0, kPivot, 0}, true);
    w.Play();
    auto* target = w.scene.CreateGameObject("FightPos")->transform();
    // The planar distance is sqrt(0.01 + 0.01), about 0.14, which is inside 0.2, while the height
    // differs by 4. A check on the full distance would not count this as an arrival.
    target->SetPosition({0.1f, 5.0f, 0.1f}); // within 0.2 on the ground plane; height does not count
    lone->SetCustomDirectedTarget(target);
    lone->ChangeInputState(IS::customDirected);
    lone->CalculateInputDireciton();
    EXPECT_EQ(lone->currentInputState, IS::minigame);

    // The runner and the target stay where they were, so the arrival condition holds as before.
    // The crowd's size is what changes, and with it the outcome.
    ParkourAgent* second = w.Runner({5, kPivot, 0}, true);
    second->ChangeInputState(IS::normal);
    lone->ChangeInputState(IS::customDirected);
    lone->CalculateInputDireciton();
    EXPECT_EQ(lone->currentInputState, IS::customDirected) << "two ordinary members keep walking";
}

// ---------------------------------------------------------------- running and ledges

TEST_F(ParkourAgentTest, RunsForwardOnFlatGroundAtRunSpeed) {
    Road();
    ParkourAgent* a = w.Runner({0, kPivot, 0}, true);
    w.Play();
    EXPECT_EQ(a->currentMoveState, MS::run);
    // Sixty frames are one second at 1/60 s each, which gives the runner time to get up to speed
    // before its velocity is compared with runSpeed.
    w.engine.StepFrames(60);
    EXPECT_EQ(a->currentMoveState, MS::run);
    const glm::vec3 v = a->rb->velocity();
    EXPECT_NEAR(v.z, a->runSpeed, 0.3f);
    EXPECT_NEAR(v.x, 0.0f, 0.05f);
    EXPECT_NEAR(a->transform()->position().y, kPivot, 0.05f) << "gravity is off while running";
    EXPECT_GT(a->transform()->position().z, 4.0f);
}

TEST_F(ParkourAgentTest, LedgeIsSeenAheadAndTheRunnerJumpsAndLandsBelow) {
    const float edgeZ = 8.0f;
    // The upper slab spans z -10 to 8 and the lower one z 18 to 58, so there is a gap of 10
    // between them. The runner has to carry its forward speed through the air to land; dropping
    // straight off the edge would miss the lower slab.
    w.Box("Upper", {0, -0.5f, edgeZ * 0.5f - 5.0f}, {20, 1, edgeZ + 10.0f}); // ends at z = edgeZ
    w.Box("Lower", {0, -3.5f, edgeZ + 30.0f}, {20, 1, 40});                  // top at y = -3
    ParkourAgent* a = w.Runner({0, kPivot, 0}, true);
    w.Play();

    ASSERT_TRUE(w.StepUntil([&] { return a->currentMoveState == MS::onAir; }, 300));
    const float zAtJump = a->transform()->position().z;
    EXPECT_LT(zAtJump, edgeZ) << "the look-ahead ray sees the ledge before the body reaches it";
    EXPECT_GT(zAtJump, edgeZ - 2.0f);
    EXPECT_TRUE(a->rb->useGravity());
    // In the air the stored normal is straight up, so no direction from an earlier surface is left
    // over for the next move.
    EXPECT_EQ(a->wallNormal, glm::vec3(0, 1, 0));

    // Waiting first for z above 9, and then for a run with the pivot below -1, rules out a run on
    // the upper slab, where the pivot stays near y = 1. On the lower slab it rests at -3 + 1 = -2.
    ASSERT_TRUE(w.StepUntil([&] { return a->transform()->position().z > edgeZ + 1.0f; }, 300));
    ASSERT_TRUE(w.StepUntil(
        [&] { return a->currentMoveState == MS::run && a->transform()->position().y < -1.0f; }, 300));
    EXPECT_FALSE(a->rb->useGravity());
    w.engine.StepFrames(30);
    EXPECT_NEAR(a->transform()->position().y, -3.0f + kPivot, 0.25f);
    EXPECT_EQ(a->currentMoveState, MS::run);
}

// ---------------------------------------------------------------- walls

TEST_F(ParkourAgentTest, WallAheadIsClimbedThenJumpedOverOntoItsTop) {
    Road();
    const float wallFront = 6.0f, wallHeight = 4.0f;
    // The wall spans z 6 to 36 and y 0 to 4. Its depth of 30 leaves room to land and run on top,
    // where the pivot should rest at 4 + 1 = 5.
    w.Box("Wall", {0, wallHeight * 0.5f, wallFront + 15.0f}, {20, wallHeight, 30}, testing::kWallLayer);
    ParkourAgent* a = w.Runner({0, kPivot, 0}, true);
    w.Play();

    ASSERT_TRUE(w.StepUntil([&] { return a->currentMoveState == MS::climb; }, 300));
    // Zero stands for a wall ahead; the side wall tests see -1 for a wall on the right. The axes
    // follow from the wall's normal: it points back along -z, forward points into the wall and the
    // climb axis points up.
    EXPECT_EQ(a->climbDirection, 0);
    EXPECT_NEAR(a->wallNormal.z, -1.0f, 1e-3f);
    EXPECT_NEAR(a->forwardVector.z, 1.0f, 1e-3f) << "forward axis points into the wall";
    EXPECT_NEAR(a->climbVector.y, 1.0f, 1e-3f);
    const float yStart = a->transform()->position().y;
    // Twenty frames are a third of a second, so a rise of more than 1 asks for an average climbing
    // speed above 3 per second.
    w.engine.StepFrames(20);
    EXPECT_GT(a->transform()->position().y, yStart + 1.0f);
    EXPECT_EQ(a->currentMoveState, MS::climb);

    ASSERT_TRUE(w.StepUntil([&] { return a->currentMoveState == MS::onAir; }, 300))
        << "top reached: rays miss";
    EXPECT_GT(a->rb->velocity().y, 0.0f) << "jumps up off the top";
    // It may hop once more while still rising over the edge; it comes to rest running on the top.
    ASSERT_TRUE(w.StepUntil(
        [&] {
            // The run state alone is not enough, since it can be entered briefly while the body is
            // still rising. A vertical speed near zero and a position beyond the wall's front face
            // together mean that it stands on the top.
            return a->currentMoveState == MS::run && std::abs(a->rb->velocity().y) < 0.1f &&
                   a->transform()->position().z > wallFront;
        },
        300));
    w.engine.StepFrames(10);
    EXPECT_EQ(a->currentMoveState, MS::run);
    EXPECT_NEAR(a->transform()->position().y, wallHeight + kPivot, 0.25f);
}

struct SideWallCase {
    // Used as the name of the test case, so it must be unique and made of letters and digits, as
    // GoogleTest requires.
    const char* name;
    float steer; // finger slide; the wall is on the right
    bool climbs;
};

class SideWallTest : public ::testing::TestWithParam<SideWallCase> {};

TEST_P(SideWallTest, SideWallCatchesOnlyWhenNotSteeringAway) {
    CrowdTestWorld w;
    w.Box("Road", {0, -0.5f, 90}, {20, 1, 200});
    // Right wall face at x = 1.0: the wall rays (0.7) reach it once the runner drifts within range.
    w.Box("RightWall", {3.0f, 3.0f, 40}, {4, 6, 80}, testing::kWallLayer);
    // The wall's face is at x = 3 - 2 = 1, so the runner starts 0.55 away from it, less than the
    // 0.7 reach of the wall rays.
    ParkourAgent* a = w.Runner({0.45f, kPivot, 0}, true);
    // The swerve goes in between Begin and OnStart so that the very first step already steers. If
    // it came after the start, the runner, being this close to the wall, could catch it before the
    // steering away took effect.
    w.Begin();
    if (GetParam().steer != 0.0f) w.Swerve(GetParam().steer);
    w.handler->OnStart();

    // For the case that steers away, this has to run through all 90 frames without a climb; a
    // catch at any point in them fails the test.
    const bool climbed = w.StepUntil([&] { return a->currentMoveState == MS::climb; }, 90);
    EXPECT_EQ(climbed, GetParam().climbs);
    if (climbed) {
        EXPECT_EQ(a->climbDirection, -1) << "normal points to world -x";
        // Here d is climbDirection: -1 times the normal (-1, 0, 0) gives (1, 0, 0), so the
        // horizontal axis points into the wall on the right.
        EXPECT_NEAR(a->horizontalVector.x, 1.0f, 1e-3f) << "horizontal axis is d * normal, toward +x";
        EXPECT_NEAR(a->forwardVector.z, 1.0f, 1e-3f) << "forward runs along the wall";
    }
}

INSTANTIATE_TEST_SUITE_P(Steering, SideWallTest,
                         ::testing::Values(SideWallCase{"NoSteer", 0.0f, true},
                                           SideWallCase{"TowardWall", 0.1f, true},
                                           SideWallCase{"AwayFromWall", -0.1f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParkourAgentTest, SteeringAwayFromASideWallJumpsOff) {
    w.Box("Road", {0, -0.5f, 90}, {20, 1, 200});
    w.Box("RightWall", {3.0f, 3.0f, 40}, {4, 6, 80}, testing::kWallLayer);
    ParkourAgent* a = w.Runner({0.45f, kPivot, 0}, true);
    w.Play();
    ASSERT_TRUE(w.StepUntil([&] { return a->currentMoveState == MS::climb; }, 90));
    w.engine.StepFrames(10);
    EXPECT_GT(a->transform()->position().y, kPivot + 0.3f) << "climbs up along the wall";

    // A slide of -0.2 is a weighted swerve of -0.4, to the left and so away from the wall on the
    // right. The climb has to end within 30 frames of it.
    w.Swerve(-0.2f);
    ASSERT_TRUE(w.StepUntil([&] { return a->currentMoveState == MS::onAir; }, 30));
    EXPECT_TRUE(a->rb->useGravity());
    w.engine.StepFrames(3);
    EXPECT_LT(a->rb->velocity().x, 0.0f) << "jumps away from the wall";
}

struct SurfaceCase {
    // The split lies above 0.46 and at or below 0.5: a normal of 0.5 (60 degrees of tilt) still
    // counts as ground, and 0.46 (about 62.6 degrees) counts as wall. Moving the split means
    // moving these rows with it.
    float normalY; // of a tilted surface under or ahead of the runner
    bool isGround;
};

class SurfaceSlopeTest : public ::testing::TestWithParam<SurfaceCase> {
protected:
    // A slab whose top face passes through `onFace` with normal (0, n, -sqrt(1 - n^2)): facing up and
    // back toward a runner that looks along +z.
    static void Slope(CrowdTestWorld& w, glm::vec3 onFace, float n) {
        // Gives the normal unit length: n = 0.5 needs a z part of about 0.866.
        const float s = std::sqrt(1.0f - n * n);
        const glm::vec3 normal(0.0f, n, -s);
        // 57.29578 turns radians into degrees. For n = 0.5 the angle is 60, and turning the slab
        // by -60 about x takes its up axis to (0, 0.5, -0.866), which is the normal computed
        // above.
        const float angle = std::acos(n) * 57.29578f;
        // The slab is 0.2 thick, so its centre sits half of that, 0.1, behind the face along the
        // normal. That way the face passes through onFace at every tilt and the probe's distance
        // to it does not vary between cases.
        w.Box("Slope", onFace - normal * 0.1f, {6, 0.2f, 6}, testing::kGroundLayer, {-angle, 0, 0});
    }
};

TEST_P(SurfaceSlopeTest, GroundRayTakesOnlySurfacesAtOrAboveTheSplit) {
    CrowdTestWorld w;
    Slope(w, {0, 0.1f, 0}, GetParam().normalY);
    // The pivot is 0.5 above the point where the slope's face crosses x = z = 0, so the distance
    // straight down is the same for each tilt and only the normal decides the result.
    ParkourAgent* a = w.Runner({0, 0.6f, 0}, false);
    w.engine.StepFrames(1);
    EXPECT_EQ(a->GroundCheck(), GetParam().isGround);
    if (GetParam().isGround) {
        // GroundCheck also stores the normal of the surface it accepts in wallNormal, so calling
        // it has an effect beyond the returned bool.
        EXPECT_NEAR(a->wallNormal.y, GetParam().normalY, 1e-3f);
    }
}

// Derives from the ground test to reuse Slope and the case type, but is a suite of its own so that
// it can have its own table. It reads isGround the other way round: what is ground for one probe
// must not be a wall for the other.
class WallSlopeTest : public SurfaceSlopeTest {};

TEST_P(WallSlopeTest, WallRaysTakeOnlySurfacesBelowTheSplit) {
    CrowdTestWorld w;
    // The face crosses the pivot's height 0.5 ahead of the runner, within the 0.7 reach of the
    // wall rays, so a miss comes from the slope and not from the distance.
    Slope(w, {0, 1.0f, 0.5f}, GetParam().normalY);
    ParkourAgent* a = w.Runner({0, 1.0f, 0}, false);
    w.engine.StepFrames(1);
    EXPECT_EQ(a->WallCheck(), !GetParam().isGround);
    EXPECT_EQ(a->climbDirection, 0);
}

INSTANTIATE_TEST_SUITE_P(Split, SurfaceSlopeTest,
                         ::testing::Values(SurfaceCase{1.0f, true}, SurfaceCase{0.5f, true},
                                           SurfaceCase{0.46f, false}, SurfaceCase{0.2f, false}));
// A flat slab would lie parallel to the forward ray, so the wall table starts below flat.
INSTANTIATE_TEST_SUITE_P(Split, WallSlopeTest,
                         ::testing::Values(SurfaceCase{0.5f, true}, SurfaceCase{0.46f, false},
                                           SurfaceCase{0.2f, false}));

struct GrowCase {
    float radiusScale;
    bool reachesWall;
};

class GrowRatioTest : public ::testing::TestWithParam<GrowCase> {};

TEST_P(GrowRatioTest, WallRaysScaleWithTheGrowRatio) {
    CrowdTestWorld w;
    w.Box("Wall", {0, 2, 1.0f + 1.0f}, {6, 4, 2}, testing::kWallLayer); // face 1.0 ahead of the pivot
    ParkourAgent* a = w.Runner({0, 1, 0}, false);
    w.engine.StepFrames(1);
    // The grow ratio is the collider's radius relative to minRadius, so with a minRadius of zero
    // the scaled radius and the ratio below would mean nothing.
    ASSERT_GT(a->minRadius, 0.0f);
    a->agentCollider->SetRadius(a->minRadius * GetParam().radiusScale);
    EXPECT_FLOAT_EQ(a->GetGrowRatio(), GetParam().radiusScale);
    EXPECT_EQ(a->WallCheck(), GetParam().reachesWall);
}

// wallCheckDistance is 0.7 in the template: 0.7 misses the face at 1.0, 1.4 reaches it.
INSTANTIATE_TEST_SUITE_P(Ratio, GrowRatioTest,
                         ::testing::Values(GrowCase{1.0f, false}, GrowCase{2.0f, true}));

// ---------------------------------------------------------------- pickup

TEST_F(ParkourAgentTest, WaitingRunnerIsPickedUpAndJoinsAfterTheStep) {
    Road();
    auto* colorsObject = w.scene.CreateGameObject("Colors");
    auto* colors = colorsObject->AddComponent<AgentsColorManager>();
    // Two separate material objects, so that comparing pointers at the end shows which of them the
    // runner was given.
    colors->collectedMat = std::make_shared<engine::Material>();
    colors->notCollectedMat = std::make_shared<engine::Material>();

    ParkourAgent* member = w.Runner({0, kPivot, 0}, true);
    ParkourAgent* waiting = w.Runner({0, kPivot, 6}, false, false);
    std::vector<ParkourAgent*> added;
    w.handler->onAgentAdded += [&](ParkourAgent* a) { added.push_back(a); };
    w.Play();
    EXPECT_EQ(waiting->currentMoveState, MS::inactive);
    EXPECT_TRUE(waiting->rb->isKinematic()) << "waiting runners are kinematic";

    // The waiting runner stands 6 ahead on the member's path, so it is the member's run up to it
    // that wakes it; the test never calls WakeUp itself.
    ASSERT_TRUE(w.StepUntil([&] { return waiting->currentMoveState == MS::run; }, 300));
    EXPECT_TRUE(waiting->isActivated);
    EXPECT_FALSE(waiting->rb->isKinematic());
    EXPECT_EQ(w.handler->agents.size(), 2u) << "joined at the end of the step that found it";
    EXPECT_TRUE(w.handler->agentsToAdd.empty());
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], waiting);
    auto* renderer = dynamic_cast<engine::Renderer*>(waiting->agentRenderer.get());
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->sharedMaterial(), colors->collectedMat);

    // A second pass does not enqueue it again.
    w.engine.StepFrames(10);
    EXPECT_EQ(w.handler->agents.size(), 2u);
    EXPECT_EQ(added.size(), 1u);
    (void)member;
}

TEST_F(ParkourAgentTest, DeadRunnerIsNotWokenUp) {
    Road();
    ParkourAgent* member = w.Runner({0, kPivot, 0}, true);
    ParkourAgent* corpse = w.Runner({0, kPivot, 0.5f}, false, false);
    w.engine.StepFrames(1);
    // Puts the corpse in the same move state as a runner waiting for pickup, so that the outcome
    // turns on isDead and not on the state.
    corpse->ChangeState(MS::inactive);
    corpse->isDead = true;
    corpse->WakeUp();
    EXPECT_TRUE(w.handler->agentsToAdd.empty());
    (void)member;
}

// ---------------------------------------------------------------- deaths

struct VolumeCase {
    const char* tag;
    bool dies;
    // Read only when the volume kills; for a tag that does not, the test returns before comparing
    // it.
    DeathState state;
};

class DeathVolumeTest : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(DeathVolumeTest, TriggerTagDecidesTheDeath) {
    CrowdTestWorld w;
    w.Box("Road", {0, -0.5f, 40}, {20, 1, 100});
    // The volume covers x -2 to 2 and z 5.5 to 6.5, across the first runner's path at x = 0 and
    // well clear of the second one at x = -6.
    w.TriggerVolume(GetParam().tag, {0, 1, 6}, {4, 2, 1});
    ParkourAgent* a = w.Runner({0, kPivot, 0}, true);
    // A second member runs past the volume; 6 apart they sit on the centre-pull radius and keep apart.
    ParkourAgent* b = w.Runner({-6, kPivot, 0}, true);
    (void)b;
    std::vector<ParkourAgent*> killed;
    w.handler->onAgentKilled += [&](ParkourAgent* k) { killed.push_back(k); };
    w.Play();

    const bool died = w.StepUntil([&] { return a->isDead; }, 120);
    EXPECT_EQ(died, GetParam().dies);
    if (!died) {
        EXPECT_EQ(a->currentMoveState, MS::run);
        return;
    }
    EXPECT_EQ(a->currentMoveState, MS::dead);
    EXPECT_FALSE(a->isActivated);
    EXPECT_EQ(a->currentAgentAnimationController->lastDeathState, GetParam().state);
    ASSERT_EQ(killed.size(), 1u);
    EXPECT_EQ(killed[0], a);
    // The kill event has already been raised at this point, but the list of agents is checked only
    // after another frame, since the removal waits for the end of a step.
    w.engine.StepFrames(1);
    EXPECT_EQ(w.handler->agents.size(), 1u) << "removed at the end of the step";
    EXPECT_FALSE(a->rb->isKinematic()) << "only Die1 freezes the body";

    // Never stepped again, never killed twice.
    const int commands = a->currentAgentAnimationController->commandCount;
    // A different death state is passed on purpose: if the second kill got through, it would send
    // another animation command or raise the event again, and the counts below would change.
    a->KillAgent(DeathState::Lava);
    w.engine.StepFrames(5);
    EXPECT_EQ(a->currentAgentAnimationController->commandCount, commands);
    EXPECT_EQ(killed.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Tags, DeathVolumeTest,
                         ::testing::Values(VolumeCase{"Kill", true, DeathState::Default},
                                           VolumeCase{"Lava", true, DeathState::Lava},
                                           VolumeCase{"Untagged", false, DeathState::Default}),
                         [](const auto& info) { return std::string(info.param.tag); });

TEST_F(ParkourAgentTest, Die1FreezesTheBody) {
    Road();
    ParkourAgent* a = w.Runner({0, kPivot, 0}, true);
    w.Play();
    w.engine.StepFrames(10);
    a->KillAgent(DeathState::Die1);
    EXPECT_TRUE(a->rb->isKinematic());
    EXPECT_EQ(a->rb->velocity(), glm::vec3(0.0f));
    // Taken after the kill, so the ten frames that follow must leave the body in place although it
    // was running at full tilt just before.
    const glm::vec3 p = a->transform()->position();
    w.engine.StepFrames(10);
    EXPECT_NEAR(glm::distance(a->transform()->position(), p), 0.0f, 1e-4f);
}

// ---------------------------------------------------------------- step gating, speed, landing hook

TEST_F(ParkourAgentTest, MergedOrDisabledAgentIsNotMoved) {
    Road();
    ParkourAgent* a = w.Runner({0, kPivot, 0}, true);
    w.Play();
    w.engine.StepFrames(5);
    for (int variant = 0; variant < 2; ++variant) {
        // The first pass disables the agent and leaves it Free; the second enables it and marks it
        // Merged. Each condition thus has to stop the update on its own.
        a->isEnabled = variant != 0;
        a->CurrentMergeStateAgent = variant == 0 ? MergeStateAgent::Free : MergeStateAgent::Merged;
        const glm::vec3 dir = a->inputDirection;
        // Shifted by 1 on each axis to a value the agent would not have computed itself, so an
        // update that got through would overwrite it and show up.
        const glm::vec3 target = a->targetAxisVelocity + glm::vec3(1.0f);
        a->targetAxisVelocity = target;
        a->UpdateAgent();
        EXPECT_EQ(a->targetAxisVelocity, target);
        EXPECT_EQ(a->inputDirection, dir);
    }
}

TEST_F(ParkourAgentTest, SpeedMultiplierClampsAndResetWaitsTheDelay) {
    Road();
    auto* linesObject = w.scene.CreateGameObject("SpeedLines");
    auto* lines = linesObject->AddComponent<CameraSpeedParticleController>();
    ParkourAgent* a = w.Runner({0, kPivot, 0}, true);
    w.Play();

    a->SetSpeedMultiplier(-2.0f);
    EXPECT_EQ(a->speedMultiplier, 0.0f);

    a->IncreaseSpeed(2.0f);
    EXPECT_EQ(a->speedMultiplier, 2.0f);
    EXPECT_TRUE(lines->isActive);
    a->ResetSpeedMultiplier();
    // About 30 frames. The cast drops any fraction, which can cost one frame but keeps the wait
    // under the 0.8 s delay.
    w.engine.StepFrames(int(0.5f / (1.0f / 60.0f))); // 0.5 s < 0.8 s
    EXPECT_EQ(a->speedMultiplier, 2.0f);
    a->IncreaseSpeed(3.0f); // cancels the pending reset
    // One second is longer than the 0.8 s delay, so a reset that was still pending would have
    // brought the multiplier back to 1 by now.
    w.engine.StepFrames(60);
    EXPECT_EQ(a->speedMultiplier, 3.0f);
    EXPECT_TRUE(lines->isActive);

    a->ResetSpeedMultiplier();
    // About 54 frames; even with one lost to the cast, 53 / 60 is 0.88 s, still past the delay.
    // The reset goes back to 1, the normal speed, and turns the speed lines off as well.
    w.engine.StepFrames(int(0.9f / (1.0f / 60.0f)));
    EXPECT_EQ(a->speedMultiplier, 1.0f);
    EXPECT_FALSE(lines->isActive);
}

TEST_F(ParkourAgentTest, LandingHookFiresOnceInsteadOfTheLanding) {
    Road();
    ParkourAgent* a = w.Runner({0, kPivot, 0}, true);
    w.Play();
    int fired = 0;
    a->onLandDelagate += [&] { ++fired; };
    a->ChangeState(MS::onAir);
    // Counted after the change to onAir, so commands sent on leaving the ground are already
    // included and any increase would come from the landing.
    const int landsBefore = a->currentAgentAnimationController->commandCount;
    a->ChangeState(MS::run);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(a->onLandDelagate);
    EXPECT_EQ(a->currentAgentAnimationController->commandCount, landsBefore) << "no landing animation";
    // The hook was cleared when it fired, so this second landing takes the ordinary path and sends
    // SetLand.
    a->ChangeState(MS::onAir);
    a->ChangeState(MS::run);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(a->currentAgentAnimationController->lastCommand, AgentAnimationController::Command::SetLand);
}

TEST_F(ParkourAgentTest, LeavingStopInputRestartsTheRun) {
    Road();
    ParkourAgent* a = w.Runner({0, kPivot, 0}, true);
    w.Play();
    // Takes the runner out of the run that Play started; otherwise the final check could pass
    // without the input change having done anything.
    a->ChangeState(MS::inactive);
    a->ChangeInputState(IS::stop);
    a->ChangeInputState(IS::normal);
    EXPECT_EQ(a->currentMoveState, MS::run);
}

} // namespace
} // namespace stampede
