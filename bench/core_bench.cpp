// Frame cost of the engine core: 2,000 objects with a trivial Update and 500 running routines.
#include <benchmark/benchmark.h>

#include "engine/core/AllocationCounter.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

using namespace stampede::engine;

namespace {
struct Spinner : Component {
    float angle = 0;
    void Update() override { angle += 1.0f; }
};
// Overrides nothing; it only gives each routine a component to run on.
struct Waiter : Component {};

// Never finishes: each pass bumps the counter shared by all the routines, then suspends twice,
// once per kind of wait. The int behind the pointer must outlive every resume.
Routine Loop(int* ticks) {
    for (;;) {
        ++*ticks;
        co_await NextFrame{};
        co_await WaitForSeconds(0.001f);
    }
}

void BM_Frame(benchmark::State& state) {
    Engine engine({.headless = true, .simulatedFrameTime = 1.0f / 60.0f});
    Scene scene("Bench");
    for (int i = 0; i < 2000; ++i) scene.CreateGameObject("Obj")->AddComponent<Spinner>();
    int ticks = 0;
    for (int i = 0; i < 500; ++i) scene.CreateGameObject("R")->AddComponent<Waiter>()->StartRoutine(Loop(&ticks));
    engine.StepFrames(10); // warm up: starts, first compactions
    // Baseline taken after the warm-up, so setup and first-frame allocations stay out of the
    // per-frame average.
    long before = long(AllocationCounter::Count());
    long frames = 0;
    for (auto _ : state) {
        engine.Step();
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(long(AllocationCounter::Count()) - before) / double(frames);
    // A running total that includes the warm-up frames, unlike the allocation figure.
    state.counters["routine_ticks"] = ticks;
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
