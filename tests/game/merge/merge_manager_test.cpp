// Merging a running crowd into the giant and dissolving it again, through a real headless scene:
// real runner template, real physics, the crowd handler stepping its members.
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/physics/CapsuleCollider.h"
#include "game/merge/MergeManager.h"
#include "tests/game/crowd/CrowdTestWorld.h"

using namespace stampede;
using namespace stampede::testing;

namespace {

struct MergeWorld : CrowdTestWorld {
    MergeManager* merge = nullptr;
    std::vector<ParkourAgent*> runners;

    explicit MergeWorld(int crowdSize, int levelAgents) {
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        control->charCapsuleRadiusRange = {0.4f, 1.2f};
        control->charCapsuleHeightRange = {2.0f, 4.0f};
        control->SetAbsorbGain(levelAgents);
        merge = scene.CreateGameObject("Merge")->AddComponent<MergeManager>();
        merge->characterLayerMask = engine::LayerMask::GetMask("Agent", "Pulled");
        merge->AllocateColliderBuffer(levelAgents);
        Box("Floor", {0, -0.5f, 150}, {20, 1, 320});
        // A loose row across the road: every runner at its own distance from the middle.
        for (int k = 0; k < crowdSize; ++k) {
            const float x = (k % 2 ? -1.0f : 1.0f) * (0.35f + 0.55f * float(k)) * 0.5f + 0.1f;
            runners.push_back(Runner({x, 1.0f, 2.0f + 0.3f * float(k % 3)}, true));
        }
    }

    int Count(MergeStateAgent s) const {
        return int(std::count_if(runners.begin(), runners.end(),
                                 [s](ParkourAgent* a) { return a->CurrentMergeStateAgent == s; }));
    }
};

TEST(Merge, PullsNearestFirstOnThePacingRampAndGrowsTheGiant) {
    struct Case {
        int levelAgents;
        float growth;
    };
    // 10 absorbed: 12.5 % each (11 agents, saturates at 8) or 6.25 % each (21 agents).
    for (const Case c : {Case{11, 1.0f}, Case{21, 0.625f}}) {
        SCOPED_TRACE(c.levelAgents);
        MergeWorld w(11, c.levelAgents);
        w.Play();
        w.engine.StepFrames(10);

        // The order the merge should take: nearest to the crowd centre first, the giant excluded.
        w.handler->UpdateCenter();
        std::vector<std::pair<float, ParkourAgent*>> byDistance;
        for (ParkourAgent* a : w.runners)
            byDistance.push_back({glm::length(w.centre->position() - a->transform()->position()), a});
        std::stable_sort(byDistance.begin(), byDistance.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });

        w.merge->MergeTest();
        ASSERT_EQ(w.merge->currentMergeState, MergeStateManager::Merge);
        ParkourAgent* giant = w.merge->centerAgent.get();
        ASSERT_EQ(giant, byDistance.front().second);
        EXPECT_EQ(w.handler->overridenCenterAgent, giant);

        std::vector<ParkourAgent*> pulled;
        std::vector<double> pulledAt;
        auto record = [&] {
            for (ParkourAgent* a : w.runners)
                if (a->CurrentMergeStateAgent != MergeStateAgent::Free &&
                    std::find(pulled.begin(), pulled.end(), a) == pulled.end()) {
                    pulled.push_back(a);
                    pulledAt.push_back(engine::Time::time);
                }
        };
        record();
        ASSERT_TRUE(w.StepUntil(
            [&] {
                record();
                return w.merge->currentMergeState == MergeStateManager::MergedGiant;
            },
            600));

        ASSERT_EQ(pulled.size(), 10u);
        for (size_t k = 0; k < pulled.size(); ++k)
            EXPECT_EQ(pulled[k], byDistance[k + 1].second) << "pull " << k;
        // Pauses: 0.4 s first, shrinking along the linear ramp to 0.2 s once 1.5 s have passed
        // (each rounded up to whole frames).
        const double frame = 1.0 / 60.0 + 1e-6;
        EXPECT_NEAR(pulledAt[1] - pulledAt[0], 0.4, frame);
        for (size_t k = 2; k < pulledAt.size(); ++k)
            EXPECT_LE(pulledAt[k] - pulledAt[k - 1], pulledAt[k - 1] - pulledAt[k - 2] + frame);
        EXPECT_NEAR(pulledAt.back() - pulledAt[pulledAt.size() - 2], 0.2, frame);

        EXPECT_EQ(w.Count(MergeStateAgent::Merged), 10);
        EXPECT_EQ(w.merge->mergedAgents.size(), 10u);
        EXPECT_TRUE(w.merge->forceAppliedAgents.empty());
        EXPECT_FLOAT_EQ(w.control->currentScaleLerp, c.growth);
        // Absorbed runners are out of the crowd, hidden, and no longer stepped.
        w.engine.StepFrames(2);
        EXPECT_EQ(w.handler->agents.size(), 1u);
        for (ParkourAgent* a : pulled) {
            EXPECT_FALSE(a->isEnabled);
            EXPECT_FALSE(a->closableObjects[0]->activeSelf());
        }
        // The body settles on the growth level once the merge has ended.
        EXPECT_NEAR(giant->agentCollider->radius(), 0.4f + 0.8f * c.growth, 1e-4f);
        EXPECT_NEAR(giant->agentCollider->center().y, (2.0f + 2.0f * c.growth - 2.0f) / 2.0f, 1e-4f);
    }
}

