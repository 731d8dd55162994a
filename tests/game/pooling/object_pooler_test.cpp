/*
 * Checks how tickets become pools keyed by object type, and how callers then spawn from those
 * pools. The registry module is initialised first, then a test fills the ticket list and
 * initialises the pooler, and only after that do spawns find anything. Spawning goes through
 * static calls that reach the pooler in the scene, while the tests inspect its pool map directly.
 * A key without a pool, or a ray without a hit, must give null and leave the pools as they were.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "game/pooling/ObjectPoolModule.h"
#include "game/pooling/ObjectPooler.h"
#include "game/pooling/PoolPhysics.h"
#include "game/pooling/PooledObjectSpawner.h"

using namespace stampede;
using namespace stampede::engine;

namespace {
using OT = ObjectPooler::ObjectType;

// The pooler is left uninitialised here, since its tickets differ per test and have to be in place
// before Initialize reads them.
class ObjectPoolerTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* managers = scene.CreateGameObject("Managers");
        module = managers->AddComponent<ObjectPoolModule>();
        pooler = managers->AddComponent<ObjectPooler>();
        dust = scene.CreateGameObject("Dust");
        dust->SetActive(false);
        sparks = scene.CreateGameObject("Sparks");
        sparks->SetActive(false);
        module->Initialize();
    }
    // The raycast hook is static and would stay installed for later tests.
    void TearDown() override { PoolPhysics::SetRaycast(nullptr); }
    ObjectPooler::PoolMenuTicket Ticket(OT key, GameObject* tmpl) {
        ObjectPooler::PoolMenuTicket t;
        t.key = key;
        t.objectToPool = tmpl;
        t.poolAmount = 2;
        return t;
    }

    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Effects"};
    ObjectPoolModule* module = nullptr;
    ObjectPooler* pooler = nullptr;
    GameObject* dust = nullptr;
    GameObject* sparks = nullptr;
};

TEST_F(ObjectPoolerTest, DuplicateTicketsBuildOnePoolAndAreNamed) {
    // The two AgentDie tickets use different templates, so the surviving pool shows which ticket
    // was taken. Three tickets with one duplicate give two pools.
    pooler->MenuTickets = {Ticket(OT::AgentDie, dust), Ticket(OT::AgentDie, sparks),
                           Ticket(OT::AgentJump, sparks)};
    LogCapture log;
    pooler->Initialize();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "There are multiple pool tickets with key: AgentDie"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Total of 2 object pools has been created"));
    ASSERT_EQ(pooler->objectPools.size(), 2u);
    EXPECT_EQ(pooler->pools[OT::AgentDie]->templateObject.get(), dust) << "the first ticket wins";
}

TEST_F(ObjectPoolerTest, EmptyTicketListBuildsNothing) {
    LogCapture log;
    pooler->Initialize();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Total of 0 object pools has been created"));
    EXPECT_TRUE(pooler->pools.empty());
    // The default pool exists even when no ticket was given.
    ASSERT_NE(pooler->defaultPool, nullptr);
}

TEST_F(ObjectPoolerTest, MissingTypeSpawnsNothingAndWarns) {
    pooler->Initialize();
    LogCapture log;
    EXPECT_EQ(ObjectPooler::SpawnFromPool(OT::Temp), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Given key:Temp does not exist in the pools dictionary"));
    // Starting from a non-null pointer shows that a failed spawn clears the output instead of
    // leaving the caller's old value.
    GameObject* out = dust;
    EXPECT_FALSE(ObjectPooler::TrySpawnFromPool(OT::Temp, out));
    EXPECT_EQ(out, nullptr);
}

TEST_F(ObjectPoolerTest, TrySpawnGivesTheCopyJustSpawnedAndResetTakesAllBack) {
    pooler->MenuTickets = {Ticket(OT::CollectAgent, dust)};
    pooler->Initialize();
    GameObject* a = nullptr;
    GameObject* b = nullptr;
    ASSERT_TRUE(ObjectPooler::TrySpawnFromPool(OT::CollectAgent, a, {1, 2, 3}, glm::quat(1, 0, 0, 0)));
    // The first copy is still busy, so this spawn must give a different one. The position check on
    // the first copy comes afterwards, which also shows that the second spawn did not move it.
    ASSERT_TRUE(ObjectPooler::TrySpawnFromPool(OT::CollectAgent, b));
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->transform()->position(), glm::vec3(1, 2, 3));
    EXPECT_TRUE(a->activeSelf());
    pooler->ResetPools();
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
}

TEST_F(ObjectPoolerTest, RaySpawnerThatFindsNothingTakesNoCopy) {
    pooler->MenuTickets = {Ticket(OT::GiantWallExplosion, sparks)};
    pooler->Initialize();
    PoolPhysics::SetRaycast(
        [](const glm::vec3&, const glm::vec3&, float, int, PoolRayHit&) { return false; });
    auto* spawner = scene.CreateGameObject("Spawner")->AddComponent<PooledObjectSpawner>();
    spawner->spawnMethod = PooledObjectSpawner::SpawnMethod::Ray;
    spawner->key = OT::GiantWallExplosion;
    spawner->inputVector = {0, -1, 0};
    EXPECT_EQ(spawner->UseSpawner(), nullptr);
    // A count of 0 shows that the missed ray created no copy. It also relies on this pool creating
    // on demand, as a prefilled one would already count 2.
    EXPECT_EQ(pooler->pools[OT::GiantWallExplosion]->totalCreated, 0);
}
} // namespace
