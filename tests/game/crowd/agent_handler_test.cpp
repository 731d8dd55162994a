// The crowd handler: joins and deaths applied after the step, straggler culling, the empty crowd
// failing the level, speed, the giant override and the camera blend.
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/AnimationCurve.h"
#include "tests/game/crowd/CrowdTestWorld.h"

namespace stampede {
namespace {

using testing::CrowdTestWorld;
using MS = ParkourAgent::moveState;

// Most of these tests drive the handler through its queues: a join or a death is recorded in
// agentsToAdd or agentsToRemove, and the agents list itself changes in UpdateAgents. That is why
// so many checks come in pairs, one before the step and one after it.
class AgentHandlerTest : public ::testing::Test {
protected:
    CrowdTestWorld w;
    AgentHandler* h = w.handler;

    void SetUp() override { w.Box("Road", {0, -0.5f, 40}, {80, 1, 200}); }

    // Places runners in rows of ten along x and starts a new row along z. With the default
    // spacing, k = 9 stands at x = 13.5 and k = 10 is back at x = 0, z = 1.5. The returned order
    // is the creation order, which tests rely on when they compare m[i] with h->agents[i].
    std::vector<ParkourAgent*> Members(int n, float spacing = 1.5f) {
        std::vector<ParkourAgent*> out;
        for (int k = 0; k < n; ++k)
            out.push_back(w.Runner({float(k % 10) * spacing, 1, float(k / 10) * spacing}, true));
        return out;
    }
};

TEST_F(AgentHandlerTest, EnqueueTwiceJoinsOnceAndActivatesOnce) {
    Members(1);
    ParkourAgent* waiting = w.Runner({0, 1, 20}, false, false);
    w.Play();
    h->EnqueueAgent(waiting, true);
    // Read after the first enqueue, so the comparison below isolates what the second enqueue adds
    // to the count.
    const int commands = waiting->currentAgentAnimationController->commandCount;
    h->EnqueueAgent(waiting, true);
    EXPECT_EQ(h->agentsToAdd.size(), 1u);
    EXPECT_EQ(waiting->currentAgentAnimationController->commandCount, commands) << "no second activation";
    w.engine.StepFrames(2);
    EXPECT_EQ(h->agents.size(), 2u);
    // The duplicate check has to cover current members as well as queued ones, or this runner
    // would be listed twice after the next step.
    h->EnqueueAgent(waiting, true); // already a member
    EXPECT_TRUE(h->agentsToAdd.empty());
}

TEST_F(AgentHandlerTest, DeathInTheStepIsAppliedAfterEveryoneMoved) {
    auto m = Members(3);
    w.Play();
    // A value other than 1, so that the return to 1 checked after the removal can be seen.
    m[1]->SetSpeedMultiplier(2.0f);
    m[1]->KillAgent(DeathState::Default);
    m[1]->KillAgent(DeathState::Default); // ignored: already dead
    EXPECT_EQ(h->agents.size(), 3u) << "the list never changes outside the step";
    EXPECT_EQ(h->agentsToRemove.size(), 1u);
    h->UpdateAgents();
    ASSERT_EQ(h->agents.size(), 2u);
    // The survivors keep their relative order: taking out the middle one of three leaves m[0],
    // m[2].
    EXPECT_EQ(h->agents[0], m[0]);
    EXPECT_EQ(h->agents[1], m[2]);
    EXPECT_EQ(m[1]->speedMultiplier, 1.0f);
    EXPECT_TRUE(h->agentsToRemove.empty());
}

TEST_F(AgentHandlerTest, PickedUpAndKilledInTheSameStepStillJoins) {
    Members(1);
    ParkourAgent* waiting = w.Runner({0, 1, 20}, false, false);
    w.Play();
    h->EnqueueAgent(waiting, true);
    waiting->KillAgent(DeathState::Default); // not yet a member: the dequeue is ignored
    EXPECT_TRUE(h->agentsToRemove.empty());
    // The queued join outlives the death, so the list goes from one member to two, with the joiner
    // at the back.
    h->UpdateAgents();
    EXPECT_EQ(h->agents.size(), 2u);
    EXPECT_EQ(h->agents.back(), waiting);
}

TEST_F(AgentHandlerTest, EmptyCrowdFailsTheLevel) {
    auto* gm = w.scene.CreateGameObject("GameManager")->AddComponent<GameManager>();
    auto m = Members(1);
    w.Play();
    // Play has to be on at this point, otherwise the EXPECT_FALSE further down would pass without
    // the empty crowd having ended anything.
    ASSERT_TRUE(GameManager::CanPlay);
    m[0]->KillAgent(DeathState::Lava);
    w.engine.StepFrames(2);
    EXPECT_TRUE(h->agents.empty());
    EXPECT_FALSE(GameManager::CanPlay);
    // Tells a lost level from a won one, since CanPlay alone just says that play has stopped.
    EXPECT_FALSE(gm->isWin);
}

TEST_F(AgentHandlerTest, CrowdIsOnlySteppedWhilePlayIsOn) {
    auto m = Members(1);
    w.engine.StepFrames(1);
    // Activated by hand and without w.Play(), so the runner is ready to move while play is off.
    // The flag set further down is then the one difference between the two runs of 20 frames.
    m[0]->ActivateAgent(true);
    const glm::vec3 p = m[0]->transform()->position();
    w.engine.StepFrames(20);
    EXPECT_NEAR(glm::distance(m[0]->transform()->position(), p), 0.0f, 1e-3f);
    GameManager::CanPlay = true;
    w.engine.StepFrames(20);
    EXPECT_GT(m[0]->transform()->position().z, p.z + 1.0f);
}

// ---------------------------------------------------------------- stragglers

struct StragglerCase {
    const char* name;
    glm::vec3 agentPosition; // centre at the origin
    // Expected value of isDead after one distance calculation.
    bool dies;
};

class StragglerTest : public ::testing::TestWithParam<StragglerCase> {};

TEST_P(StragglerTest, FarLowOrHighMembersDie) {
    CrowdTestWorld w;
    ParkourAgent* a = w.Runner(GetParam().agentPosition, true);
    w.engine.StepFrames(1);
    // Set after the frame, because updating the centre moves it to the members' average. With the
    // centre at the origin, the expected offset is simply the negated agent position.
    w.centre->SetPosition({0, 0, 0});
    // One call does two jobs: it returns the offset and kills a member that is out of range,
    // queueing it for removal. The offset must be right in both outcomes.
    const glm::vec3 d = w.handler->CalculateCenterDistance(a->transform());
    EXPECT_NEAR(glm::distance(d, -GetParam().agentPosition), 0.0f, 1e-4f)
        << "returns centre - agent either way";
    EXPECT_EQ(a->isDead, GetParam().dies);
    if (GetParam().dies) {
        EXPECT_EQ(a->currentAgentAnimationController->lastDeathState, DeathState::Default);
        EXPECT_EQ(w.handler->agentsToRemove.size(), 1u);
    }
}

// The cases bracket each limit from both sides. Planar40_1 has both axes under 40, but its length
// is sqrt(900 + 712.89) = 40.16, so it fails if the axes are tested one by one. Height has
// separate limits: 45 up survives and 50.1 dies, while 9 down survives and 10.5 dies.
INSTANTIATE_TEST_SUITE_P(Limits, StragglerTest,
                         ::testing::Values(StragglerCase{"Planar39", {39.0f, 0, 0}, false},
                                           StragglerCase{"Planar40_1", {30.0f, 0, 26.7f}, true},
                                           StragglerCase{"Above45", {0, 45.0f, 0}, false},
                                           StragglerCase{"Above50_1", {0, 50.1f, 0}, true},
                                           StragglerCase{"BelowMinus10", {0, -10.5f, 0}, true},
                                           StragglerCase{
                                               "FarBelowCentreNotBelowKillHeight", {0, -9.0f, 0}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentHandlerTest, FarthestAgentPositionIsARunningMaximum) {
    auto m = Members(2);
    w.engine.StepFrames(1);
    w.centre->SetPosition({0, 0, 0});
    h->CalculateCenterDistance(m[1]->transform()); // at x = 1.5
    const glm::vec3 first = h->farthestAgentPosition;
    // The stored value is the offset centre minus agent, not a place in the world, hence the minus
    // sign for a runner at x = +1.5.
    EXPECT_NEAR(first.x, -1.5f, 1e-4f);
    h->CalculateCenterDistance(m[0]->transform()); // nearer: no change
    EXPECT_EQ(h->farthestAgentPosition, first);
    h->NewLevelReset();
    EXPECT_EQ(h->GetFarthestAgentPosition(), first) << "not even a new level resets it";
}

// ---------------------------------------------------------------- spacing and camera blend

TEST_F(AgentHandlerTest, SpacingRadiusFollowsTheCurveEveryStep) {
    // The two keys hold different radii, so sampling the curve at the wrong place would give a
    // different result.
    h->proximityRadiusCurve = std::make_shared<engine::AnimationCurve>(
        std::vector<engine::Keyframe>{{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 3.0f, 0.0f, 0.0f}});
    Members(5);
    w.Play();
    h->UpdateAgents();
    // The curve is read at members / 20, here 5 / 20 = 0.25.
    EXPECT_NEAR(h->proximityRadius, h->proximityRadiusCurve->Evaluate(5.0f / 20.0f), 1e-5f);
    h->proximityRadius = 0.0f; // nobody joins or leaves: still recomputed
    h->UpdateAgents();
    EXPECT_NEAR(h->proximityRadius, h->proximityRadiusCurve->Evaluate(0.25f), 1e-5f);
}

struct BlendCase {
    int members;
    bool giant;
    // Without a giant this is (members - 1) / 19: one runner gives 0, eleven give 10/19 and twenty
    // give 1.
    float target;
};

class CamBlendTest : public ::testing::TestWithParam<BlendCase> {};

TEST_P(CamBlendTest, CloseToFarTargetFollowsCrowdSize) {
    CrowdTestWorld w;
    for (int k = 0; k < GetParam().members; ++k)
        w.Runner({float(k), 1, 0}, true);
    w.engine.StepFrames(1);
    // Three runners alone would give 2/19. The override raises the target to 20/19, past the far
    // end of the blend, so the target must not be clamped to 1.
    if (GetParam().giant) w.handler->StartOverridingCenterT();
    w.handler->UpdateCamAnchors();
    EXPECT_NEAR(w.handler->targetCamPosLerpValue, GetParam().target, 1e-5f);
    // Holds for a blend that is still at 0 before this call: the first update covers an eighth of
    // the way, so a target of 1 gives 0.125.
    EXPECT_NEAR(w.handler->currentCamPosLerpValue, GetParam().target * 0.125f, 1e-5f)
        << "moves by 1/8 per step";
}

INSTANTIATE_TEST_SUITE_P(Sizes, CamBlendTest,
                         ::testing::Values(BlendCase{20, false, 1.0f}, BlendCase{1, false, 0.0f},
                                           BlendCase{11, false, 10.0f / 19.0f},
                                           BlendCase{3, true, 20.0f / 19.0f}));

TEST_F(AgentHandlerTest, AnchorFollowsTheBlendAndStaysFiniteWithNoCrowd) {
    auto mk = [&](const char* n, glm::vec3 p) {
        auto* t = w.scene.CreateGameObject(n)->transform();
        t->SetPosition(p);
        return t;
    };
    h->camFocus.Reset(mk("Focus", {0, 0, 0}));
    // The close anchor is 10 from the focus (6, 8, 10) and the far one 20 in the same direction.
    // Blending between them therefore changes the distance and leaves the direction alone.
    h->closeAnchor.Reset(mk("Close", {0, 6, -8}));
    h->farAnchor.Reset(mk("Far", {0, 12, -16}));
    h->adjustableAnchor.Reset(mk("Adjustable", {0, 0, 0}));
    h->camAnchorParent.Reset(mk("Parent", {0, 0, 0}));
    auto* right = mk("RightFocus", {0, 0, 0});
    auto* left = mk("LeftFocus", {0, 0, 0});
    // Neither focus has a parent, so local and world positions agree. Seen from the origin, the
    // two foci lie 45 degrees to the right and left of straight ahead.
    right->SetLocalPosition({1, 0, 1});
    left->SetLocalPosition({-1, 0, 1});
    h->rightRotationFocus.Reset(right);
    h->leftRotationFocus.Reset(left);
    // Removes the extra distance, so that camDistance can be compared with the plain anchor
    // distance of 10.
    h->extraCamDistance = 0.0f;

    h->NewLevelReset(); // empty crowd
    EXPECT_NEAR(h->camDistance, 10.0f, 1e-4f);
    const glm::quat before = h->camAnchorParent->rotation();
    // With no members there is no average climb direction to divide out. Several updates in a row
    // would let a NaN spread into the rotation, which the isfinite check then catches.
    for (int k = 0; k < 5; ++k)
        h->UpdateCamAnchors();
    const glm::quat after = h->camAnchorParent->rotation();
    EXPECT_TRUE(std::isfinite(after.x) && std::isfinite(after.w));
    EXPECT_NEAR(glm::dot(before, after), 1.0f, 1e-5f) << "no crowd: the look direction is kept";
    const glm::vec3 a = h->adjustableAnchor->position();
    // Compared with camDistance and not with 10, because the updates above may have moved the
    // blend. The focus sits at the origin, so the anchor's position is also its offset.
    EXPECT_NEAR(glm::length(a), h->camDistance, 1e-3f);
    EXPECT_NEAR(glm::dot(glm::normalize(a), glm::normalize(glm::vec3(0, 6, -8))), 1.0f, 1e-4f);

    // Nobody climbs: the look direction is halfway between the two foci (straight ahead).
    Members(2);
    h->UpdateCamAnchors();
    EXPECT_NEAR(h->camAnchorParent->forward().x, 0.0f, 1e-4f);
    // Everyone on a side wall with direction +1: the look direction is the left focus.
    h->LogClimbDirection(1);
    // One call per member: the sum 2 over 2 members gives an average of +1, the full turn to the
    // left focus. Its direction (-1, 0, 1) normalises to x = -0.707.
    h->LogClimbDirection(1);
    h->UpdateCamAnchors();
    EXPECT_NEAR(h->camAnchorParent->forward().x, -std::sqrt(0.5f), 1e-4f);
    // The update uses up the logged sum, so climbers have to log their direction again before each
    // update.
    EXPECT_EQ(h->collectiveClimbDirection, 0.0f);

    h->LockAnchor(true);
    const float locked = h->camDistance;
    // While the anchor is locked, an update must leave the distance exactly as it was.
    h->UpdateCamAnchors();
    EXPECT_EQ(h->camDistance, locked);
}

// ---------------------------------------------------------------- speed and giant

TEST_F(AgentHandlerTest, GlobalSpeedClampsAndReachesJoiners) {
    auto m = Members(2);
    ParkourAgent* waiting = w.Runner({0, 1, 20}, false, false);
    ParkourAgent* other = w.Runner({5, 1, 20}, false, false);
    w.Play();
    // A negative multiplier is clamped to 0, so runners stop and do not run backwards.
    h->SetSpeedMultiplier(-1.0f);
    for (ParkourAgent* a : m)
        EXPECT_EQ(a->speedMultiplier, 0.0f);
    h->SetSpeedMultiplier(1.5f);
    h->EnqueueAgent(waiting, true);
    // The joiner has the crowd's speed as soon as it is queued, before any step has made it a
    // member.
    EXPECT_EQ(waiting->speedMultiplier, 1.5f);
    h->shouldSetSpeedMultiplierToNewAgents = false;
    // A leftover 3 separates the possible outcomes: 3 would mean untouched, 1.5 the crowd's value,
    // and the expected 1 a reset to the default.
    other->speedMultiplier = 3.0f;
    h->EnqueueAgent(other, true);
    EXPECT_EQ(other->speedMultiplier, 1.0f);
}

TEST_F(AgentHandlerTest, ClosestToCentreBecomesTheGiantEarlierWinsTies) {
    auto m = Members(3, 2.0f); // x = 0, 2, 4
    w.engine.StepFrames(1);
    // Distances are 1, 1 and 3, so the tie between the first two is settled by list order.
    w.centre->SetPosition({1, 1, 0}); // m0 and m1 equally near
    EXPECT_EQ(h->GetAgentClosestToCenter(), m[0]);
    EXPECT_TRUE(h->StartOverridingCenterT());
    EXPECT_TRUE(h->isGiantOverriding);
    EXPECT_TRUE(m[0]->IsGiant());
    EXPECT_FALSE(m[1]->IsGiant());
    h->StopOverridingCenterT();
    EXPECT_FALSE(h->isGiantOverriding);
    // Stopping must clear the agent as well as the flag, so that no later code follows a former
    // giant.
    EXPECT_EQ(h->overridenCenterAgent, nullptr);
}

TEST_F(AgentHandlerTest, CentreIsTheMembersAverage) {
    auto m = Members(3, 2.0f);
    w.engine.StepFrames(1);
    h->UpdateCenter();
    // The average of x = 0, 2, 4 is 2. Height and z are the same for all three.
    EXPECT_NEAR(glm::distance(w.centre->position(), glm::vec3(2, 1, 0)), 0.0f, 1e-4f);
    // Emptied directly, without any deaths, so just the zero-member path of UpdateCenter is
    // tested. Dividing by the count there would spoil the position.
    h->agents.clear();
    w.centre->SetPosition({7, 7, 7});
    h->UpdateCenter();
    EXPECT_EQ(w.centre->position(), glm::vec3(7, 7, 7)) << "no members: the centre stays";
    (void)m;
}

TEST_F(AgentHandlerTest, DestroyedMemberLeavesEveryList) {
    auto m = Members(2);
    w.engine.StepFrames(1);
    // Set by hand so that the destroyed runner is referenced from two places. After
    // DestroyImmediate the pointer m[1] dangles and must not be read.
    h->overridenCenterAgent = m[1];
    engine::DestroyImmediate(m[1]->gameObject());
    EXPECT_EQ(h->agents.size(), 1u);
    EXPECT_EQ(h->overridenCenterAgent, nullptr);
}

} // namespace
} // namespace stampede
