// The finish through a real headless scene: real runner template, real physics, the crowd handler
// stepping its members into the finish line, the level's merge manager gathering them.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "game/finish/FinishSequenceMoveToPos.h"
#include "game/finish/FinishSequenceTreshold.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/merge/MergeManager.h"
#include "tests/game/crowd/CrowdTestWorld.h"

using namespace stampede;
using namespace stampede::testing;

namespace {

// Adds a level, its merge manager and a finish line to the crowd world. The constructor leaves
// everything standing still, so a test can move runners, add triggers or switch the line off
// before it calls Play().
struct FinishWorld : CrowdTestWorld {
    LevelScript* level = nullptr;
    MergeManager* merge = nullptr;
    FinishSequenceTreshold* line = nullptr;
    // Ordered front to back: index 0 starts nearest the line and back() is the rearmost, which the
    // tests rely on when they pick a leader or a straggler.
    std::vector<ParkourAgent*> runners;

    // A crowd of `crowdSize` in single file along the road, a finish line at z = 12.
    explicit FinishWorld(int crowdSize) {
        // The names have to be loaded before the GetMask calls below look layers up by name.
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        control->characterLayerMask = engine::LayerMask::GetMask("Agent");
        control->charCapsuleRadiusRange = {0.4f, 1.2f};
        control->charCapsuleHeightRange = {2.0f, 4.0f};
        control->SetAbsorbGain(crowdSize);
        auto* levelObject = scene.CreateGameObject("Level");
        level = levelObject->AddComponent<LevelScript>();
        level->_levelIsDone = true; // nothing to build
        merge = levelObject->AddComponent<MergeManager>();
        merge->characterLayerMask = engine::LayerMask::GetMask("Agent", "Pulled");
        merge->AllocateColliderBuffer(crowdSize);
        level->mergeManager.Reset(merge);
        LevelManager::_currentLevel.Reset(level);
        Box("Floor", {0, -0.5f, 100}, {20, 1, 220});
        // One unit deep around z = 12, so it spans 11.5 to 12.5, and a runner's collider touches
        // it before the runner's own position passes 12.
        auto* finish = TriggerVolume("Finish", {0, 1.5f, 12}, {20, 3, 1});
        line = finish->AddComponent<FinishSequenceTreshold>();
        // x cycles through -0.6, 0 and 0.6 while z drops by 1.6 per runner: five runners start at
        // z = 9, 7.4, 5.8, 4.2 and 2.6, all short of the line.
        for (int k = 0; k < crowdSize; ++k)
            runners.push_back(Runner({0.6f * float(k % 3) - 0.6f, 1.0f, 9.0f - 1.6f * float(k)}, true));
    }
    // The current level is static and would outlive this scene. A destructor body runs before the
    // base class is torn down, so the pointer is cleared while the level still exists.
    ~FinishWorld() { LevelManager::_currentLevel.Reset(nullptr); }

