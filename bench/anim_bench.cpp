// Animation cost of a crowd: runner bodies on the game's runner controller, evaluated every frame.
// looked:0 is a headless crowd nobody draws (state machines and clip events only, poses left
// unwritten); looked:1 reads a body place below the hands of every runner each frame, as a renderer
// or an effect anchor does, so every pose is sampled and written.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/content/Resources.h"
#include "engine/core/AllocationCounter.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

using namespace stampede::engine;

namespace {

// The segmented rig of content/anim/README.md, with a body place under the right hand.
Transform* BuildRunner(Scene& scene, float x) {
    GameObject* body = scene.CreateGameObject("Body");
    body->transform()->SetLocalPosition({x, 0, 0});
    auto add = [&](const char* n, Transform* parent, Vector3 p) {
        Transform* t = scene.CreateGameObject(n, parent)->transform();
        t->SetLocalPosition(p);
        return t;
    };
    Transform* hips = add("Hips", body->transform(), {0, 0.95f, 0});
    Transform* spine = add("Spine", hips, {0, 0.10f, 0});
    add("Head", spine, {0, 0.55f, 0});
    add("ArmL", spine, {-0.24f, 0.48f, 0});
    Transform* armR = add("ArmR", spine, {0.24f, 0.48f, 0});
    add("LegL", hips, {-0.11f, -0.02f, 0});
    add("LegR", hips, {0.11f, -0.02f, 0});
    Transform* place = add("RHandTarget", armR, {0, -0.5f, 0});

    const ComponentType* type = ComponentTypes::Find("Animator");
    auto c = type->create();
    LoadContext ctx("runner template");
    type->load(*c, Json{{"controller", "asset:anim/Runner"}}, ctx);
    auto* animator = static_cast<Animator*>(body->AddComponent(std::move(c), typeid(Animator)));
    animator->SetBool("isIdle", false); // running, as a crowd mostly is
    return place;
}

void BM_CrowdPoses(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool looked = state.range(1) != 0;
    ContentPaths::SetRoot(STAMPEDE_CONTENT_DIR);
    Engine engine({.headless = true, .simulatedFrameTime = 1.0f / 60.0f});
    Scene scene("AnimBench");
    std::vector<Transform*> places;
    for (int i = 0; i < count; ++i) places.push_back(BuildRunner(scene, float(i)));
    float sink = 0;
    auto frame = [&] {
        engine.Step();
        if (looked)
            for (Transform* p : places) sink += p->position().y;
    };
    for (int i = 0; i < 30; ++i) frame(); // warm up: first evaluations, states settle
    const long allocs0 = long(AllocationCounter::Count());
    long frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++frames;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["us_per_animator"] = 1e6 * seconds / double(frames * count);
    state.counters["allocs_per_frame"] = double(long(AllocationCounter::Count()) - allocs0) / double(frames);
}
BENCHMARK(BM_CrowdPoses)->ArgsProduct({{100, 300}, {0, 1}})->ArgNames({"animators", "looked"});

} // namespace

BENCHMARK_MAIN();
