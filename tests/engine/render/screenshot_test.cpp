// Renders through Mesa's software renderer: SDL's offscreen driver needs no X server (xvfb-run works too).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#include "engine/content/SceneManager.h"
#include "engine/core/AllocationCounter.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSystem.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SegmentedCharacterRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"

using namespace stampede::engine;

namespace {
struct Pixel {
    int r, g, b;
};

class Rendered : public ::testing::Test {
protected:
    void SetUp() override {
        WindowConfig wc;
        wc.allowOffscreen = true;
        wc.swapInterval = 0;
        std::string why;
        window = Window::Create(wc, &why);
        if (!window) GTEST_SKIP() << "no OpenGL context can be made here (" << why << "); nothing to render";
        renderer = std::make_unique<RenderSystem>(window.get());
        ASSERT_TRUE(renderer->ok());
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
        AssetCache::Clear();
    }
    void Capture() {
        renderer->CaptureNextFrame();
        engine.Step();
        ASSERT_TRUE(renderer->TakeCapture(px, w, h));
        ASSERT_EQ(w, Screen::width());
    }
    // x, y in screen pixels with the origin at the bottom left, like every screen point.
    Pixel At(float x, float y) const {
        const int ix = std::clamp(int(x), 0, w - 1), iy = std::clamp(h - 1 - int(y), 0, h - 1);
        const uint8_t* p = &px[(size_t(iy) * size_t(w) + size_t(ix)) * 4];
        return {p[0], p[1], p[2]};
    }
    static Pixel Of(const Color& c) { return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))}; }
    static int Distance(Pixel a, Pixel b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

    Engine engine{EngineConfig{.headless = false, .simulatedFrameTime = 1.0f / 60.0f, .simulatedClock = true}};
    InputSystem input;
    UISystem ui;
    std::unique_ptr<Window> window;
    std::unique_ptr<RenderSystem> renderer;
    std::vector<uint8_t> px;
    int w = 0, h = 0;
};
} // namespace

TEST_F(Rendered, TheDemoSceneShowsSkyShadedShapesAndTheFilledBar) {
    SceneManager scenes;
    ASSERT_TRUE(scenes.LoadSceneNow("Demo"));
    engine.StepFrames(2);
    Capture();

    // The sky: a vertical blend from the bottom colour to the top colour across the screen.
    auto sky = LoadAsset<Material>("materials/DemoSky");
    const Color top = sky->GetColor("_TopColor"), bottom = sky->GetColor("_BottomColor");
    for (float y : {955.0f, 700.0f}) {
        const Color expect = Color::Lerp(bottom, top, (y + 0.5f) / float(h));
        EXPECT_LE(Distance(At(5, y), Of(expect)), 6) << "sky at y = " << y;
    }
    EXPECT_GT(Distance(At(5, 955), At(5, 700)), 8) << "the sky is a gradient";

    // The sphere is drawn in its toon tones: blue, with a lit side and a shadow side.
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    const Vector3 sphere(-0.6f, 0.75f, 4.2f);
    const Vector3 c = cam->WorldToScreenPoint(sphere);
    const Vector3 right = cam->WorldToScreenPoint(sphere + cam->transform()->right() * 0.6f);
    const float r = right.x - c.x;
    ASSERT_GT(r, 10.0f);
    auto blue = LoadAsset<Material>("materials/DemoBlue");
    const Pixel mid = At(c.x, c.y);
    EXPECT_GT(mid.b, mid.r + 60) << "sphere centre";
    EXPECT_GT(mid.b, mid.g + 30) << "sphere centre";
    int darkest = 255, brightest = 0;
    for (float dy = -0.9f; dy <= 0.9f; dy += 0.05f)
        for (float dx = -0.9f; dx <= 0.9f; dx += 0.05f) {
            if (dx * dx + dy * dy > 0.85f) continue; // inside the outline, away from its blended edge
            const Pixel p = At(c.x + dx * r, c.y + dy * r);
            darkest = std::min(darkest, p.b);
            brightest = std::max(brightest, p.b);
        }
    EXPECT_LE(darkest, Of(blue->GetColor("_SColor")).b + 10);
    EXPECT_GE(brightest, Of(blue->GetColor("_BaseColor")).b - 10);

    // The bar: filled (green) up to 60 %, its dark back beyond.
    Scene* s = scenes.activeScene();
    ASSERT_NE(s, nullptr);
    RectTransform* fill = nullptr;
    std::vector<RectTransform*> rects;
    FindObjectsOfType(rects);
    for (RectTransform* rt : rects)
        if (rt->gameObject()->name == "BarFill") fill = rt;
    ASSERT_NE(fill, nullptr);
    Vector3 corners[4];
    fill->GetWorldCorners(corners);
    const float y = (corners[0].y + corners[1].y) * 0.5f;
    auto across = [&](float k) { return At(corners[0].x + (corners[2].x - corners[0].x) * k, y); };
    EXPECT_LE(Distance(across(0.3f), Of(Color(0.30f, 0.85f, 0.38f))), 4);
    EXPECT_LE(Distance(across(0.55f), Of(Color(0.30f, 0.85f, 0.38f))), 4);
    EXPECT_LE(Distance(across(0.8f), Of(Color(0.22f, 0.24f, 0.32f))), 4);
}

