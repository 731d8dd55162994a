// Start-up and level build: the game scene read from content, and the first level built headless with a
// crowd waiting at the start. Reports wall time and heap allocations of the frames that do the work.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/content/SceneManager.h"
#include "engine/content/Templates.h"
#include "engine/core/AllocationCounter.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Random.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Reflect.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/ui/UISystem.h"
#include "game/crowd/StartCrowd.h"
#include "tests/support/GameSceneRig.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/pooling/ObjectPooler.h"

using namespace stampede;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count() * 1e3; }

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void Fresh() {
    engine::PlayerPrefs::Close(); // a fresh install, kept in memory
    engine::Random::InitState(1);
    engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
    engine::Physics::LoadLayerCollisionMatrix(engine::ContentPaths::Root() + "/layers.json");
}

// The game scene from files: every template it instances read, built and copied in (nothing cached).
void BM_GameSceneLoad(benchmark::State& state) {
    std::vector<double> ms;
    double allocs = 0, runs = 0;
    for (auto _ : state) {
        Fresh();
        {
            GameSceneRig rig;
            const uint64_t a0 = engine::AllocationCounter::Count();
            const auto t0 = Clock::now();
            if (!rig.LoadGame()) {
                state.SkipWithError("the game scene did not load");
                return;
            }
            ms.push_back(Ms(t0, Clock::now()));
            allocs += double(engine::AllocationCounter::Count() - a0);
            runs += 1;
            rig.scenes.UnloadAll();
        }
        engine::Resources::Unload();
        engine::PlayerPrefs::Close();
    }
    state.counters["load_ms"] = Median(ms);
    state.counters["allocs"] = allocs / runs;
}
BENCHMARK(BM_GameSceneLoad)->Iterations(5)->Unit(benchmark::kMillisecond);

// The first level of a run with `crowd` runners at the start. build_ms: the frame that lays the road
// (the scene's first, which also starts every manager) plus the frame that places the player and the crowd;
// wait_ms: the frames in between, all together (the level waits there; pools fill a slice per frame);
// after_ms: what the next frames cost over a settled frame of the same waiting crowd (first updates, first
// physics steps of the new bodies).
void BM_LevelBuild(benchmark::State& state) {
    const int crowd = int(state.range(0));
    constexpr int kAfter = 10, kSettled = 20;
    // Medians over the runs: one run is a handful of frames, easily upset by the machine.
    std::vector<double> road, place, build, after, wait;
    double buildAllocs = 0, afterAllocs = 0, buildWaitAllocs = 0, runs = 0;
    for (auto _ : state) {
        // Under callgrind the first run's frames are dumped one by one, each named for its part of the build.
        const bool profile = RUNNING_ON_VALGRIND && runs == 0;
        Fresh();
        {
            GameSceneRig rig;
            engine::Engine& engine = rig.engine;
            engine::Scene* scene = rig.LoadGame();
            if (!scene) {
                state.SkipWithError("the game scene did not load");
                return;
            }
            if (crowd > 1) scene->CreateGameObject("StartCrowd")->AddComponent<StartCrowd>()->size = crowd;
            auto roadLaid = [] {
                LevelScript* l = LevelManager::_currentLevel.get();
                return l && !l->placedPieces().empty();
            };
            double roadMs = 0, placeMs = 0, waitMs = 0;
            uint64_t allocs = 0, waitAllocs = 0;
            bool generated = false;
            LevelManager* levels = LevelManager::Instance();
            if (!levels) {
                state.SkipWithError("no level manager");
                return;
            }
            levels->onLevelGenerated += [&generated] { generated = true; };
            for (int f = 0; f < 600 && !generated; ++f) {
                const bool before = roadLaid();
                const uint64_t a0 = engine::AllocationCounter::Count();
                if (profile) CALLGRIND_ZERO_STATS;
                const auto t0 = Clock::now();
                engine.Step();
                const double ms = Ms(t0, Clock::now());
                const bool laid = !before && roadLaid();
                if (profile) {
                    if (laid) CALLGRIND_DUMP_STATS_AT("road");
                    else if (generated) CALLGRIND_DUMP_STATS_AT("place");
                    else if (before) CALLGRIND_DUMP_STATS_AT("wait");
                }
                if (laid) roadMs = ms;
                if (generated && !laid) placeMs = ms;
                if (laid || generated) allocs += engine::AllocationCounter::Count() - a0;
                // The frames the level waits between the two, where pools are filled a slice at a time.
                if (before && !generated) {
                    waitMs += ms;
                    waitAllocs += engine::AllocationCounter::Count() - a0;
                }
            }
            if (!generated) {
                state.SkipWithError("the level was never generated");
                return;
            }
            std::vector<double> frames;
            const uint64_t a1 = engine::AllocationCounter::Count();
            for (int f = 0; f < kAfter + kSettled; ++f) {
                if (f == kAfter) afterAllocs += double(engine::AllocationCounter::Count() - a1);
                if (profile) CALLGRIND_ZERO_STATS;
                const auto t0 = Clock::now();
                engine.Step();
                frames.push_back(Ms(t0, Clock::now()));
                if (profile) {
                    if (f < kAfter) CALLGRIND_DUMP_STATS_AT("after");
                    else CALLGRIND_DUMP_STATS_AT("settled");
                }
            }
            std::vector<double> settled(frames.begin() + kAfter, frames.end());
            std::nth_element(settled.begin(), settled.begin() + kSettled / 2, settled.end());
            const double base = settled[kSettled / 2];
            double extra = 0;
            for (int f = 0; f < kAfter; ++f) extra += std::max(0.0, frames[size_t(f)] - base);
            after.push_back(extra);
            road.push_back(roadMs);
            place.push_back(placeMs);
            build.push_back(roadMs + placeMs);
            wait.push_back(waitMs);
            buildWaitAllocs += double(waitAllocs);
            buildAllocs += double(allocs);
            runs += 1;
            rig.scenes.UnloadAll();
        }
        engine::Resources::Unload();
        engine::PlayerPrefs::Close();
    }
    state.counters["road_ms"] = Median(road);
    state.counters["place_ms"] = Median(place);
    state.counters["build_ms"] = Median(build);
    state.counters["after_ms"] = Median(after);
    state.counters["wait_ms"] = Median(wait);
    state.counters["wait_allocs"] = buildWaitAllocs / runs;
    state.counters["build_allocs"] = buildAllocs / runs;
    state.counters["after_allocs"] = afterAllocs / runs;
}
BENCHMARK(BM_LevelBuild)->ArgName("crowd")->Arg(1)->Arg(300)->Iterations(7)->Unit(benchmark::kMillisecond);

