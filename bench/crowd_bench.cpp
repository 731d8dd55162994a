// Cost of the crowd: 50 to 400 runners on a level-like course (flat road, walls ahead to climb, ledges
// to jump off, side walls), one physics step per frame. Reports time per physics step and per runner,
// the game-time to wall-clock ratio, heap allocations per physics step once the crowd runs steadily,
// and how many runners are left at the end (nothing on this course kills a runner).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/content/Templates.h"
#include "engine/core/AllocationCounter.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/math/AnimationCurve.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/camera/CamFollow.h"
#include "game/core/GameControl.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/ui/ProgressBarManager.h"
#include "game/ui/UIManager.h"

using namespace stampede;

namespace {

constexpr float kStep = 0.02f;
long Allocs() {
    return long(engine::AllocationCounter::Count());
}

struct CrowdLevel {
    engine::Engine engine{engine::EngineConfig{.headless = true, .simulatedFrameTime = kStep}};
    engine::PhysicsWorld physics;
    engine::Scene scene{"CrowdBench"};
    AgentHandler* handler = nullptr;

    int runners = 0;

    CrowdLevel(int count, bool agentsCollide) : runners(count) {
        engine::ContentPaths::SetRoot(STAMPEDE_CONTENT_DIR);
        engine::Layers::SetName(3, "Agent");
        engine::Layers::SetName(7, "Ground");
        engine::Layers::SetName(13, "Wall");
        engine::Physics::ResetLayerCollisionMatrix();
        if (!agentsCollide) engine::Physics::IgnoreLayerCollision(3, 3);
        engine::Time::fixedDeltaTime = kStep;

        // The managers the crowd talks to every step, as in the game scene.
        scene.CreateGameObject("GameControl")->AddComponent<GameControl>();
        scene.CreateGameObject("CamFollow")->AddComponent<CamFollow>();
        scene.CreateGameObject("ProgressBar")->AddComponent<ProgressBarManager>();
        scene.CreateGameObject("UI")->AddComponent<UIManager>();
        auto* crowd = scene.CreateGameObject("AgentHandler");
        handler = crowd->AddComponent<AgentHandler>();
        handler->centerTransform.Reset(scene.CreateGameObject("Centre")->transform());
        handler->groundMask = engine::LayerMask::GetMask("Ground", "Wall");
        handler->proximityRadiusCurve = std::make_shared<engine::AnimationCurve>(
            std::vector<engine::Keyframe>{{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.6f, 0.0f, 0.0f}});
        BuildCourse();

        const engine::GameObject* proto = engine::Resources::Load("templates/Runner");
        // Rows of 16 across the road, the first row 6 m before the first wall and the others behind it,
        // so every size starts on open road.
        for (int k = 0; k < runners; ++k) {
            const glm::vec3 p(float(k % 16) * 1.2f - 9.0f, 1.0f, 10.0f - float(k / 16) * 1.2f);
            auto* agent =
                engine::Instantiate(proto, p, glm::quat(1, 0, 0, 0), nullptr)->GetComponent<ParkourAgent>();
            agent->isActivated = true;
            handler->agents.push_back(agent);
        }
        engine.StepFrames(1);
        GameManager::CanPlay = true;
        handler->OnStart();
    }
    ~CrowdLevel() { GameManager::CanPlay = false; }

    void Box(glm::vec3 center, glm::vec3 size, int layer) {
        auto* go = scene.CreateGameObject("Piece");
        go->layer = layer;
        go->transform()->SetPosition(center);
        go->AddComponent<engine::BoxCollider>()->SetSize(size);
    }

    // Repeating 60 m pieces: flat run, a 2.5 m wall ahead to climb with its top to run on, then a
    // ledge back down to the road; side walls line the whole road.
    void BuildCourse() {
        const float width = 24.0f;
        // A run-up behind the first piece holds the rows of the biggest crowd.
        Box({0, -0.5f, -40.0f}, {width, 1.0f, 40.0f}, 7);
        Box({width * 0.5f + 1.0f, 3.0f, -40.0f}, {2, 8, 40}, 13);
        Box({-width * 0.5f - 1.0f, 3.0f, -40.0f}, {2, 8, 40}, 13);
        for (int piece = 0; piece < 14; ++piece) {
            const float z0 = float(piece) * 60.0f - 20.0f;
            Box({0, -0.5f, z0 + 30.0f}, {width, 1.0f, 60.0f}, 7);          // road
            Box({0, 1.25f, z0 + 40.0f}, {width, 2.5f, 8.0f}, 13);          // wall ahead, 8 m deep top
            Box({width * 0.5f + 1.0f, 3.0f, z0 + 30.0f}, {2, 8, 60}, 13);  // right side wall
            Box({-width * 0.5f - 1.0f, 3.0f, z0 + 30.0f}, {2, 8, 60}, 13); // left side wall
        }
    }
};

// Where the runners ended, folded into a short number: a pure speed-up leaves it unchanged.
double EndState(const AgentHandler& handler) {
    uint64_t h = 1469598103934665603ull;
    for (const ParkourAgent* agent : handler.agents) {
        const glm::vec3 p = agent->transform()->position();
        for (int k = 0; k < 3; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &p[k], sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
    }
    return double(h % 100000u);
}

// The whole physics step: the crowd's queries and movement, then the world step.
void BM_CrowdPhysicsStep(benchmark::State& state) {
    CrowdLevel level(int(state.range(0)), state.range(1) != 0);
    level.engine.StepFrames(100); // two seconds: everyone running, buffers at their size
    const uint64_t steps0 = engine::Time::fixedStepCount;
    const float game0 = engine::Time::fixedTime;
    long allocs = 0;
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const long before = Allocs();
        level.engine.Step();
        allocs += Allocs() - before;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double steps = double(engine::Time::fixedStepCount - steps0);
    const double game = double(engine::Time::fixedTime - game0);
    state.counters["runners_left"] = double(level.handler->agents.size());
    state.counters["end_state"] = EndState(*level.handler);
    state.counters["us_per_step"] = wall / steps * 1e6;
    state.counters["us_per_runner"] = wall / steps * 1e6 / double(level.runners);
    state.counters["game_to_wall"] = game / wall;
    state.counters["allocs_per_step"] = double(allocs) / steps;
}
// The game's layers let runners pass through each other; the second set makes them collide.
BENCHMARK(BM_CrowdPhysicsStep)
    ->ArgNames({"runners", "agentsCollide"})
    ->Args({50, 0})
    ->Args({100, 0})
    ->Args({200, 0})
    ->Args({300, 0})
    ->Args({400, 0})
    ->Args({100, 1})
    ->Args({300, 1})
    ->Iterations(1500)
    ->Unit(benchmark::kMicrosecond);

// The crowd's own share: one crowd update (every runner's rays, proximity and velocity) without
// stepping the world, so positions stay put and every iteration does the same work.
void BM_CrowdUpdateOnly(benchmark::State& state) {
    CrowdLevel level(int(state.range(0)), false);
    level.engine.StepFrames(100);
    long allocs = 0;
    long iterations = 0;
    for (auto _ : state) {
        const long before = Allocs();
        level.handler->UpdateAgents();
        allocs += Allocs() - before;
        ++iterations;
    }
    state.counters["us_per_runner"] = benchmark::Counter(
        double(iterations) * double(level.runners), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_update"] = double(allocs) / double(iterations);
}
BENCHMARK(BM_CrowdUpdateOnly)->ArgName("runners")->Arg(50)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