// Below full resolution the scene is drawn smaller and stretched over the whole screen; the canvases
// are drawn over it at the screen's own resolution, and the steady frame allocates nothing.
TEST_F(Rendered, ALowerRenderScaleStretchesTheSceneAndKeepsTheUiSharp) {
    SceneManager scenes;
    ASSERT_TRUE(scenes.LoadSceneNow("Demo"));
    engine.StepFrames(2);
    Capture();
    const std::vector<uint8_t> full = px;
    // Like At, from the bottom left, in the full-resolution picture.
    auto pixelOf = [&](const std::vector<uint8_t>& img, int x, int y) {
        x = std::clamp(x, 0, w - 1);
        const uint8_t* p = &img[(size_t(h - 1 - std::clamp(y, 0, h - 1)) * size_t(w) + size_t(x)) * 4];
        return Pixel{p[0], p[1], p[2]};
    };
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    const Vector3 c = cam->WorldToScreenPoint({-0.6f, 0.75f, 4.2f}); // the sphere's centre

    renderer->renderScale = 0.5f;
    engine.StepFrames(2);
    Capture();
    ASSERT_EQ(w, Screen::width()); // the picture is the screen's size
    EXPECT_LE(Distance(At(c.x, c.y), pixelOf(full, int(c.x), int(c.y))), 12) << "sphere centre";
    EXPECT_LE(Distance(At(5, 955), pixelOf(full, 5, 955)), 4) << "sky near the top";

    // The bar's edges are as sharp as at full resolution: every pixel of its row matches.
    std::vector<RectTransform*> rects;
    FindObjectsOfType(rects);
    RectTransform* fill = nullptr;
    for (RectTransform* rt : rects)
        if (rt->gameObject()->name == "BarFill") fill = rt;
    ASSERT_NE(fill, nullptr);
    Vector3 corners[4];
    fill->GetWorldCorners(corners);
    const int y = int((corners[0].y + corners[1].y) * 0.5f);
    for (int x = int(corners[0].x) - 4; x <= int(corners[2].x) + 4; ++x)
        EXPECT_LE(Distance(At(float(x), float(y)), pixelOf(full, x, y)), 2) << "bar at x = " << x;

    if (!AllocationCounter::Available()) return;
    engine.Step();
    EXPECT_EQ(engine.lastFrameAllocations().render, 0u);
    EXPECT_EQ(renderer->stats().driverAllocations, 0u);
}

TEST(RenderedOnGles, TheShadersBuildAndDrawOnOpenGlEs3) {
    Engine engine(EngineConfig{.headless = false, .simulatedFrameTime = 1.0f / 60.0f, .simulatedClock = true});
    UISystem ui;
    WindowConfig wc;
    wc.allowOffscreen = true;
    wc.gles = true;
    std::string why;
    auto window = Window::Create(wc, &why);
    if (!window) GTEST_SKIP() << "no OpenGL ES 3 context here (" << why << ")";
    ASSERT_TRUE(window->isGLES());
    {
        RenderSystem renderer(window.get());
        ASSERT_TRUE(renderer.ok());
        SceneManager scenes;
        ASSERT_TRUE(scenes.LoadSceneNow("Demo"));
        renderer.CaptureNextFrame();
        engine.Step();
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(renderer.TakeCapture(px, w, h));
        EXPECT_GT(renderer.stats().meshBatches, 5);
        EXPECT_GT(renderer.stats().uiDrawCalls, 0);
        // Top-left corner: sky, bluer than it is red.
        EXPECT_GT(int(px[2]), int(px[0]) + 60);
    }
    AssetCache::Clear();
}