// The copy benches: per run, a fresh game scene is loaded and started (pools and templates ready), `setup`
// finds what to copy and answers the work that makes kCopies copies (empty, with `why` set, when it cannot),
// and only that work is timed. Reports the median time and the allocations per copy.
constexpr int kCopies = 300;
using CopyWork = std::function<void()>;

template <class Setup> void CopyBench(benchmark::State& state, Setup setup) {
    std::vector<double> us;
    double allocs = 0, runs = 0;
    for (auto _ : state) {
        Fresh();
        {
            GameSceneRig rig;
            if (!rig.LoadGame()) {
                state.SkipWithError("the game scene did not load");
                return;
            }
            rig.engine.Step(); // Start: the pools are built
            const char* why = "nothing to copy";
            const CopyWork work = setup(why);
            if (!work) {
                state.SkipWithError(why);
                return;
            }
            const uint64_t a0 = engine::AllocationCounter::Count();
            const auto t0 = Clock::now();
            work();
            us.push_back(Ms(t0, Clock::now()) * 1e3 / kCopies);
            allocs += double(engine::AllocationCounter::Count() - a0) / kCopies;
            runs += 1;
            rig.scenes.UnloadAll();
        }
        engine::Resources::Unload();
        engine::PlayerPrefs::Close();
    }
    state.counters["us_per_copy"] = Median(us);
    state.counters["allocs_per_copy"] = allocs / runs;
}

// One pooled effect copy of each per-character effect (and the gems): what a pool pays per copy it
// makes when a level is built (copying, first activation, particle storage).
void BM_EffectCopy(benchmark::State& state) {
    const auto type = ObjectPooler::ObjectType(state.range(0));
    CopyBench(state, [type](const char*& why) -> CopyWork {
        ObjectPooler* pooler = ObjectPooler::I();
        auto it = pooler ? pooler->pools.find(type) : decltype(pooler->pools)::iterator{};
        if (!pooler || it == pooler->pools.end()) {
            why = "no pool for the type";
            return {};
        }
        Pool* pool = it->second.get();
        // The pool's own copies are made while a level waits: the copies timed come on top of all of them.
        pool->Reserve(pool->poolAmount);
        const int target = pool->totalCreated + kCopies;
        return [pool, target] { pool->Reserve(target); };
    });
    state.SetLabel(std::string(ObjectPooler::ObjectTypeName(type)));
}
// Gems, pickup sparks, the two-emitter death splash, dust puffs.
BENCHMARK(BM_EffectCopy)
    ->ArgName("type")
    ->Arg(0)
    ->Arg(2)
    ->Arg(3)
    ->Arg(8)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// One copy of the runner template, as the waiting crowd makes them: copying, activation (Awake, OnEnable,
// the bodies joining the physics world) included.
void BM_RunnerCopy(benchmark::State& state) {
    CopyBench(state, [](const char*& why) -> CopyWork {
        LevelManager* levels = LevelManager::Instance();
        const engine::GameObject* proto = levels ? levels->playerTemplate.get() : nullptr;
        if (!proto) {
            why = "no runner template";
            return {};
        }
        engine::Transform* parent = engine::ActiveScene()->CreateGameObject("Copies")->transform();
        return [proto, parent] {
            for (int i = 0; i < kCopies; ++i)
                engine::Instantiate(proto, glm::vec3(float(i % 15), 0.0f, float(i / 15)), glm::quat(1, 0, 0, 0),
                                    parent);
        };
    });
}
BENCHMARK(BM_RunnerCopy)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
