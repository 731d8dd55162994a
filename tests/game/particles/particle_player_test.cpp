// Particle players in a headless scene: a burst of one-second particles, played from a pool and taken
// back while its particles still live.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/particles/ParticleSimulation.h"
#include "engine/particles/ParticleSystem.h"
#include "game/particles/ParticleManager.h"
#include "game/particles/ParticlePlayer.h"
#include "game/pooling/ObjectPoolModule.h"

using namespace stampede;
using namespace stampede::engine;

namespace {

// Holds an inactive burst template and an uninitialised ParticleManager. Each test must fill
// MenuTickets before calling Initialize, because that call turns the tickets into pools.
class ParticlePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* managers = scene.CreateGameObject("Managers");
        registry = managers->AddComponent<ObjectPoolModule>();
        manager = managers->AddComponent<ParticleManager>();
        registry->Initialize();

        effect = scene.CreateGameObject("Burst");
        auto* ps = effect->AddComponent<ParticleSystem>();
        ps->main.loop = false;
        ps->main.duration = 0.1f;
        ps->main.startLifetime = 1.0f;
        ps->main.startSpeed = 0.0f;
        // With no continuous emission, all particles come from the single burst of ten and die at
        // about the same time, which lets the tests count frames to the last death.
        ps->emission.rateOverTime = 0.0f;
        ParticleBurst burst;
        burst.count = 10.0f;
        ps->emission.bursts = {burst};
        effect->AddComponent<ParticlePlayer>()->particleSystem = ps;
        effect->SetActive(false);
    }
    // The type is left at its default. The tests look the pool up as ParticleType::test, so they
    // depend on that default.
    ParticleManager::ParticlePlayerMenuTicket Ticket() {
        ParticleManager::ParticlePlayerMenuTicket t;
        t.objectToPool = effect;
        t.poolAmount = 2;
        return t;
    }
    // Gives the copy handed out by the latest spawn, or null when the type has no pool or nothing
    // was spawned.
    ParticlePlayer* Spawned() {
        ParticlePlayerPool* pool = nullptr;
        if (!ParticleManager::TryGetPool(ParticleType::test, pool)) return nullptr;
        GameObject* go = pool->GetSpawnInstance();
        return go ? go->GetComponent<ParticlePlayer>() : nullptr;
    }

    // The fixed frame time turns step counts into seconds: 6 frames are 0.1 s and 60 frames are 1
    // s.
    Engine engine{{.headless = true, .simulatedFrameTime = 1.0f / 60.0f}};
    ParticleSimulation particles;
    Scene scene{"Particles"};
    ObjectPoolModule* registry = nullptr;
    ParticleManager* manager = nullptr;
    GameObject* effect = nullptr;
};

TEST_F(ParticlePlayerTest, TicketsBuildOnePoolPerTypeAndAMissingTypePlaysNothing) {
    {
        LogCapture log;
        ParticleManager::PlayOnce(ParticleType::test, {0, 0, 0}, glm::quat(1, 0, 0, 0));
        EXPECT_TRUE(log.lines().empty()) << "no pool yet: nothing, and nothing logged";
    }
    // Both tickets carry the same default type, so the second one is warned about and only one
    // pool results.
    manager->MenuTickets = {Ticket(), Ticket()};
    LogCapture log;
    manager->Initialize();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "There are multiple particle player pool tickets with key: test"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Total of 1 particle player pools has been created"));
    EXPECT_EQ(manager->createdPools.size(), 1u);
}

TEST_F(ParticlePlayerTest, ATakenBackPlayerDeactivatesOnlyWhenItsLastParticleHasDied) {
    manager->MenuTickets = {Ticket()};
    manager->Initialize();
    ParticleManager::PlayOnce(ParticleType::test, {1, 2, 3}, glm::quat(1, 0, 0, 0));
    ParticlePlayer* p = Spawned();
    ASSERT_NE(p, nullptr);
    engine.StepFrames(6);
    ASSERT_GT(p->particleSystem->particleCount(), 0);

    // Taking the player back stops its emission but leaves it active with a reset pending, so live
    // particles are not cut off.
    ParticleManager::ResetPools();
    EXPECT_TRUE(p->gameObject()->activeSelf()) << "its particles still live";
    EXPECT_FALSE(p->particleSystem->isEmitting());
    EXPECT_TRUE(p->resetPending());
    // The burst is now at most 36 frames old, or 0.6 s. The next 40 frames bring it to 76, about
    // 1.27 s, past the one-second life.
    engine.StepFrames(30);
    EXPECT_TRUE(p->gameObject()->activeSelf());
    engine.StepFrames(40); // past the particles' one-second life
    EXPECT_FALSE(p->gameObject()->activeSelf());
    EXPECT_EQ(p->transform()->localPosition(), glm::vec3(0.0f));
}

TEST_F(ParticlePlayerTest, APlayerSpawnedAgainDuringItsFadeIsNotDeactivatedByTheEarlierReturn) {
    auto t = Ticket();
    // With a single copy and no growth, the second play has to reuse the player that is still
    // fading.
    t.poolAmount = 1;
    t.poolBehavior = Pool::emptyPoolBehavior::CallBack;
    manager->MenuTickets = {t};
    manager->Initialize();
    ParticleManager::PlayOnce(ParticleType::test, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    ParticlePlayer* p = Spawned();
    engine.StepFrames(6);
    ParticleManager::ResetPools(); // back in the pool, fading
    ASSERT_TRUE(p->resetPending());
    engine.StepFrames(10);

    ParticleManager::PlayOnce(ParticleType::test, {5, 0, 0}, glm::quat(1, 0, 0, 0));
    ASSERT_EQ(Spawned(), p) << "the only copy is handed out again";
    EXPECT_FALSE(p->resetPending());
    // The first burst is 86 frames old after this and the second about 70, so both have died. The
    // player still stays active, because the pending reset was cancelled by the new spawn and
    // nobody has returned it since.
    engine.StepFrames(70); // the first burst's particles die meanwhile
    EXPECT_TRUE(p->gameObject()->activeSelf());
    EXPECT_EQ(p->transform()->position(), glm::vec3(5, 0, 0));
}

} // namespace