namespace {
// A crowd of characters built in code: seven segments over three meshes, one material.
void MakeCrowd(Scene& scene, int n, const std::shared_ptr<Material>& mat) {
    static auto box = Primitives::Box(), ball = Primitives::Sphere(), limb = Primitives::Capsule();
    for (int i = 0; i < n; ++i) {
        GameObject* root = scene.CreateGameObject("Runner");
        root->transform()->SetPosition({float(i % 10) - 4.5f, 0, 4.0f + float(i / 10)});
        auto* r = root->AddComponent<SegmentedCharacterRenderer>();
        r->sharedMaterials = {mat};
        const std::pair<std::shared_ptr<Mesh>, Vector3> parts[] = {{box, {0, 1, 0}},      {ball, {0, 1.6f, 0}},
                                                                   {limb, {-0.3f, 1, 0}}, {limb, {0.3f, 1, 0}},
                                                                   {limb, {-0.1f, 0.4f, 0}}, {limb, {0.1f, 0.4f, 0}},
                                                                   {box, {0, 0.7f, 0}}};
        for (const auto& [mesh, at] : parts) {
            GameObject* bone = scene.CreateGameObject("Bone", root->transform());
            bone->transform()->SetLocalPosition(at);
            r->segments.push_back({bone->transform(), mesh, 0, Vector3(0), Quaternion(1, 0, 0, 0), Vector3(0.25f)});
        }
    }
}
} // namespace

TEST_F(Rendered, ACrowdCostsTheSameDrawCallsAtAnySize) {
    Scene scene("Crowd");
    GameObject* camObj = scene.CreateGameObject("Camera");
    camObj->transform()->SetPositionAndRotation({0, 6, -6}, Euler(30, 0, 0));
    camObj->AddComponent<Camera>();
    auto mat = std::make_shared<Material>();
    mat->SetColor("_BaseColor", Color(0.2f, 0.5f, 0.9f));

    MakeCrowd(scene, 10, mat);
    engine.Step();
    const RenderStats small = renderer->stats();
    MakeCrowd(scene, 190, mat);
    engine.Step();
    const RenderStats large = renderer->stats();

    EXPECT_EQ(small.meshBatches, 3); // box, sphere, capsule
    EXPECT_EQ(large.meshBatches, small.meshBatches);
    EXPECT_EQ(large.drawCalls, small.drawCalls);
    EXPECT_EQ(small.instances + small.culled, 10 * 7);
    EXPECT_EQ(large.instances + large.culled, 200 * 7);
    EXPECT_GT(large.instances, 150 * 7);

    // Mirroring a bone (climbing) splits its mesh into one more batch, not one per character.
    for (Renderer* r : Renderer::Live())
        if (auto* sr = dynamic_cast<SegmentedCharacterRenderer*>(r)) sr->segments[2].bone->SetLocalScale({-1, 1, 1});
    engine.Step();
    EXPECT_EQ(renderer->stats().meshBatches, 4);
}

