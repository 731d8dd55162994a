// Particle drawing: batching and sorting checked on the CPU, then real frames through Mesa's software
// renderer (SDL's offscreen driver; skipped only where no GL context can be made).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/content/Resources.h"
#include "engine/core/AllocationCounter.h"
#include "engine/content/Templates.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/Screen.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Window.h"

using namespace stampede::engine;

// Heap allocations come from the engine's shared counter.
namespace {
// Counter value taken just before the measured frames. The test looks at the difference, so
// earlier allocations do not matter.
uint64_t g_countStart = 0;
} // namespace

namespace {

// ---- batching, on the CPU ----

// One emitter's render entry over particles the test owns.
struct FakeEmitter {
    ParticleRendererModule renderer;
    std::vector<ParticleBillboard> particles;
    int layer = 0;
    // Hands out pointers to this emitter's renderer and particles, not copies. The emitter has to
    // outlive every Prepare that uses the data, and adding particles afterwards could leave the
    // pointer dangling.
    ParticleRenderData Data() const {
        ParticleRenderData d;
        d.renderer = &renderer;
        d.particles = particles.data();
        d.count = int(particles.size());
        d.layer = layer;
        return d;
    }
};

ParticleBillboard At(Vector3 p, float size = 0.5f, Color c = Color::white) {
    ParticleBillboard b;
    b.position = p;
    b.size = size;
    b.color = c;
    return b;
}

class ParticleBatching : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* go = scene.CreateGameObject("Camera");
        go->transform()->SetPosition({0, 0, -5}); // looking along +Z
        cam = go->AddComponent<Camera>();
        // There is no window to take an aspect from, so it is given by hand.
        cam->SetAspect(9.0f / 16.0f);
        // Every layer but 5 is visible. The hiddenLayer case below moves an emitter onto that
        // layer.
        cam->cullingMask = ~(1 << 5);
        view.cullingMask = cam->cullingMask;
        // The matrices are copied once. Moving the camera later in a test would not change the
        // view used by Prepare.
        view.view = cam->worldToCameraMatrix();
        view.projection = cam->projectionMatrix();
    }
    // Preparing can load meshes and materials by name; clearing the cache makes the next test
    // start without them.
    void TearDown() override { AssetCache::Clear(); }
    void Prepare(const std::vector<const FakeEmitter*>& emitters) {
        data.clear();
        for (const FakeEmitter* e : emitters)
            data.push_back(e->Data());
        particles.Prepare(data, view);
    }
    // World z of the instances of a batch, in drawing order.
    std::vector<float> Depths(const ParticleBatch& b) const {
        std::vector<float> z;
        // All batches share one instance buffer. A batch starts at particle b.first, each particle
        // takes kInstanceFloats floats, and the first three are its position, so + 2 picks z.
        for (uint32_t i = 0; i < b.count; ++i)
            z.push_back(particles.instances()[size_t(b.first + i) * ParticleRenderer::kInstanceFloats + 2]);
        return z;
    }

    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Batching"};
    Camera* cam = nullptr;
    ParticleView view;
    ParticleRenderer particles;
    std::vector<ParticleRenderData> data;
};

TEST_F(ParticleBatching, DrawsOneEmitterFarthestFirstAndCullsWhatTheCameraCannotSee) {
    FakeEmitter e;
    // The camera stands at z = -5 and looks along +Z, so a larger z is farther away. The three
    // visible particles are listed as 1, 5, 3 and must come out as 5, 3, 1.
    e.particles = {At({0, 0, 1}, 0.5f, Color(1, 0, 0, 1)), At({0, 0, 5}, 0.7f, Color(0, 1, 0, 0.5f)),
                   At({0, 0, 3}), At({0, 0, -20}), // behind the camera
                   At({400, 0, 3})};               // far off to the right
    Prepare({&e});
    ASSERT_EQ(particles.batches().size(), 1u);
    const ParticleBatch& b = particles.batches()[0];
    EXPECT_EQ(b.count, 3u);
    EXPECT_EQ(particles.culled(), 2);
    EXPECT_EQ(Depths(b), (std::vector<float>{5, 3, 1}));
    EXPECT_EQ(b.mode, ParticleSystemRenderMode::Billboard);
    EXPECT_EQ(b.mesh, nullptr);
    // Size and colour travel with their particle through the sort.
    const float* farthest = &particles.instances()[size_t(b.first) * ParticleRenderer::kInstanceFloats];
    // Float 3 is the size and 4 to 7 are the colour, so 5 is green and 7 is alpha. These are the
    // values given to the particle at z = 5, which was second in the list.
    EXPECT_FLOAT_EQ(farthest[3], 0.7f);
    EXPECT_FLOAT_EQ(farthest[5], 1.0f);
    EXPECT_FLOAT_EQ(farthest[7], 0.5f);
}