    // Counts by position alone, not from the line's own table, so the tests have a measure
    // independent of the code they check.
    int Crossed() const {
        int n = 0;
        for (ParkourAgent* a : runners)
            if (a->transform()->position().z > 12.0f) ++n;
        return n;
    }
};

TEST(FinishSequence, GatherStartsWhenTheLastMemberCrossesOrDiesShortOfTheLine) {
    for (const bool lastDies : {false, true}) {
        SCOPED_TRACE(lastDies ? "the last one dies" : "every one crosses");
        FinishWorld w(5);
        ParkourAgent* last = w.runners.back();
        // The fourth runner starts at z = 4.2, so this gap of about ten units lets four cross
        // while the last is still well short, as asserted before it is killed.
        if (lastDies) last->transform()->SetPosition({0, 1.0f, -6.0f}); // far behind the others
        w.Play();

        // The first crossing fills the table with the whole crowd; the gather waits for everyone.
        ASSERT_TRUE(w.StepUntil([&] { return w.Crossed() >= 1; }, 300));
        w.engine.StepFrames(1);
        EXPECT_EQ(w.line->AgentToHasCrossed.size(), 5u);
        ASSERT_TRUE(w.StepUntil([&] { return w.Crossed() >= 4; }, 300));
        // Four of five are across; the extra frames give a gather that wrongly ignores the missing
        // one time to show itself.
        w.engine.StepFrames(2);
        EXPECT_FALSE(w.line->gatherStarted());
        EXPECT_EQ(w.merge->currentMergeState, MergeStateManager::Free);

        if (lastDies) {
            ASSERT_LT(last->transform()->position().z, 12.0f);
            // Nobody else crosses after this, so only the death can complete the table and start
            // the gather.
            last->KillAgent(DeathState::Default);
            w.engine.StepFrames(1);
        } else {
            ASSERT_TRUE(w.StepUntil([&] { return w.Crossed() == 5; }, 300));
            w.engine.StepFrames(1);
        }
        EXPECT_TRUE(w.line->gatherStarted());
        ASSERT_EQ(w.merge->currentMergeState, MergeStateManager::Merge);

        // The giant-to-be stands while the others are pulled in, then runs on.
        ParkourAgent* giant = w.handler->overridenCenterAgent;
        ASSERT_NE(giant, nullptr);
        EXPECT_EQ(w.line->closestAgent, giant);
        // The gather may begin while the giant is in the air, so the stop is checked only once it
        // has left that state.
        ASSERT_TRUE(w.StepUntil([&] { return giant->currentMoveState != ParkourAgent::moveState::onAir; }, 120));
        EXPECT_EQ(giant->currentInputState, ParkourAgent::InputState::stop);
        ASSERT_TRUE(w.StepUntil([&] { return w.merge->currentMergeState == MergeStateManager::MergedGiant; }, 900));
        EXPECT_TRUE(w.line->didDelegateWork);
        EXPECT_EQ(giant->currentInputState, ParkourAgent::InputState::normal);
        // The giant itself is not counted: 5 - 1 = 4 when all cross, and 5 - 1 - 1 = 3 when one
        // has died.
        EXPECT_EQ(w.merge->mergedAgents.size(), lastDies ? 3u : 4u);
    }
}

TEST(FinishSequence, LateArrivalsAreLoggedAndTheLineDetachesWhenDisabled) {
    FinishWorld w(2);
    ParkourAgent* stranger = w.Runner({3.0f, 1.0f, 6.0f}, true, false); // on the agent layer, no member
    w.Play();
    engine::LogCapture log;
    // Puts the stranger straight into the trigger while both members, at z = 9 and 7.4, are still
    // short of it.
    stranger->rb->SetPosition({3.0f, 1.0f, 12.0f});
    w.engine.StepFrames(2);
    EXPECT_TRUE(log.Contains("Parkour agent key not found."));
    // The two entries are the crowd's members; the stranger gets none, and its entry does not
    // count towards the gather.
    EXPECT_EQ(w.line->AgentToHasCrossed.size(), 2u);
    EXPECT_FALSE(w.line->gatherStarted());

    // Once disabled, joins and deaths no longer reach the crossing table.
    w.line->SetEnabled(false);
    const size_t before = w.line->AgentToHasCrossed.size();
    // Raised by hand for a runner without an entry, so a line still listening could show up as a
    // third one.
    w.handler->onAgentAdded(stranger);
    EXPECT_EQ(w.line->AgentToHasCrossed.size(), before);
}

TEST(FinishSequence, FightPositionMovesAlongTheRoadForSmallGiants) {
    struct Case {
        float growth;
        float z;
    };
    // Authored marker at z = 30, maxZFromFightPosT = 6.
    for (const Case c : {Case{1.0f, 30.0f}, Case{0.5f, 33.0f}, Case{0.0f, 36.0f}, Case{1.7f, 30.0f}}) {
        SCOPED_TRACE(c.growth);
        FinishWorld w(1);
        auto* marker = w.scene.CreateGameObject("FightPos")->transform();
        marker->SetPosition({1.0f, 0.0f, 30.0f});
        auto* trigger = w.TriggerVolume("MoveToFight", {0, 1.5f, 16}, {20, 3, 1});
        auto* move = trigger->AddComponent<FinishSequenceMoveToPos>();
        move->fightPosT.Reset(marker);
        move->maxZFromFightPosT = 6.0f;
        w.control->currentScaleLerp = c.growth;
        w.line->SetEnabled(false); // no gather: the lone runner walks straight in
        w.Play();

        ParkourAgent* alone = w.runners[0];
        ASSERT_TRUE(w.StepUntil([&] { return move->isActivated; }, 300));
        EXPECT_FLOAT_EQ(marker->position().z, c.z);
        EXPECT_FLOAT_EQ(marker->position().x, 1.0f);
        EXPECT_EQ(alone->currentInputState, ParkourAgent::InputState::customDirected);
        EXPECT_EQ(alone->customInputDirectionTarget.get(), marker);
        // A second entry changes nothing.
        move->OnTriggerEnter(*alone->agentCollider);
        // Shifting twice would show here: at growth 0.5 the marker would end at 36, not 33.
        EXPECT_FLOAT_EQ(marker->position().z, c.z);
    }
}

TEST(FinishSequence, MoveTriggerIgnoresAnOrdinaryMemberOfABiggerCrowd) {
    FinishWorld w(3);
    auto* marker = w.scene.CreateGameObject("FightPos")->transform();
    auto* trigger = w.TriggerVolume("MoveToFight", {0, 1.5f, 20}, {20, 3, 1});
    auto* move = trigger->AddComponent<FinishSequenceMoveToPos>();
    move->fightPosT.Reset(marker);
    w.line->SetEnabled(false);
    w.Play();
    // The trigger ends at z = 20.5, so by now the runner has gone through it and the checks below
    // are not merely early.
    ASSERT_TRUE(w.StepUntil([&] { return w.runners[0]->transform()->position().z > 21.0f; }, 300));
    EXPECT_FALSE(move->isActivated);
    EXPECT_EQ(w.runners[0]->currentInputState, ParkourAgent::InputState::normal);
}

TEST(FinishSequence, RunnersSetDownPastTheLineCountAsCrossed) {
    // A dissolve close to the end puts runners down beyond the line: they never enter it.
    FinishWorld w(3);
    // Moves the three to z = 19, 17.4 and 15.8, all beyond the trigger's far face at 12.5.
    for (ParkourAgent* a : w.runners) a->transform()->SetPosition(a->transform()->position() + glm::vec3(0, 0, 10));
    w.Play();
    w.engine.StepFrames(2);
    EXPECT_TRUE(w.line->gatherStarted());
    EXPECT_EQ(w.merge->currentMergeState, MergeStateManager::Merge);
}

TEST(FinishSequence, AGiantMadeBeyondTheMoveTriggerIsSentOnAndFightsWhereItStands) {
    FinishWorld w(3);
    w.line->SetEnabled(false);
    auto* marker = w.scene.CreateGameObject("FightPos")->transform();
    marker->SetPosition({0, 0, 4});
    auto* trigger = w.TriggerVolume("MoveToFight", {0, 1.5f, 2}, {20, 3, 1}); // behind everyone
    auto* move = trigger->AddComponent<FinishSequenceMoveToPos>();
    move->fightPosT.Reset(marker);
    // Full growth adds no shift of its own, so if the marker leaves z = 4 it is because of where
    // the giant stands.
    w.control->currentScaleLerp = 1.0f;
    w.Play();
    // With the line disabled nothing else starts the gather, so it is started directly.
    w.merge->MergeTest();
    w.engine.StepFrames(2);
    EXPECT_FALSE(move->isActivated); // not while the giant is still gathering
    ASSERT_TRUE(w.StepUntil([&] { return w.merge->currentMergeState == MergeStateManager::MergedGiant; }, 900));
    ParkourAgent* giant = w.handler->overridenCenterAgent;
    ASSERT_TRUE(w.StepUntil([&] { return move->isActivated; }, 120));
    EXPECT_EQ(giant->currentInputState, ParkourAgent::InputState::customDirected);
    // The runners started at z = 5.8 or further on, so a marker left at 4 would fail this.
    EXPECT_GE(marker->position().z, giant->transform()->position().z - 0.5f);
}

} // namespace