// Flat faces are toon-shaded per vertex (their tone is the same at every pixel); the picture is the one
// per-fragment shading gives, fog across the faces included.
TEST_F(Rendered, FlatFacesShadedPerVertexLookTheSameAsPerFragment) {
    Scene scene("Flat");
    GameObject* camObj = scene.CreateGameObject("Camera");
    camObj->transform()->SetPositionAndRotation({0, 4, -5}, Euler(30, 0, 0));
    camObj->AddComponent<Camera>();
    auto* look = scene.CreateGameObject("Look")->AddComponent<RenderSettings>();
    look->fogStartDistance = 4; // the fog changes along every face of the long box
    look->fogEndDistance = 12;
    look->ambientLight = Color(0.2f, 0.2f, 0.25f);
    auto mat = std::make_shared<Material>();
    mat->SetColor("_BaseColor", Color(0.9f, 0.4f, 0.2f));
    GameObject* box = scene.CreateGameObject("Box");
    box->transform()->SetPositionAndRotation({0, 0, 4}, Euler(0, 35, 0));
    box->transform()->SetLocalScale({2, 1.5f, 8});
    auto* r = box->AddComponent<MeshRenderer>();
    r->mesh = Primitives::Box();
    r->sharedMaterials = {mat};
    engine.Step();
    Capture();
    const std::vector<uint8_t> perVertex = px;

    // One normal of the hidden bottom face tilted a hair: the mesh is no longer flat, so it is shaded
    // per fragment.
    auto bent = std::make_shared<Mesh>(*r->mesh);
    for (Vector3& n : bent->normals)
        if (n.y < -0.5f) {
            n = Normalized(Vector3(0.0f, -1.0f, 0.001f));
            break;
        }
    bent->MarkModified();
    r->mesh = bent;
    engine.Step();
    Capture();
    int covered = 0, worst = 0;
    const Pixel background = At(2, float(h) - 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
            const Pixel a{perVertex[i], perVertex[i + 1], perVertex[i + 2]}, b{px[i], px[i + 1], px[i + 2]};
            worst = std::max(worst, Distance(a, b));
            covered += Distance(b, background) > 30;
        }
    EXPECT_GT(covered, 20000) << "the box fills a good part of the picture";
    EXPECT_LE(worst, 2);
}

// A mesh with a coarser level draws it where it looks small, and itself up close.
TEST_F(Rendered, AFarMeshDrawsItsCoarserLevel) {
    Scene scene("Detail");
    GameObject* camObj = scene.CreateGameObject("Camera");
    camObj->transform()->SetPositionAndRotation({0, 0, -3}, Quaternion(1, 0, 0, 0));
    camObj->AddComponent<Camera>();
    auto fine = Primitives::Sphere(0.5f, 10, 6);
    fine->coarser = Primitives::Sphere(0.5f, 6, 4);
    fine->coarserBelowPixels = 40;
    GameObject* ball = scene.CreateGameObject("Ball");
    auto* r = ball->AddComponent<MeshRenderer>();
    r->mesh = fine;
    r->sharedMaterials = {std::make_shared<Material>()};

    struct Case {
        float distance;
        int triangles;
    };
    // A unit ball's bounds are 1.7 units across: hundreds of pixels at 3 units, a handful at 200.
    for (const Case c : {Case{3, fine->triangleCount()}, Case{200, fine->coarser->triangleCount()}}) {
        ball->transform()->SetPosition({0, 0, c.distance - 3});
        engine.Step();
        EXPECT_EQ(renderer->stats().triangles, c.triangles) << "at " << c.distance;
        EXPECT_EQ(renderer->stats().meshBatches, 1);
    }
}

// A software rasteriser compiles a pipeline the first time a program meets a state or vertex layout. A
// kind of object that is live but off screen is prepared ahead, so the frame it comes into view costs
// no allocation, in the driver or in ours.
TEST_F(Rendered, AnObjectComingIntoViewCostsNoAllocationOnceItIsLive) {
    if (!AllocationCounter::Available()) GTEST_SKIP() << "a sanitizer owns the allocator";
    Scene scene("Warm");
    GameObject* camObj = scene.CreateGameObject("Camera");
    camObj->transform()->SetPositionAndRotation({0, 2, -6}, Euler(10, 0, 0));
    camObj->AddComponent<Camera>();
    auto opaque = std::make_shared<Material>();
    GameObject* cube = scene.CreateGameObject("Cube");
    auto* cubeRenderer = cube->AddComponent<MeshRenderer>();
    cubeRenderer->mesh = Primitives::Box();
    cubeRenderer->sharedMaterials = {opaque};

    // A kind not drawn yet: blended, unlit, and a mesh with a morph target; behind the camera.
    auto glass = std::make_shared<Material>(ShaderKind::UnlitTransparent);
    glass->SetColor("_BaseColor", Color(1, 0, 0, 0.5f));
    auto morph = Primitives::Sphere();
    morph->AddBlendShape("Fat", std::vector<Vector3>(morph->positions.size(), Vector3(0.1f, 0, 0)));
    GameObject* ball = scene.CreateGameObject("Ball");
    ball->transform()->SetPosition({0, 2, -20});
    auto* ballRenderer = ball->AddComponent<MeshRenderer>();
    ballRenderer->mesh = morph;
    ballRenderer->sharedMaterials = {glass};
    engine.StepFrames(3);
    const int before = renderer->stats().meshBatches;

    ball->transform()->SetPosition({1.5f, 2, 0});
    engine.Step();
    EXPECT_EQ(renderer->stats().meshBatches, before + 1); // it is drawn now
    EXPECT_EQ(engine.lastFrameAllocations().render, 0u);
    EXPECT_EQ(renderer->stats().driverAllocations, 0u);
}