struct SplitCase {
    const char* name;
    // Applied to the second emitter alone; the first keeps the default look, so a case says which
    // difference prevents sharing a draw.
    void (*change)(FakeEmitter&);
    size_t batches;
};
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}
// The fixture already derives from Test, so just the parameter interface is added. TestWithParam
// would bring in a second Test base.
class ParticleGrouping : public ParticleBatching, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(ParticleGrouping, EmittersThatLookAlikeShareOneDraw) {
    FakeEmitter a, b;
    // The depths of the two emitters interleave: 2 and 6 here, 4 and 8 in the other. The order 8,
    // 6, 4, 2 checked below can come about only by sorting particles across emitters, not by
    // drawing one emitter after the other.
    a.particles = {At({-1, 0, 2}), At({1, 0, 6})};
    b.particles = {At({0, 1, 4}), At({0, -1, 8})};
    GetParam().change(b);
    Prepare({&a, &b});
    ASSERT_EQ(particles.batches().size(), GetParam().batches);
    size_t drawn = 0;
    for (const ParticleBatch& batch : particles.batches()) {
        drawn += batch.count;
        const std::vector<float> z = Depths(batch);
        // Read backwards the depths must rise, which means they fall in drawing order.
        EXPECT_TRUE(std::is_sorted(z.rbegin(), z.rend())) << "farthest first within a draw";
    }
    EXPECT_EQ(drawn, b.layer == 0 ? 4u : 2u);
    // The layer is tested too, because the hidden emitter also leaves one batch but with two
    // particles instead of four.
    if (b.layer == 0 && GetParam().batches == 1) {
        EXPECT_EQ(Depths(particles.batches()[0]), (std::vector<float>{8, 6, 4, 2}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleGrouping,
    ::testing::Values(
        SplitCase{"same", [](FakeEmitter&) {}, 1},
        SplitCase{"stretched",
                  [](FakeEmitter& e) { e.renderer.renderMode = ParticleSystemRenderMode::Stretch; }, 2},
        SplitCase{"gem", [](FakeEmitter& e) { e.renderer.mesh = "Gem"; }, 2},
        SplitCase{"material", [](FakeEmitter& e) { e.renderer.material = "DemoRed"; }, 2},
        SplitCase{"sortingOrder", [](FakeEmitter& e) { e.renderer.sortingOrder = 1; }, 2},
        SplitCase{"hiddenLayer", [](FakeEmitter& e) { e.layer = 5; }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParticleBatching, DrawsBySortingOrderThenFarthestEmitterFirst) {
    FakeEmitter nearTop, far, nearGem;
    nearTop.particles = {At({0, 0, 1})};
    nearTop.renderer.sortingOrder = 1;
    far.particles = {At({0, 0, 9})};
    far.renderer.renderMode = ParticleSystemRenderMode::Stretch;
    nearGem.particles = {At({0, 0, 2})};
    nearGem.renderer.mesh = "Gem";
    // Handed over in an order that is not the drawing order. The three emitters look different or
    // have different sorting orders, so none can share a batch. The sorting order decides first,
    // then distance: 9, 2, and last the particle at 1.
    Prepare({&nearTop, &nearGem, &far});
    ASSERT_EQ(particles.batches().size(), 3u);
    EXPECT_EQ(Depths(particles.batches()[0])[0], 9.0f);
    EXPECT_EQ(Depths(particles.batches()[1])[0], 2.0f);
    EXPECT_EQ(Depths(particles.batches()[2])[0], 1.0f) << "a higher sorting order draws last, however near";
}

TEST_F(ParticleBatching, NamesResolveOnceAndUnknownOnesFallBackWithOneWarning) {
    FakeEmitter gem, red, asset, blob, noMesh, missing;
    for (FakeEmitter* e : {&gem, &red, &asset, &blob, &noMesh, &missing})
        e->particles = {At({0, 0, 0})};
    gem.renderer.mesh = "Gem";
    gem.renderer.renderMode = ParticleSystemRenderMode::Mesh;
    red.renderer.material = "DemoRed";
    asset.renderer.material = "asset:materials/DemoRed";
    blob.renderer.mesh = "Blob";
    noMesh.renderer.renderMode = ParticleSystemRenderMode::Mesh;
    missing.renderer.material = "NoSuchMaterial";

    const Mesh* m = particles.MeshFor(gem.renderer);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "Gem");
    EXPECT_EQ(m->triangleCount(), Primitives::Gem()->triangleCount());
    // Compares pointers: the short name must lead to the very material that the asset cache
    // returns for the full path. The next line asks the same of the "asset:" form.
    EXPECT_EQ(particles.MaterialFor(red.renderer, false), LoadAsset<Material>("materials/DemoRed").get());
    EXPECT_EQ(particles.MaterialFor(asset.renderer, false), particles.MaterialFor(red.renderer, false));
    // With no material named, the flag chooses the default: unlit for false, toon shaded for true.
    // The pointer is kept to be compared with the material of the fallback batch below.
    const Material* disc = particles.MaterialFor(FakeEmitter().renderer, false);
    EXPECT_EQ(disc->shader(), ShaderKind::UnlitTransparent);
    EXPECT_EQ(particles.MaterialFor(FakeEmitter().renderer, true)->shader(), ShaderKind::ToonTransparent);

    LogCapture log;
    // The same bad names come up in three frames, yet each warning is counted once below. A
    // warning per frame would flood the log of a running game.
    for (int frame = 0; frame < 3; ++frame)
        Prepare({&blob, &noMesh, &missing});
    EXPECT_EQ(log.Count("Particles: no mesh \"Blob\"; drawing discs"), 1);
    EXPECT_EQ(log.Count("Particles: an emitter draws meshes but names none; drawing discs"), 1);
    EXPECT_EQ(log.Count("Particles: no material \"NoSuchMaterial\"; drawing with the default one"), 1);
    // Having fallen back to the same mode and the same default material, the three look alike and
    // are grouped like any matching emitters.
    ASSERT_EQ(particles.batches().size(), 1u) << "all three fall back to default discs";
    EXPECT_EQ(particles.batches()[0].mode, ParticleSystemRenderMode::Billboard);
    EXPECT_EQ(particles.batches()[0].material, disc);
    EXPECT_EQ(particles.batches()[0].count, 3u);
}

TEST_F(ParticleBatching, ARunningEffectPreparesWithoutAllocating) {
    FakeEmitter sparks, gems;
    // A grid of 20 columns and 15 rows with depths from 0 to 6, so many particles share a depth.
    for (int i = 0; i < 300; ++i)
        sparks.particles.push_back(At({float(i % 20) - 10, float(i / 20) - 7, float(i % 7)}));
    for (int i = 0; i < 20; ++i)
        gems.particles.push_back(At({float(i) - 10, 2, 3}));
    sparks.renderer.renderMode = ParticleSystemRenderMode::Stretch;
    gems.renderer.mesh = "Gem";
    Prepare({&sparks, &gems}); // names resolved, buffers grown
    // Read after the warm-up call, whose allocations are allowed.
    g_countStart = AllocationCounter::Count();
    for (int frame = 0; frame < 20; ++frame) {
        // The particles are changed in place. The entries in data point at them, so they see the
        // new depths without being rebuilt.
        for (auto& p : sparks.particles)
            p.position.z = std::fmod(p.position.z + 0.37f, 9.0f); // the order changes
        // Calls the renderer directly. The fixture's Prepare takes a vector, and building that
        // argument would allocate and be counted.
        particles.Prepare(data, view);
    }
    // Zero over 20 frames of re-sorting and regrouping: scratch memory taken from the heap
    // anywhere in Prepare would show up here.
    EXPECT_EQ(AllocationCounter::Count() - g_countStart, 0u);
    EXPECT_EQ(particles.batches().size(), 2u);
}

// ---- real frames ----

struct Pixel {
    // Held as int so that a failure message prints numbers; uint8_t would be printed as
    // characters.
    int r, g, b;
};

// Parameter: OpenGL ES 3.0 instead of desktop GL 3.3.
class ParticleFrames : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        WindowConfig wc;
        wc.allowOffscreen = true;
        // Does not wait for the display between frames.
        wc.swapInterval = 0;
        wc.gles = GetParam();
        std::string why;
        window = Window::Create(wc, &why);
        // The skip leaves SetUp before the renderer is made, and TearDown still runs. Resetting
        // the empty pointers there does nothing.
        if (!window) GTEST_SKIP() << "no OpenGL context can be made here (" << why << "); nothing to render";
        renderer = std::make_unique<RenderSystem>(window.get());
        ASSERT_TRUE(renderer->ok());
        GameObject* go = scene.CreateGameObject("Camera");
        go->transform()->SetPosition({0, 0, -5});
        cam = go->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = Color(0.02f, 0.03f, 0.08f, 1.0f); // a dark night sky
    }
    void TearDown() override {
        // The renderer goes before the window: it was given a raw pointer to it, and its GL
        // objects need the context to be released.
        renderer.reset();
        window.reset();
        AssetCache::Clear();
    }
    // An emitter that only shows the particles the test gives it.
    ParticleSystem* Emitter(const char* name) {
        auto* ps = scene.CreateGameObject(name)->AddComponent<ParticleSystem>();
        // Emission and gravity are off so that stepping the engine neither adds particles nor
        // moves the placed ones. World space lets tests give positions that do not depend on the
        // emitter's object.
        ps->emission.enabled = false;
        ps->main.gravityModifier = 0.0f;
        ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
        ps->main.maxParticles = 100000;
        return ps;
    }
    static void Place(ParticleSystem* ps, const std::vector<Vector3>& at, Color c, float size,
                      float rotation = 0.0f) {
        std::vector<Particle> list;
        for (const Vector3& p : at) {
            Particle q;
            q.position = p;
            q.startColor = c;
            q.startSize = size;
            q.rotation = rotation;
            // Far longer than the few frames a test runs, so no particle expires before it is
            // drawn.
            q.startLifetime = q.remainingLifetime = 100.0f;
            list.push_back(q);
        }
        // Replaces the emitter's particles: after placing 4 and then 600, a test counts 600, not
        // 604.
        ps->SetParticles(list);
    }
    void Capture() {
        // The order matters: the capture is requested first, the step draws the frame, and then
        // the pixels can be fetched.
        renderer->CaptureNextFrame();
        engine.Step();
        ASSERT_TRUE(renderer->TakeCapture(px, w, h));
    }
    // A screen point (origin at the bottom left).
    Pixel PixelAt(float x, float y) const {
        // The captured rows run from the top down, while screen points count up from the bottom,
        // so y = 0 is row h - 1. Clamping keeps a point just outside the image from reading
        // outside the buffer.
        const int ix = std::clamp(int(x), 0, w - 1), iy = std::clamp(h - 1 - int(y), 0, h - 1);
        const uint8_t* p = &px[(size_t(iy) * size_t(w) + size_t(ix)) * 4];
        return {p[0], p[1], p[2]};
    }
    Pixel PixelAt(const Vector3& world) const {
        const Vector3 s = cam->WorldToScreenPoint(world);
        return PixelAt(s.x, s.y);
    }
    // Pixels across a world-space width at distance `world`.
    float PixelsPerUnit(const Vector3& world) const {
        // Works because this camera is not turned: a step along world x moves a point along screen
        // x alone.
        return cam->WorldToScreenPoint(world + Vector3(1, 0, 0)).x - cam->WorldToScreenPoint(world).x;
    }
    static bool Red(Pixel p) { return p.r > 180 && p.g < 70 && p.b < 70; }
    // The background (0.02, 0.03, 0.08) is about (5, 8, 20) in bytes, well inside these limits.
    static bool Dark(Pixel p) { return p.r < 20 && p.g < 20 && p.b < 40; }

    // The simulated clock advances 1/60 s per frame however long software rendering takes, so the
    // frames do not depend on the machine's speed.
    Engine engine{
        EngineConfig{.headless = false, .simulatedFrameTime = 1.0f / 60.0f, .simulatedClock = true}};
    std::unique_ptr<Window> window;
    std::unique_ptr<RenderSystem> renderer;
    Scene scene{"Particles"};
    Camera* cam = nullptr;
    std::vector<uint8_t> px;
    int w = 0, h = 0;
};

TEST_P(ParticleFrames, RedParticlesShowWhereTheyAreAsRoundDiscs) {
    const std::vector<Vector3> at = {
        {-1.0f, 1.8f, 0}, {1.0f, 1.8f, 0}, {0, 0, 0}, {-1.0f, -1.8f, 0}, {1.0f, -1.8f, 0}};
    // The quads are turned by 45 degrees, so a corner of an uncut quad would point straight right,
    // at 1.41 times the disc's radius.
    Place(Emitter("Embers"), at, Color(1.0f, 0.05f, 0.05f, 1.0f), 0.8f, 45.0f);
    Capture();
    EXPECT_EQ(renderer->stats().particles, 5);
    EXPECT_EQ(renderer->stats().particleBatches, 1);

    const float r = 0.4f * PixelsPerUnit(at[2]); // disc radius in pixels
    // With a smaller disc, the fractions of r used below would come down to a few pixels and the
    // edge could blur the result.
    ASSERT_GT(r, 12.0f);
    for (const Vector3& p : at) {
        SCOPED_TRACE(::testing::Message() << "particle at " << p.x << ", " << p.y);
        const Vector3 c = cam->WorldToScreenPoint(p);
        EXPECT_TRUE(Red(PixelAt(c.x, c.y)));
        EXPECT_TRUE(Red(PixelAt(c.x + 0.3f * r, c.y - 0.3f * r)));
        // Round, not square: a quad's corner (turned or not) lies beyond the disc's edge.
        EXPECT_TRUE(Dark(PixelAt(c.x + 0.95f * r, c.y + 0.95f * r)));
        EXPECT_TRUE(Dark(PixelAt(c.x - 0.95f * r, c.y + 0.95f * r)));
        // Catches the turned square instead, whose corner would reach past 1.3 radii on this side.
        EXPECT_TRUE(Dark(PixelAt(c.x + 1.3f * r, c.y)));
    }
    EXPECT_TRUE(Dark(PixelAt(Vector3(0, 0.9f, 0)))) << "sky between the particles";
}

TEST_P(ParticleFrames, DrawCallsStayTheSameForAnyNumberOfParticles) {
    ParticleSystem* embers = Emitter("Embers");
    // Rows of 20 particles, 0.15 apart, at depths 0 to 2. Even 600 of them stay in view, so none
    // is lost to culling and the counts below are exact.
    auto grid = [](int n) {
        std::vector<Vector3> at;
        for (int i = 0; i < n; ++i)
            at.push_back({float(i % 20) * 0.15f - 1.5f, float(i / 20) * 0.15f - 2.5f, float(i % 3)});
        return at;
    };
    Place(embers, grid(4), Color(1, 0, 0, 1), 0.2f);
    engine.Step();
    // A copy, because the next frame replaces the renderer's numbers.
    const RenderStats few = renderer->stats();
    Place(embers, grid(600), Color(1, 0, 0, 1), 0.2f);
    // Colour and size belong to each particle, not to the emitter's look, so a different colour
    // and size do not split the draw.
    Place(Emitter("MoreEmbers"), grid(300), Color(1, 0.5f, 0, 1), 0.1f); // looks alike: drawn along
    engine.Step();
    const RenderStats many = renderer->stats();
    EXPECT_EQ(few.particles, 4);
    EXPECT_EQ(many.particles, 900);
    EXPECT_EQ(few.particleBatches, 1);
    EXPECT_EQ(many.particleBatches, 1);
    EXPECT_EQ(many.drawCalls, few.drawCalls);

    ParticleSystem* gems = Emitter("Gems");
    gems->renderer.mesh = "Gem";
    Place(gems, grid(50), Color(0, 1, 1, 1), 0.2f);
    engine.Step();
    EXPECT_EQ(renderer->stats().particleBatches, 2);
    // 50 gems cost one more draw call, not 50.
    EXPECT_EQ(renderer->stats().drawCalls, few.drawCalls + 1);
}

TEST_P(ParticleFrames, NearParticlesCoverFarOnesAndSolidGeometryHidesThoseBehindIt) {
    // Listed near first: only sorting puts the green one on top.
    ParticleSystem* mixed = Emitter("Mixed");
    // Seen from (0, 0, -5) both lie at the same angle: 1.2 / 4 and 1.8 / 6 are both 0.3. The pixel
    // checked later, through (0, 1.5, 0), has 1.5 / 5 = 0.3 as well and so goes through the middle
    // of both.
    Place(mixed, {{0, 1.2f, -1}, {0, 1.8f, 1}}, Color(0, 1, 0, 0.7f), 1.0f); // on one line of sight
    std::vector<Particle> two;
    ASSERT_EQ(mixed->GetParticles(two), 2);
    // Both were placed green. The second entry is the far one and is recoloured here, since Place
    // gives one colour to the whole list.
    two[1].startColor = Color(1, 0, 0, 0.7f);
    mixed->SetParticles(two);

    // A higher sorting order draws over nearer particles: depth is tested but never written.
    ParticleSystem* under = Emitter("Under");
    Place(under, {{0, -0.2f, -1.5f}}, Color(0, 1, 0, 1), 1.0f);
    ParticleSystem* over = Emitter("Over");
    over->renderer.sortingOrder = 1;
    Place(over, {{0, -0.2f, 2}}, Color(1, 0, 0, 1), 1.0f);

    // A solid box in front hides a particle; one in front of the box is drawn over it.
    GameObject* box = scene.CreateGameObject("Box");
    // The front face is at z = -0.5 and spans y from -2.7 to -1.7. The sight line to the particle
    // behind, at (-0.6, -2.6, 1), crosses it at about (-0.45, -1.95), so the box should cover it.
    // The other particle stands at z = -1, in front of the face.
    box->transform()->SetPosition({0, -2.2f, 0});
    auto* mr = box->AddComponent<MeshRenderer>();
    mr->mesh = Primitives::Box({3, 1, 1});
    // Unlit, so its pale grey does not depend on the lighting and can be told from red by its
    // green channel.
    auto white = std::make_shared<Material>(ShaderKind::Unlit);
    white->SetColor("_BaseColor", Color(0.9f, 0.9f, 0.9f));
    mr->SetSharedMaterial(white);
    Place(Emitter("Behind"), {{-0.6f, -2.6f, 1}}, Color(1, 0, 0, 1),
          0.6f); // seen through the box's front face
    Place(Emitter("InFront"), {{0.8f, -2.2f, -1}}, Color(1, 0, 0, 1), 0.3f);
    Capture();

    const Pixel mix = PixelAt(Vector3(0, 1.5f, 0));
    // With 0.7 alpha, green over red gives about 0.7 * 255 = 179 green and 0.3 * 180 = 54 red.
    // Drawn the other way round, the two values would swap.
    EXPECT_GT(mix.g, 150) << mix.r << " " << mix.g << " " << mix.b;
    EXPECT_LT(mix.r, 100) << "the far red particle lies under the near green one";
    EXPECT_TRUE(Red(PixelAt(Vector3(0, -0.2f, 0)))) << "sorting order beats distance";
    const Pixel hidden = PixelAt(Vector3(-0.6f, -2.6f, 1));
    EXPECT_GT(hidden.g, 200) << "the box hides the particle behind it";
    EXPECT_TRUE(Red(PixelAt(Vector3(0.8f, -2.2f, -1)))) << "the particle in front of the box shows";
}

TEST_P(ParticleFrames, GemsAreDrawnAsShadedMeshes) {
    ParticleSystem* gems = Emitter("Gems");
    gems->renderer.renderMode = ParticleSystemRenderMode::Mesh;
    gems->renderer.mesh = "Gem";
    Place(gems, {{0, 0, 0}, {1.5f, 2.0f, 1}}, Color(0.2f, 0.9f, 1.0f, 1.0f), 1.6f, 20.0f);
    Capture();
    EXPECT_EQ(renderer->stats().particleBatches, 1);
    EXPECT_EQ(renderer->stats().particles, 2);
    // Both gems are counted, although they are instances of one mesh in a single batch.
    EXPECT_EQ(renderer->stats().triangles, 2 * Primitives::Gem()->triangleCount());
    const Pixel centre = PixelAt(Vector3(0, 0, 0));
    EXPECT_GT(centre.b, centre.r + 60);
    EXPECT_GT(centre.g, centre.r + 40);
    // Facets take different tones from the light; the pointed bottom leaves the sky at its sides.
    int darkest = 255, brightest = 0;
    for (float y = -0.3f; y <= 0.6f; y += 0.05f)
        for (float x = -0.5f; x <= 0.5f; x += 0.05f) {
            const Pixel p = PixelAt(Vector3(x, y, -0.8f));
            // Sky pixels are left out; otherwise the contrast between gem and sky would pass for
            // shading. If nothing but sky were found, brightest - darkest would be -255 and the
            // check below would fail.
            if (Dark(p)) continue;
            // Blue is the strongest channel of this colour, so differences in light show most
            // clearly in it.
            darkest = std::min(darkest, p.b);
            brightest = std::max(brightest, p.b);
        }
    EXPECT_GT(brightest - darkest, 25);
    EXPECT_TRUE(Dark(PixelAt(Vector3(-0.75f, -0.6f, 0))));
}

TEST_P(ParticleFrames, EveryEffectDrawsItsParticlesWithoutComplaint) {
    cam->transform()->SetPosition({0, 1, -7});
    const char* effects[] = {"DustPuff", "Splash", "Confetti", "Sparks", "Gems", "SpeedLines"};
    for (const char* name : effects) {
        SCOPED_TRACE(name);
        // A new capture for each effect, so a logged complaint is reported under the name of the
        // effect that caused it.
        LogCapture log;
        GameObject* proto = Resources::Load(std::string("effects/") + name);
        ASSERT_NE(proto, nullptr);
        // A copy is put into the scene and changed; the loaded prototype itself is left as it is.
        GameObject* fx = Instantiate(proto, Vector3(0, 0, 0), Quaternion(1, 0, 0, 0), nullptr);
        auto* ps = fx->GetComponent<ParticleSystem>();
        ASSERT_NE(ps, nullptr);
        ps->emission.enabled = true; // speed lines wait for the game to switch them on
        // Gives the effect time to emit and spread before the captured frame.
        engine.StepFrames(8);
        Capture();
        EXPECT_GT(renderer->stats().particles, 0);
        EXPECT_GE(renderer->stats().particleBatches, 1);
        int lit = 0;
        // Four bytes per pixel, of which the first three are added up. The background sums to
        // about 33, so 120 is clearly something drawn.
        for (size_t i = 0; i + 3 < px.size(); i += 4)
            lit += px[i] + px[i + 1] + px[i + 2] > 120;
        EXPECT_GT(lit, 20) << "particles cover some of the dark screen";
        for (const auto& line : log.lines())
            EXPECT_EQ(line.level, LogLevel::Info) << line.text;
        // Removed at once, so its particles cannot be counted for the next effect.
        DestroyImmediate(fx);
    }
}

// Runs every frame test once per kind of context. The name function puts the kind into the test's
// name, where there would otherwise be just an index.
INSTANTIATE_TEST_SUITE_P(Gl, ParticleFrames, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OpenGLES3" : "OpenGL33"; });

} // namespace
