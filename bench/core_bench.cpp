// Frame cost of the engine core: 2,000 objects with a trivial Update and 500 running routines.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

// A counting allocator: operator new and delete pair on malloc and free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

namespace {
std::atomic<long> g_allocs{0};
}

void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace stampede::engine;

namespace {
struct Spinner : Component {
    float angle = 0;
    void Update() override { angle += 1.0f; }
};
struct Waiter : Component {};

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
    long before = g_allocs.load();
    long frames = 0;
    for (auto _ : state) {
        engine.Step();
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(g_allocs.load() - before) / double(frames);
    state.counters["routine_ticks"] = ticks;
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