namespace {
// A first screen like a logo: a camera that only clears, and a canvas with a plain panel.
RectTransform* MakeCanvasScreen(Scene& scene) {
    GameObject* camObj = scene.CreateGameObject("Camera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    GameObject* canvasObj = scene.CreateGameObject("Canvas");
    auto* root = canvasObj->AddComponent<RectTransform>();
    canvasObj->AddComponent<Canvas>();
    GameObject* panel = scene.CreateGameObject("Panel", canvasObj->transform());
    panel->AddComponent<RectTransform>()->SetSizeDelta({400, 300});
    panel->AddComponent<Image>();
    return root;
}

RectTransform* Element(Scene& scene, RectTransform* parent, const char* name, Vector2 pos, Vector2 size) {
    GameObject* go = scene.CreateGameObject(name, parent->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(pos);
    return rt;
}
} // namespace

// One mesh in several materials is drawn in several batches a frame, each pointing the mesh's instance
// attributes elsewhere. Mesa changes how it lays out an array that changes often, and llvmpipe compiles
// a vertex stage per layout: that must happen before the first frame drawn, not a few frames into play.
TEST_F(Rendered, AMeshDrawnInSeveralBatchesCostsTheDriverNothingFrameAfterFrame) {
    if (!AllocationCounter::Available()) GTEST_SKIP() << "a sanitizer owns the allocator";
    Scene scene("Batches");
    GameObject* camObj = scene.CreateGameObject("Camera");
    camObj->transform()->SetPositionAndRotation({0, 2, -8}, Euler(10, 0, 0));
    // Only cleared: the sky's own first compile is not what this is about.
    camObj->AddComponent<Camera>()->clearFlags = CameraClearFlags::SolidColor;
    auto box = Primitives::Box();
    const Color colours[] = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1)};
    for (int i = 0; i < 3; ++i) {
        auto mat = std::make_shared<Material>();
        mat->SetColor("_BaseColor", colours[i]);
        for (int j = 0; j < 2; ++j) {
            GameObject* go = scene.CreateGameObject("Box");
            go->transform()->SetPosition({float(i) * 1.5f - 1.5f, float(j) * 1.2f, 0});
            auto* r = go->AddComponent<MeshRenderer>();
            r->mesh = box;
            r->sharedMaterials = {mat};
        }
    }
    for (int frame = 1; frame <= 8; ++frame) {
        engine.Step();
        ASSERT_EQ(renderer->stats().meshBatches, 3) << "frame " << frame;
        EXPECT_EQ(renderer->stats().driverAllocations, 0u) << "frame " << frame;
    }
}

