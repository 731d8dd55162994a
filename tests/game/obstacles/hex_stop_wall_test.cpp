// The boss's stop wall, moved behind the landing point when the knock-back starts, takes away the hexagon
// wall it stands in (that wall could never be reached) and leaves the others standing.
#include <gtest/gtest.h>

#include "engine/content/Resources.h"
#include "engine/content/Templates.h"
#include "game/finish/MinigameBoss.h"
#include "game/obstacles/HexWallHolder.h"
#include "tests/game/crowd/CrowdTestWorld.h"

using namespace stampede;
using namespace stampede::testing;

namespace {

TEST(HexStopWall, TheWallUnderTheMovedStopWallIsTakenAwayBeforeTheFlight) {
    CrowdTestWorld world;
    engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
    world.control->hexLayerMask = engine::LayerMask::GetMask("Hex");
    world.control->wallDistanceAfterRagdoll = 15.0f;

    // Hexagon walls from the real template at 15 m (where the stop wall will stand) and at 30 m.
    const engine::GameObject* proto = engine::Resources::Load("templates/HexWall");
    ASSERT_NE(proto, nullptr);
    engine::GameObject* under = engine::Instantiate(proto, {0, 0, 15}, glm::quat(1, 0, 0, 0), nullptr);
    engine::GameObject* beyond = engine::Instantiate(proto, {0, 0, 30}, glm::quat(1, 0, 0, 0), nullptr);
    ASSERT_TRUE(under && beyond);

    // A boss with no referee: the punch weight is 0, so it lands where it stands and the stop wall goes
    // 15 m past that.
    auto* bossObject = world.scene.CreateGameObject("Boss");
    bossObject->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    auto* boss = bossObject->AddComponent<MinigameBoss>();
    auto* minT = world.scene.CreateGameObject("MinDeath", bossObject->transform())->transform();
    auto* maxT = world.scene.CreateGameObject("MaxDeath", bossObject->transform())->transform();
    maxT->SetPosition({0, 0, 40});
    auto* wall = world.Box("StopWall", {0, 6, 60}, {16, 12, 1}, kWallLayer);
    boss->minDeathTarget.Reset(minT);
    boss->maxDeathTarget.Reset(maxT);
    boss->wallCol.Reset(wall->GetComponent<engine::BoxCollider>());
    world.engine.StepFrames(2);

    boss->Lose();
    EXPECT_FLOAT_EQ(wall->transform()->position().z, 15.0f);
    EXPECT_FALSE(under->activeSelf()) << "the wall inside the stop wall stays up";
    EXPECT_TRUE(beyond->activeSelf());
    EXPECT_TRUE(under->GetComponent<HexWallHolder>() != nullptr);
}

} // namespace
