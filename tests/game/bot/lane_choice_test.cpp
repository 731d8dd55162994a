// The bot skips the drop probes of lanes that cannot win without them. On roads full of holes, hazards
// and waiting runners, a bot that probes every lane must choose exactly what the skipping one chooses.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "game/bot/AutoplayBot.h"
#include "tests/game/crowd/CrowdTestWorld.h"

namespace stampede {
namespace {

constexpr int kObstacleLayer = 10;

TEST(AutoplayBotLanes, SkippingHopelessDropProbesChoosesWhatProbingEveryLaneChooses) {
    std::set<float> chosen;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(::testing::Message() << "road " << seed);
        testing::CrowdTestWorld w;
        engine::Layers::SetName(kObstacleLayer, "Obstacle");
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        // Road cells 1.5 m wide and 3 m long, a quarter of them missing.
        for (float z = -4.5f; z < 42.0f; z += 3.0f)
            for (float x = -5.25f; x < 6.0f; x += 1.5f)
                if (u(rng) > 0.25f) w.Box("Road", {x, -0.5f, z}, {1.5f, 1.0f, 3.0f});
        for (int i = 0; i < 10; ++i)
            w.Box("Block", {-4.5f + 9.0f * u(rng), 0.75f, 4.0f + 30.0f * u(rng)}, {1.0f, 1.5f, 0.5f}, kObstacleLayer);
        for (int i = 0; i < 12; ++i) w.Runner({-4.0f + 8.0f * u(rng), 0.0f, 2.0f + 28.0f * u(rng)}, false, false);

        AutoplayBot* skipping = w.scene.CreateGameObject("Bot")->AddComponent<AutoplayBot>();
        AutoplayBot* probing = w.scene.CreateGameObject("ProbingBot")->AddComponent<AutoplayBot>();
        probing->probeEveryLane = true;
        w.engine.StepFrames(1);
        // Both see the same hazards each time (only drop probes are skipped), so their memories agree.
        for (int k = 0; k < 40; ++k) {
            const glm::vec3 centre(-3.0f + 6.0f * u(rng), w.handler->agentPivotHeight, -2.0f + 0.6f * float(k));
            const float expected = probing->ChooseLane(centre);
            EXPECT_EQ(skipping->ChooseLane(centre), expected) << "centre " << centre.x << ", " << centre.z;
            chosen.insert(expected);
            w.engine.StepFrames(1);
        }
    }
    // The roads made the choice matter: it moved between several lanes.
    EXPECT_GE(chosen.size(), 4u);
}

} // namespace
} // namespace stampede