// The first screens (a logo) leave time to compile, a little each frame, every kind of mesh program and
// of picture ahead: a kind that first shows up later (at the start of play, on a win screen) costs the
// driver nothing then, and needs no warming of its own.
TEST_F(Rendered, KindsFirstShownAfterTheFirstScreensWerePreparedDuringThem) {
    Scene scene("Logo");
    RectTransform* root = MakeCanvasScreen(scene);
    engine.StepFrames(60);
    EXPECT_EQ(renderer->stats().pipelinesWarmed, 0) << "the start-up warming is over";
    GameObject* camObj = scene.CreateGameObject("Camera");
    camObj->transform()->SetPositionAndRotation({0, 2, -6}, Euler(10, 0, 0));
    camObj->AddComponent<Camera>()->depth = 1;

    struct Case {
        const char* name;
        std::function<void()> make;
    };
    int shown = 0;
    auto picture = [&](const char* name, std::shared_ptr<Sprite> sprite) {
        auto* rt = Element(scene, root, name, {0, 300.0f - 120.0f * float(shown++)}, {300, 100});
        rt->gameObject()->AddComponent<Image>()->sprite = std::move(sprite);
    };
    const Case cases[] = {
        {"a blended unlit mesh with two morph targets",
         [&] {
             auto glass = std::make_shared<Material>(ShaderKind::UnlitTransparent);
             glass->SetColor("_BaseColor", Color(1, 0, 0, 0.5f));
             auto morph = Primitives::Sphere();
             for (const char* shape : {"Fat", "Tall"})
                 morph->AddBlendShape(shape, std::vector<Vector3>(morph->positions.size(), Vector3(0.1f, 0, 0)));
             auto* r = scene.CreateGameObject("Ball")->AddComponent<MeshRenderer>();
             r->mesh = morph;
             r->sharedMaterials = {glass};
         }},
        {"a camera over half the screen, clearing only depth",
         [&] {
             auto* cam = scene.CreateGameObject("Inset")->AddComponent<Camera>();
             cam->depth = 2;
             cam->clearFlags = CameraClearFlags::Depth;
             cam->rect = Vector4(0.5f, 0.5f, 0.5f, 0.5f);
         }},
        {"a coloured picture of 384 x 384",
         [&] {
             auto t = std::make_shared<Texture>(384, 384);
             t->pixels().assign(t->pixels().size(), 90);
             picture("picture", Sprite::FromTexture(t));
         }},
        {"a white shape of 300 x 80", [&] { picture("shape", Sprite::RoundedRect(300, 80, 20)); }},
        {"a coloured picture of 256 x 96",
         [&] {
             auto t = std::make_shared<Texture>(256, 96);
             t->pixels().assign(t->pixels().size(), 200);
             picture("banner", Sprite::FromTexture(t));
         }},
    };
    for (const Case& c : cases) {
        const int drawsBefore = renderer->stats().drawCalls;
        c.make();
        engine.Step();
        EXPECT_GT(renderer->stats().drawCalls, drawsBefore) << c.name << " is drawn";
        EXPECT_EQ(renderer->stats().pipelinesWarmed, 0) << c.name;
        if (AllocationCounter::Available()) {
            EXPECT_EQ(renderer->stats().driverAllocations, 0u) << c.name;
        }
    }
}

// The first picture waits only for what it draws: canvases need one program, the 3-D programs follow on
// the next frame, and nothing is built after that. A 3-D scene on the first frame gets them at once.
TEST_F(Rendered, TheFirstFrameBuildsOnlyTheProgramsItDrawsWithAndTheSecondTheRest) {
    {
        Scene scene("Logo");
        MakeCanvasScreen(scene);
        engine.Step();
        EXPECT_GT(renderer->stats().uiDrawCalls, 0);
        EXPECT_EQ(renderer->stats().programsLinked, 0) << "the canvas program is built with the renderer";
        engine.Step();
        EXPECT_GT(renderer->stats().programsLinked, 0) << "the scene programs come on the second frame";
        for (int f = 0; f < 3; ++f) {
            engine.Step();
            EXPECT_EQ(renderer->stats().programsLinked, 0) << "frame " << 3 + f;
        }
    }
    renderer.reset();
    renderer = std::make_unique<RenderSystem>(window.get());
    ASSERT_TRUE(renderer->ok());
    SceneManager scenes;
    ASSERT_TRUE(scenes.LoadSceneNow("Demo"));
    engine.Step();
    EXPECT_GT(renderer->stats().programsLinked, 0);
    EXPECT_GT(renderer->stats().meshBatches, 5) << "meshes drawn on the very first frame";
    engine.Step();
    EXPECT_EQ(renderer->stats().programsLinked, 0);
}

