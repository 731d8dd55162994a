// A running effect must not allocate once it has warmed up: every particle array is reused.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/AllocationCounter.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/particles/ParticleSimulation.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemForceField.h"

using namespace stampede::engine;

namespace {

struct Collector : Component {
    ParticleSystem* ps = nullptr;
    std::vector<Particle> inside;
    int paid = 0;
    bool OnMessage(std::string_view m) override {
        if (m != "OnParticleTrigger") return false;
        const int n = ps->GetTriggerParticles(ParticleSystemTriggerEventType::Inside, inside);
        for (int i = 0; i < n; ++i)
            inside[size_t(i)].remainingLifetime = -1.0f;
        ps->SetTriggerParticles(ParticleSystemTriggerEventType::Inside, inside);
        paid += n;
        return true;
    }
};

TEST(ParticleSteadyState, LoopingEffectsDoNotAllocatePerFrame) {
    if (!AllocationCounter::Available()) GTEST_SKIP() << "allocation counting needs the plain allocator";
    Engine engine({.headless = true, .simulatedFrameTime = 1.0f / 60.0f});
    Scene scene("Steady");
    GameObject* field = scene.CreateGameObject("Field");
    field->transform()->SetPosition(Vector3(0, 3, 0));
    field->AddComponent<ParticleSystemForceField>()->gravity = 30.0f;

    GameObject* go = scene.CreateGameObject("Fountain");
    go->SetActive(false);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->main.startLifetime = MinMaxCurve(0.5f, 1.5f);
    ps->main.startSpeed = MinMaxCurve(1.0f, 4.0f);
    ps->main.gravityModifier = 0.5f;
    ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
    ps->emission.rateOverTime = 200.0f;
    ps->emission.bursts.push_back({});
    ps->colorOverLifetime.enabled = true;
    ps->sizeOverLifetime.enabled = true;
    ps->rotationOverLifetime.enabled = true;
    ps->externalForces.enabled = true;
    ps->trigger.enabled = true;
    ps->trigger.inside = ParticleSystemOverlapAction::Callback;
    ps->trigger.SetCollider(0, field->transform());
    auto* collector = go->AddComponent<Collector>();
    collector->ps = ps;
    go->SetActive(true);

    engine.StepFrames(600); // warm up: arrays reach the effect's peak
    const uint64_t before = AllocationCounter::Count();
    engine.StepFrames(300);
    for (int i = 0; i < 300; ++i)
        ParticleSimulation::Get()->BuildRenderData();
    const uint64_t allocations = AllocationCounter::Count() - before;
    EXPECT_GT(ps->particleCount(), 50);
    EXPECT_GT(collector->paid, 0) << "the trigger path should have run";
    EXPECT_EQ(allocations, 0u);
}

} // namespace

// A pool makes its effect copies live one at a time and puts each away; later the game enables many of
// them together. Enabling them must not grow the simulation's list of live systems.
TEST(ParticleSteadyState, PooledCopiesGoingLiveTogetherDoNotAllocate) {
    if (!AllocationCounter::Available()) GTEST_SKIP() << "allocation counting needs the plain allocator";
    Engine engine({.headless = true, .simulatedFrameTime = 1.0f / 60.0f});
    Scene scene("Pool");
    std::vector<GameObject*> copies;
    for (int i = 0; i < 300; ++i) {
        GameObject* go = scene.CreateGameObject("Puff");
        go->AddComponent<ParticleSystem>()->emission.rateOverTime = 0.0f;
        go->SetActive(false); // made, played, put away
        copies.push_back(go);
    }
    engine.Step(); // the copies have started, as a level's pools have by the time they are used
    const uint64_t before = AllocationCounter::Count();
    for (GameObject* go : copies)
        go->SetActive(true);
    EXPECT_EQ(AllocationCounter::Count() - before, 0u);
    EXPECT_EQ(ParticleSimulation::Get()->systemCount(), 300);
}
