// The runner's animation driver on the real runner template and its authored state machine: each
// movement command lands the animator in the matching state with the parameters the clips blend on.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "game/crowd/RandomizedIdle.h"
#include "tests/game/crowd/CrowdTestWorld.h"

namespace stampede {
namespace {

using testing::CrowdTestWorld;
using Anim = AgentAnimationController;
using MS = ParkourAgent::moveState;

class AgentAnimationTest : public ::testing::Test {
protected:
    CrowdTestWorld w;
    ParkourAgent* agent = nullptr;
    Anim* anim = nullptr;
    engine::Animator* animator = nullptr;

    void SetUp() override {
        // A waiting runner: inactive and kinematic, so only the commands below move its animator.
        agent = w.Runner({0, 1, 0}, false, false);
        ASSERT_NE(agent, nullptr);
        anim = agent->currentAgentAnimationController.get();
        ASSERT_NE(anim, nullptr);
        animator = anim->animator.get();
        ASSERT_NE(animator, nullptr) << "the template authors the runner's animator";
        w.Begin();
    }

    // The state the animator is in or fading into.
    std::string State() {
        const engine::AnimatorStateInfo info = animator->IsInTransition() ? animator->GetNextAnimatorStateInfo()
                                                                          : animator->GetCurrentAnimatorStateInfo();
        for (const auto& s : animator->controller->states)
            if (info.IsName(s.name)) return s.name;
        return "?";
    }
    void Frames(int n) { w.engine.StepFrames(n); }
    engine::Transform* Bone(const char* path) { return anim->playerBody->Find(path); }
};

TEST_F(AgentAnimationTest, TemplateAnimatesTheBodyBonesAndWaitingRunnersIdle) {
    EXPECT_EQ(animator->gameObject(), anim->playerBody->gameObject()) << "the animator sits on Body";
    Frames(30);
    EXPECT_EQ(State(), "Idle");
    EXPECT_TRUE(animator->GetBool("isIdle"));

    // Clip paths resolve against the template's bones: the run cycle swings the legs apart.
    anim->StopIdle();
    anim->StartRunning();
    float widest = 0.0f;
    for (int k = 0; k < 60; ++k) {
        Frames(1);
        const glm::vec3 l = Bone("Hips/LegL")->localRotation() * glm::vec3(0, -1, 0);
        const glm::vec3 r = Bone("Hips/LegR")->localRotation() * glm::vec3(0, -1, 0);
        widest = std::max(widest, std::abs(l.z - r.z));
    }
    EXPECT_EQ(State(), "running");
    EXPECT_GT(widest, 0.8f) << "legs should scissor while running";
    // The clips stand the feet on the body's origin, the capsule's bottom.
    EXPECT_NEAR(Bone("Hips")->localPosition().y, 0.94f, 0.05f);
}

struct CommandStep {
    void (*command)(Anim&);
    int frames;
    const char* state;
    Anim::Command recorded;
};

TEST_F(AgentAnimationTest, RunJumpLandFollowTheCommands) {
    const CommandStep steps[] = {
        {[](Anim& a) { a.StopIdle(); }, 1, "running", Anim::Command::StopIdle},
        {[](Anim& a) { a.StartRunning(); }, 10, "running", Anim::Command::StartRunning},
        {[](Anim& a) { a.SetJump(); }, 3, "Jump", Anim::Command::SetJump},
        {[](Anim& a) { a.SetLand(); }, 3, "Land", Anim::Command::SetLand},
        // The landing crouch hands back to the run cycle on its own.
        {[](Anim&) {}, 60, "running", Anim::Command::SetLand},
        // A jump that never lands falls on.
        {[](Anim& a) { a.SetJump(); }, 90, "Falling", Anim::Command::SetJump},
        {[](Anim& a) { a.SetLand(); }, 3, "Land", Anim::Command::SetLand},
    };
    int n = 0;
    for (const CommandStep& s : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << n++);
        s.command(*anim);
        Frames(s.frames);
        EXPECT_EQ(State(), s.state);
        EXPECT_EQ(anim->lastCommand, s.recorded);
    }
}

TEST_F(AgentAnimationTest, JumpBlendPicksOneOfTheJumpClips) {
    w.control->jumpAnimCount = 3;
    std::set<int> seen;
    for (int k = 0; k < 30; ++k) {
        anim->SetJump();
        const float b = animator->GetFloat("jumpBlend");
        const int third = int(std::lround(b * 3.0f));
        EXPECT_NEAR(b, float(third) / 3.0f, 1e-6f);
        EXPECT_TRUE(third >= 1 && third <= 3) << b;
        seen.insert(third);
    }
    EXPECT_EQ(seen.size(), 3u) << "all three jumps should turn up";
}

TEST_F(AgentAnimationTest, CommandsClearTriggersLeftByEarlierOnes) {
    anim->StopIdle();
    anim->StartRunning();
    Frames(10);
    anim->SetLand(); // nothing in the run cycle listens to it; it must not linger
    Frames(5);
    anim->SetJump();
    Frames(3);
    EXPECT_EQ(State(), "Jump");
    Frames(2);
    EXPECT_EQ(State(), "Jump") << "a stale land trigger would cut the jump short";
}

TEST_F(AgentAnimationTest, ClimbMirrorsForSideWallsOnlyWhileClimbing) {
    anim->StopIdle();
    anim->StartRunning();
    Frames(10);

    // Not climbing yet: only the scale is refreshed, no trigger.
    agent->climbDirection = -1;
    anim->SetClimb();
    Frames(5);
    EXPECT_EQ(State(), "running");
    EXPECT_FLOAT_EQ(anim->playerBody->localScale().x, 1.0f);

    struct Case {
        int direction;
        float scaleX;
    };
    // A wall ahead keeps the mirroring the left wall gave.
    for (const Case c : {Case{-1, -1.0f}, Case{0, -1.0f}, Case{1, 1.0f}}) {
        SCOPED_TRACE(c.direction);
        agent->currentMoveState = MS::climb;
        agent->climbDirection = c.direction;
        anim->SetClimb();
        EXPECT_EQ(animator->GetInteger("climbDirection"), c.direction);
        Frames(3);
        EXPECT_EQ(State(), "Climb");
        EXPECT_FLOAT_EQ(anim->playerBody->localScale().x, c.scaleX);
        EXPECT_FLOAT_EQ(anim->xScale, 1.0f);
    }
}

TEST_F(AgentAnimationTest, EachDeathPlaysItsOwnState) {
    for (DeathState d : {DeathState::Default, DeathState::Lava, DeathState::Fall, DeathState::Explode,
                         DeathState::Die1}) {
        anim->StartRunning();
        Frames(5);
        anim->SetDeath(d);
        Frames(3);
        EXPECT_EQ(State(), Anim::DeathStateName(d));
        EXPECT_EQ(anim->lastDeathState, d);
    }
    anim->SetBackwardFall();
    Frames(3);
    EXPECT_EQ(State(), "SweepFall");
}

TEST_F(AgentAnimationTest, DiveBlendRampsAndARequestMidwayStartsFromWhereItIs) {
    anim->SetDiveBlend(true);
    Frames(3); // 0.05 s of the 0.12 s ramp
    const float mid = animator->GetFloat("fallBlend");
    EXPECT_GT(mid, 0.1f);
    EXPECT_LT(mid, 0.9f);

    anim->SetDiveBlend(false);
    Frames(1);
    // One frame into the reverse ramp: it starts at the current value, not at either end.
    const float step = engine::Time::deltaTime / 0.12f;
    EXPECT_NEAR(animator->GetFloat("fallBlend"), mid * (1.0f - step), 1e-5f);
    Frames(20);
    EXPECT_EQ(animator->GetFloat("fallBlend"), 0.0f);
    EXPECT_FALSE(anim->diveActive);

    anim->SetDiveBlend(true);
    Frames(20);
    EXPECT_EQ(animator->GetFloat("fallBlend"), 1.0f);
}

TEST_F(AgentAnimationTest, IdleCrossFadesToANamedIdleAndEntryPicksAVariation) {
    struct Case {
        std::vector<std::string> names;
        std::set<int> indices; // every idleRandomIndex the entries may give, and all of them turn up
    };
    const Case cases[] = {
        {{"Idle", "IdleWave"}, {0}},
        {{"Idle", "IdleWave", "IdleCheer"}, {0, 1}},
    };
    for (const Case& c : cases) {
        w.control->idleStateStrings = c.names;
        std::set<std::string> states;
        std::set<int> indices;
        for (int k = 0; k < 40; ++k) {
            anim->StartRunning();
            Frames(2);
            anim->SetIdle();
            EXPECT_TRUE(animator->GetBool("isIdle"));
            Frames(2);
            states.insert(State());
            if (State() == "Idle") indices.insert(animator->GetInteger("idleRandomIndex"));
        }
        EXPECT_EQ(states, std::set<std::string>(c.names.begin(), c.names.end()));
        EXPECT_EQ(indices, c.indices);
    }
}

TEST_F(AgentAnimationTest, IdleWithoutNamesWarnsAndStaysPut) {
    w.control->idleStateStrings.clear();
    anim->StopIdle();
    anim->StartRunning();
    Frames(10);
    engine::LogCapture log;
    anim->SetIdle();
    Frames(5);
    EXPECT_EQ(State(), "running");
    bool warned = false;
    for (const auto& l : log.lines())
        warned |= l.level == engine::LogLevel::Warning && l.text.find("idle") != std::string::npos;
    EXPECT_TRUE(warned);
}

} // namespace
} // namespace stampede