TEST(Merge, DissolveReturnsEveryAbsorbedRunnerAroundTheGiant) {
    MergeWorld w(11, 11);
    w.Play();
    w.engine.StepFrames(5);
    w.merge->MergeTest();
    ASSERT_TRUE(w.StepUntil([&] { return w.merge->currentMergeState == MergeStateManager::MergedGiant; }));
    ParkourAgent* giant = w.merge->centerAgent.get();
    ASSERT_NE(giant, nullptr);

    {
        engine::LogCapture log;
        w.merge->MergeTest();
        EXPECT_TRUE(log.Contains("not fucking free to merge"));
    }
    w.merge->DissolveTest();
    ASSERT_EQ(w.merge->currentMergeState, MergeStateManager::Dissolve);
    // The ring is sized by the giant's radius at each release; the body eases back up meanwhile,
    // so allow for one frame's change.
    float lastRadius = giant->agentCollider->radius();
    std::map<ParkourAgent*, bool> checked;
    ASSERT_TRUE(w.StepUntil(
        [&] {
            const float now = giant->agentCollider->radius();
            const float r = std::min(now, lastRadius);
            const float outer = std::max(w.control->maxDissolveAgentsRadius, 1.5f * std::max(now, lastRadius));
            lastRadius = now;
            const glm::vec3 g = giant->rb->position();
            for (ParkourAgent* a : w.runners) {
                if (a == giant || a->CurrentMergeStateAgent != MergeStateAgent::Free || checked[a]) continue;
                checked[a] = true;
                // Dropped in the ring around the giant, at its body's height.
                const glm::vec3 d = a->transform()->position() - g;
                const float planar = std::sqrt(d.x * d.x + d.z * d.z);
                EXPECT_GE(planar, r - 0.2f);
                EXPECT_LE(planar, outer + 0.3f);
                EXPECT_TRUE(a->isEnabled);
            }
            return w.merge->currentMergeState == MergeStateManager::Free;
        },
        600));
    w.engine.StepFrames(2);
    EXPECT_EQ(w.handler->agents.size(), 11u);
    EXPECT_EQ(w.Count(MergeStateAgent::Free), 11);
    EXPECT_EQ(w.merge->centerAgent.get(), nullptr);
    EXPECT_FALSE(w.handler->isGiantOverriding);
    EXPECT_FLOAT_EQ(w.control->currentScaleLerp, 0.0f);
    // Released runners fall back in and run again.
    ASSERT_TRUE(w.StepUntil([&] {
        return std::all_of(w.runners.begin(), w.runners.end(), [](ParkourAgent* a) {
            return a->currentMoveState == ParkourAgent::moveState::run;
        });
    }));
    // A new merge may start.
    w.merge->MergeTest();
    EXPECT_EQ(w.merge->currentMergeState, MergeStateManager::Merge);
}

TEST(Merge, RunnerKilledInFlightLeavesTheMergeConsistent) {
    MergeWorld w(11, 21);
    w.Play();
    w.engine.StepFrames(5);
    w.merge->MergeTest();
    // Wait for a second runner in flight, then kill it before it arrives.
    ParkourAgent* victim = nullptr;
    ASSERT_TRUE(w.StepUntil([&] {
        if (w.merge->forceAppliedAgents.empty()) return false;
        victim = w.merge->forceAppliedAgents.back().get();
        return w.merge->mergedAgents.size() >= 1;
    }));
    ASSERT_NE(victim, nullptr);
    ASSERT_EQ(victim->CurrentMergeStateAgent, MergeStateAgent::ForceBeingApplied);
    victim->KillAgent(DeathState::Default);
    EXPECT_EQ(std::count(w.merge->forceAppliedAgents.begin(), w.merge->forceAppliedAgents.end(), victim), 0);

    ASSERT_TRUE(w.StepUntil([&] { return w.merge->currentMergeState == MergeStateManager::MergedGiant; }));
    EXPECT_EQ(w.merge->mergedAgents.size(), 9u);
    for (const auto& r : w.merge->mergedAgents) EXPECT_NE(r.get(), victim);
    // Nine absorptions of 6.25 %, none counted twice.
    EXPECT_FLOAT_EQ(w.control->currentScaleLerp, 0.5625f);
    w.engine.StepFrames(2);
    // The giant is the only one left in the crowd; the victim is nowhere.
    ASSERT_EQ(w.handler->agents.size(), 1u);
    EXPECT_EQ(w.handler->agents[0], w.merge->centerAgent.get());
}

TEST(Merge, ForcedMergeAbsorbsWaitingAndFlyingAtOnceAndEndsOnce) {
    MergeWorld w(11, 21);
    w.Play();
    w.engine.StepFrames(5);
    w.merge->ForceMergeIfAny(); // outside a merge: nothing
    EXPECT_EQ(w.merge->currentMergeState, MergeStateManager::Free);

    int ends = 0;
    w.merge->onMergeEnd.AddListener([&] { ++ends; });
    w.merge->StartMerge(w.handler->agents);
    w.engine.StepFrames(3);
    ASSERT_GE(w.merge->forceAppliedAgents.size(), 1u);
    w.merge->ForceMergeIfAny();
    EXPECT_EQ(w.merge->currentMergeState, MergeStateManager::MergedGiant);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(w.Count(MergeStateAgent::Merged), 10);
    EXPECT_FLOAT_EQ(w.control->currentScaleLerp, 0.625f);
    w.engine.StepFrames(30);
    EXPECT_EQ(ends, 1);
}

TEST(Merge, ZoneEntriesIgnoreTheWrongState) {
    MergeWorld w(1, 1);
    w.Play();
    engine::LogCapture log;
    w.merge->MergeTest(); // a crowd of one does not merge at a zone
    EXPECT_EQ(w.merge->currentMergeState, MergeStateManager::Free);
    w.merge->DissolveTest();
    EXPECT_TRUE(log.Contains("not fucking free to dissolve"));
    EXPECT_EQ(w.merge->currentMergeState, MergeStateManager::Free);
}

} // namespace
