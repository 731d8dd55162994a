// A whole level headless with a big crowd from the start: the game scene with real content, the bot
// playing the first level to its end. Reports game time over wall time, allocations per frame and per
// physics step over the run, and the crowd left at the end.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/content/Resources.h"
#include "engine/content/SceneManager.h"
#include "engine/core/AllocationCounter.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Random.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "engine/ui/UISystem.h"
#include "game/bot/AutoplayBot.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/StartCrowd.h"
#include "tests/support/GameSceneRig.h"

using namespace stampede;

namespace {

void BM_WholeLevel(benchmark::State& state) {
    const int crowd = int(state.range(0));
    double game = 0, wall = 0, frames = 0, steps = 0, allocs = 0, left = 0, runs = 0;
    for (auto _ : state) {
        engine::PlayerPrefs::Close(); // a fresh install, kept in memory
        engine::Random::InitState(1);
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        engine::Physics::LoadLayerCollisionMatrix(engine::ContentPaths::Root() + "/layers.json");
        {
            GameSceneRig rig;
            engine::Engine& engine = rig.engine;
            engine::Scene* scene = rig.LoadGame();
            if (!scene) {
                state.SkipWithError("the game scene did not load");
                return;
            }
            scene->CreateGameObject("StartCrowd")->AddComponent<StartCrowd>()->size = crowd;
            auto* bot = scene->CreateGameObject("Bot")->AddComponent<AutoplayBot>();
            // Timed from the start of the run to the end of the level.
            if (!engine.StepUntil([] { return GameManager::CanPlay; }, 60 * 30)) {
                state.SkipWithError("the run never started");
                return;
            }
            const double game0 = engine::Time::time;
            const uint64_t steps0 = engine::Time::fixedStepCount, allocs0 = engine::AllocationCounter::Count();
            const int frame0 = engine::Time::frameCount;
            const auto wall0 = std::chrono::steady_clock::now();
            engine.StepUntil([&] { return !bot->results().empty(); }, 60 * 150);
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
            game += engine::Time::time - game0;
            frames += double(engine::Time::frameCount - frame0);
            steps += double(engine::Time::fixedStepCount - steps0);
            allocs += double(engine::AllocationCounter::Count() - allocs0);
            left += bot->results().empty() ? 0.0 : double(bot->results()[0].crowdSize);
            runs += 1;
            rig.scenes.UnloadAll();
        }
        engine::Resources::Unload();
        engine::PlayerPrefs::Close();
    }
    state.counters["game_to_wall"] = game / wall;
    state.counters["us_per_step"] = wall / steps * 1e6;
    state.counters["allocs_per_frame"] = allocs / frames;
    state.counters["allocs_per_step"] = allocs / steps;
    state.counters["crowd_at_end"] = left / runs;
}
BENCHMARK(BM_WholeLevel)->ArgName("crowd")->Arg(1)->Arg(100)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
