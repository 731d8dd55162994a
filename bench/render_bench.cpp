// Frame time of an instanced crowd of segmented characters plus the demo scene's UI at 540 x 960, and the
// draw calls per frame, through whatever GL the machine offers (Mesa's llvmpipe on a machine without a
// GPU: SDL's offscreen driver needs no display).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/content/SceneManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSystem.h"
#include "engine/render/BlobShadow.h"
#include "engine/render/Material.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SegmentedCharacterRenderer.h"
#include "engine/render/Window.h"
#include "engine/ui/UISystem.h"

using namespace stampede::engine;

namespace {
struct Runner {
    std::vector<Transform*> limbs; // arms and legs, swung every frame like a run cycle
};

// Eleven segments over four shared meshes: hips, spine, head, two-part arms and legs. `budget` draws
// them with the game runner's detail budget (box limbs, a 10x6 head: about 190 triangles, not 1,085).
Runner MakeRunner(Scene& scene, Transform* parent, Vector3 at, const std::shared_ptr<Material>& mat, bool budget) {
    static auto roundHead = Primitives::Sphere(), capsule = Primitives::Capsule(), lowHead = Primitives::Sphere(0.5f, 10, 6);
    static auto box = Primitives::Box(),
                torso = [] {
                    auto m = Primitives::Box();
                    std::vector<Vector3> fat(m->positions.size());
                    for (size_t i = 0; i < fat.size(); ++i) fat[i] = Vector3(m->positions[i].x * 0.6f, 0, m->positions[i].z * 0.6f);
                    m->AddBlendShape("Fat", fat);
                    return m;
                }();
    const auto& head = budget ? lowHead : roundHead;
    const auto& limb = budget ? box : capsule;
    Runner r;
    GameObject* root = scene.CreateGameObject("Runner", parent);
    root->transform()->SetPosition(at);
    auto* rend = root->AddComponent<SegmentedCharacterRenderer>();
    rend->sharedMaterials = {mat};
    rend->SetBlendShapeWeight(0, 30);
    root->AddComponent<BlobShadow>()->radius = 0.35f;
    auto bone = [&](const char* name, Transform* p, Vector3 pos) {
        GameObject* b = scene.CreateGameObject(name, p);
        b->transform()->SetLocalPosition(pos);
        return b->transform();
    };
    Transform* hips = bone("Hips", root->transform(), {0, 0.8f, 0});
    Transform* spine = bone("Spine", hips, {0, 0.15f, 0});
    auto seg = [&](Transform* b, const std::shared_ptr<Mesh>& m, Vector3 pos, Vector3 scale) {
        rend->segments.push_back({b, m, 0, pos, Quaternion(1, 0, 0, 0), scale});
    };
    seg(hips, box, {0, 0, 0}, {0.45f, 0.25f, 0.3f});
    seg(spine, torso, {0, 0.3f, 0}, {0.5f, 0.5f, 0.3f});
    seg(bone("Head", spine, {0, 0.62f, 0}), head, {0, 0.15f, 0}, Vector3(0.38f));
    for (float side : {-1.0f, 1.0f}) {
        Transform* arm = bone("Arm", spine, {side * 0.34f, 0.5f, 0});
        Transform* fore = bone("Forearm", arm, {0, -0.3f, 0});
        seg(arm, limb, {0, -0.15f, 0}, {0.13f, 0.16f, 0.13f});
        seg(fore, limb, {0, -0.15f, 0}, {0.12f, 0.15f, 0.12f});
        Transform* leg = bone("Leg", hips, {side * 0.13f, -0.1f, 0});
        Transform* shin = bone("Shin", leg, {0, -0.35f, 0});
        seg(leg, limb, {0, -0.17f, 0}, {0.17f, 0.18f, 0.17f});
        seg(shin, limb, {0, -0.17f, 0}, {0.15f, 0.17f, 0.15f});
        r.limbs.insert(r.limbs.end(), {arm, leg});
    }
    return r;
}

void BM_CrowdFrame(benchmark::State& state) {
    const int count = int(state.range(0));
    Engine engine(EngineConfig{.headless = false, .simulatedFrameTime = 1.0f / 60.0f, .simulatedClock = true});
    InputSystem input;
    UISystem ui;
    WindowConfig wc;
    wc.allowOffscreen = true;
    wc.swapInterval = 0;
    wc.msaaSamples = int(state.range(1));
    wc.msaaOnSoftware = true; // the row says what multisampling costs, whatever the renderer
    std::string why;
    auto window = Window::Create(wc, &why);
    if (!window) {
        state.SkipWithError(("no OpenGL context: " + why).c_str());
        return;
    }
    RenderSystem renderer(window.get());
    renderer.finishEachFrame = true; // time the GPU's work too, not only its submission
    SceneManager scenes;
    if (!scenes.LoadSceneNow("Demo")) {
        state.SkipWithError("the demo scene did not load");
        return;
    }
    Scene* scene = scenes.activeScene();
    auto mat = LoadAsset<Material>("materials/DemoCrowd");
    std::vector<Runner> crowd;
    // A crowd packed on the road in front of the camera, as the game shows it.
    for (int i = 0; i < count; ++i)
        crowd.push_back(MakeRunner(*scene, nullptr, {float(i % 15) * 0.45f - 3.2f, 0, 1.5f + float(i / 15) * 0.6f}, mat,
                                   state.range(2) != 0));

    engine.StepFrames(3);
    // Heap allocations inside GL draw calls over the timed frames: a pipeline the driver compiled then,
    // in play (a software rasteriser meeting a state or vertex layout the warm-up did not cover).
    uint64_t driverAllocations = 0;
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        for (size_t i = 0; i < crowd.size(); ++i) {
            const float swing = 35.0f * std::sin(t * 9.0f + float(i));
            const auto& l = crowd[i].limbs;
            for (size_t k = 0; k < l.size(); ++k) l[k]->SetLocalRotation(Euler((k % 2 ? swing : -swing) * (k < 2 ? 1.0f : -1.0f), 0, 0));
        }
        engine.Step();
        driverAllocations += renderer.stats().driverAllocations;
    }
    const RenderStats& s = renderer.stats();
    state.counters["driverAllocs"] = double(driverAllocations);
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["meshBatches"] = s.meshBatches;
    state.counters["uiDrawCalls"] = s.uiDrawCalls;
    state.counters["pieces"] = s.instances;
    state.counters["triangles"] = s.triangles;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(window->rendererName());
}
} // namespace

BENCHMARK(BM_CrowdFrame)
    ->ArgNames({"runners", "msaa", "budget"})
    ->Args({0, 4, 0})
    ->Args({100, 4, 0})
    ->Args({300, 4, 0})
    ->Args({300, 0, 0})
    ->Args({300, 0, 1})
    ->Iterations(120)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
