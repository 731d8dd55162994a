// Burst hexagon walls from the real template on a floor, a heavy ball ploughing through them: the cost
// of a physics step while the pieces fall and while they settle, and how many are still awake at the
// end, with the world's sleep delay (row 0) and with a shorter delay of the pieces' own (tenths of a
// second), and with resting pieces held in place or left to the world (hold delay in tenths, 0: off).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/content/Templates.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/reflect/Reflect.h"
#include "game/obstacles/HexWallHolder.h"
#include "game/obstacles/HexWallSingle.h"

using namespace stampede;

namespace {

void BM_BurstHexWalls(benchmark::State& state) {
    const float delay = float(state.range(0)) / 10.0f;
    const float hold = float(state.range(1)) / 10.0f;
    double burst = 0, rest = 0, awake = 0, held = 0, runs = 0;
    constexpr int kBurstSteps = 100, kRestSteps = 100; // 2 s falling, then 2 s settling
    for (auto _ : state) {
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        engine::Physics::LoadLayerCollisionMatrix(engine::ContentPaths::Root() + "/layers.json");
        {
            engine::Engine engine{engine::EngineConfig{.headless = true, .simulatedFrameTime = 0.02f}};
            engine::PhysicsWorld physics;
            engine::Scene scene{"HexWalls"};
            auto* floor = scene.CreateGameObject("Floor");
            floor->layer = engine::LayerMask::NameToLayer("Ground");
            floor->transform()->SetPosition({0, -0.5f, 20});
            floor->AddComponent<engine::BoxCollider>()->SetSize({14, 1, 60});
            const engine::GameObject* proto = engine::Resources::Load("templates/HexWall");
            if (!proto) {
                state.SkipWithError("templates/HexWall did not load");
                return;
            }
            std::vector<HexWallHolder*> walls;
            for (float z : {10.0f, 19.0f, 28.0f})
                walls.push_back(engine::Instantiate(proto, {0, 0, z}, glm::quat(1, 0, 0, 0), nullptr)
                                    ->GetComponent<HexWallHolder>());
            engine.StepFrames(2);
            auto* ball = scene.CreateGameObject("Ball");
            ball->layer = engine::LayerMask::NameToLayer("Ragdoll");
            ball->transform()->SetPosition({0, 2.5f, 6});
            ball->AddComponent<engine::SphereCollider>()->SetRadius(1.0f);
            auto* rb = ball->AddComponent<engine::Rigidbody>();
            rb->SetMass(20);
            rb->SetVelocity({0, 0, 16});
            for (HexWallHolder* w : walls) {
                w->ActivateAllHex();
                for (auto& h : w->hexWalls) {
                    h->rb->SetSleepDelay(delay);
                    h->restHoldDelay = hold;
                }
            }
            const auto t0 = std::chrono::steady_clock::now();
            engine.StepFrames(kBurstSteps);
            const auto t1 = std::chrono::steady_clock::now();
            engine.StepFrames(kRestSteps);
            const auto t2 = std::chrono::steady_clock::now();
            burst += std::chrono::duration<double>(t1 - t0).count() / kBurstSteps;
            rest += std::chrono::duration<double>(t2 - t1).count() / kRestSteps;
            for (HexWallHolder* w : walls)
                for (auto& h : w->hexWalls)
                    if (h->isHeld())
                        held += 1;
                    else
                        awake += h->rb->IsSleeping() ? 0 : 1;
            runs += 1;
        }
        engine::Resources::Unload();
    }
    state.counters["us_per_step_falling"] = burst / runs * 1e6;
    state.counters["us_per_step_resting"] = rest / runs * 1e6;
    state.counters["pieces_awake_at_4s"] = awake / runs;
    state.counters["pieces_held_at_4s"] = held / runs;
}
BENCHMARK(BM_BurstHexWalls)
    ->ArgNames({"sleepDelayTenths", "holdTenths"})
    ->Args({0, 0})
    ->Args({5, 0})
    ->Args({5, 2})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