// Text, white shapes and coloured pictures that first show up after the start-up frames (a win screen's
// label, a coin) cost the driver no pipeline of its own: they share the two the start warmed.
TEST_F(Rendered, TextAndPicturesShownAfterTheFirstScreenCostTheDriverNothing) {
    if (!AllocationCounter::Available()) GTEST_SKIP() << "a sanitizer owns the allocator";
    if (!Font::Default()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    Scene scene("Screen");
    RectTransform* root = MakeCanvasScreen(scene);
    engine.StepFrames(3);
    const int before = renderer->stats().uiDrawCalls;

    struct Case {
        const char* name;
        std::function<void(GameObject*)> make;
    };
    const Case cases[] = {
        {"text", [](GameObject* go) { go->AddComponent<Text>()->text = "LEVEL 12"; }},
        {"bold text",
         [](GameObject* go) {
             auto* t = go->AddComponent<Text>();
             t->text = "WIN";
             t->font = Font::DefaultBold();
         }},
        {"white shape", [](GameObject* go) { go->AddComponent<Image>()->sprite = Sprite::Circle(64); }},
        {"rounded shape", [](GameObject* go) { go->AddComponent<Image>()->sprite = Sprite::RoundedRect(256, 128, 24); }},
        {"coloured picture", [](GameObject* go) { go->AddComponent<Image>()->sprite = Sprite::Coin(128); }},
    };
    int shown = 0;
    for (const Case& c : cases) {
        c.make(Element(scene, root, c.name, {0, 200.0f - 100.0f * float(shown)}, {300, 80})->gameObject());
        ++shown;
        engine.Step();
        EXPECT_GT(renderer->stats().uiDrawCalls, before) << c.name;
        EXPECT_EQ(renderer->stats().driverAllocations, 0u) << c.name;
    }
}

// Screenshots are packed and written beside the frame loop; asking for the outcome waits for the file.
TEST_F(Rendered, AScreenshotIsTheFrameDrawnAndItsOutcomeWaitsForTheFile) {
    Scene scene("Shot");
    MakeCanvasScreen(scene);
    const std::string dir = ::testing::TempDir();
    const std::string first = dir + "/shot-a.png", second = dir + "/shot-b.png";
    std::remove(first.c_str());
    std::remove(second.c_str());

    renderer->RequestScreenshot(first);
    renderer->CaptureNextFrame();
    engine.Step();
    ASSERT_TRUE(renderer->TakeCapture(px, w, h));
    // The next one is asked for while the first may still be on its way.
    renderer->RequestScreenshot(second);
    engine.Step();
    ASSERT_TRUE(renderer->lastScreenshotWritten());
    for (const std::string& file : {first, second}) {
        auto read = Texture::LoadPng(file);
        ASSERT_NE(read, nullptr) << file;
        EXPECT_EQ(read->width(), w);
        EXPECT_EQ(read->height(), h);
    }
    // The first file holds the captured frame (the PNG's rows load bottom-up, the capture's top-down).
    auto read = Texture::LoadPng(first);
    const Pixel centre = At(float(w / 2), float(h / 2));
    const uint8_t* p = &read->pixels()[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4];
    EXPECT_EQ(Distance(centre, Pixel{p[0], p[1], p[2]}), 0);

    renderer->RequestScreenshot(dir + "/no-such-folder/shot.png");
    engine.Step();
    EXPECT_FALSE(renderer->lastScreenshotWritten());
}

// An upload made ready ahead (on another thread, like the start-up fonts) shows the pixels the texture
// has when it is drawn: changed pixels are not covered by the stale preparation.
TEST_F(Rendered, APictureMadeReadyAheadShowsItsPixelsAsTheyAreWhenDrawn) {
    Scene scene("Ahead");
    RectTransform* root = MakeCanvasScreen(scene);
    struct Case {
        const char* name;
        Color before, after;
    };
    const Case cases[] = {
        {"coloured, then other colour", Color(1, 0, 0, 1), Color(0, 0.5f, 1, 1)},
        {"white, then coloured", Color(1, 1, 1, 1), Color(0.2f, 0.8f, 0.2f, 1)},
        {"coloured, then white", Color(0.9f, 0.3f, 0.1f, 1), Color(1, 1, 1, 1)},
    };
    float x = -300.0f;
    for (const Case& c : cases) {
        auto t = std::make_shared<Texture>(16, 16);
        auto fill = [&](Color k) {
            for (size_t i = 0; i < t->pixels().size(); i += 4) {
                t->pixels()[i] = uint8_t(std::lround(k.r * 255));
                t->pixels()[i + 1] = uint8_t(std::lround(k.g * 255));
                t->pixels()[i + 2] = uint8_t(std::lround(k.b * 255));
                t->pixels()[i + 3] = 255;
            }
            t->MarkModified();
        };
        fill(c.before);
        std::thread([&] { t->PrepareUpload(); }).join();
        fill(c.after);
        RectTransform* rt = Element(scene, root, c.name, {x, 0}, {160, 160});
        rt->gameObject()->AddComponent<Image>()->sprite = Sprite::FromTexture(t);
        Capture();
        const Vector3 centre = rt->transform()->position();
        EXPECT_LE(Distance(At(centre.x, centre.y), Of(c.after)), 2) << c.name;
        x += 300.0f;
    }
}
