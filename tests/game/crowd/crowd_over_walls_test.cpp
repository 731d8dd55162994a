// A crowd running over walls it has to climb loses nobody where nothing kills: runners that come down on
// a wall's lip slide off it instead of sticking to the face, far behind the others, until the straggler
// rule culls them (that also held back the whole crowd, whose centre they dragged behind).
#include <gtest/gtest.h>

#include "engine/physics/Physics.h"
#include "tests/game/crowd/CrowdTestWorld.h"

namespace stampede {
namespace {

TEST(CrowdOverWalls, EveryRunnerCrossesTheWalls) {
    testing::CrowdTestWorld w;
    engine::Physics::ResetLayerCollisionMatrix();
    engine::Physics::IgnoreLayerCollision(testing::kAgentLayer, testing::kAgentLayer); // as in the game
    const float width = 24.0f;
    w.Box("Road", {0, -0.5f, 60.0f}, {width, 1.0f, 140.0f});
    for (float z : {16.0f, 56.0f}) // 2.5 m high, 8 m deep: climb, run on top, jump down
        w.Box("Wall", {0, 1.25f, z + 4.0f}, {width, 2.5f, 8.0f}, testing::kWallLayer);
    w.Box("SideR", {width * 0.5f + 1.0f, 3.0f, 60.0f}, {2, 8, 140}, testing::kWallLayer);
    w.Box("SideL", {-width * 0.5f - 1.0f, 3.0f, 60.0f}, {2, 8, 140}, testing::kWallLayer);

    constexpr int kRunners = 100;
    for (int k = 0; k < kRunners; ++k)
        w.Runner({float(k % 10) * 1.4f - 6.3f, 1.0f, 10.0f - float(k / 10) * 1.4f}, true);
    int killed = 0;
    w.handler->onAgentKilled += [&killed](ParkourAgent*) { ++killed; };
    w.Play();

    // Past the second wall (about 14 s of running), then a little more for the stragglers to come down.
    ASSERT_TRUE(w.StepUntil([&] { return w.centre->position().z > 75.0f; }, 60 * 30))
        << "the crowd stalled at z " << w.centre->position().z;
    w.engine.StepFrames(60);
    EXPECT_EQ(killed, 0);
    EXPECT_EQ(w.handler->agents.size(), size_t(kRunners));
    for (ParkourAgent* a : w.handler->agents)
        EXPECT_GT(a->transform()->position().z, 64.0f) << a->gameObject()->name << " was left behind";
}

} // namespace
} // namespace stampede
