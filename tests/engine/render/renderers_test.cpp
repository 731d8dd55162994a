/*
 * Checks materials and mesh renderers through their data, without a window or any drawn pixels.
 * Materials are loaded from the asset cache or from inline JSON and then read back. Renderers are
 * attached to objects in a scene and examined through their material slots, the draw items they
 * collect and the list of live renderers. Each test gets its own engine and scene from the
 * fixture, while the asset cache outlives them and is emptied after each test.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/SegmentedCharacterRenderer.h"

using namespace stampede::engine;

namespace {
class Renderers : public ::testing::Test {
protected:
    // Without this, the recoloured DemoRed of one test could still be cached when the next one
    // loads it. The body runs before the members are destroyed, so engine and scene still exist
    // here.
    ~Renderers() override { AssetCache::Clear(); }
    Engine engine{EngineConfig{.headless = true}};
    // Declared after the engine, so it is built second and destroyed first.
    Scene scene{"R"};
};
} // namespace

TEST_F(Renderers, MaterialsAreSharedAssetsWithNamedColours) {
    auto a = LoadAsset<Material>("materials/DemoRed");
    auto b = LoadAsset<Material>("materials/DemoRed");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->shader(), ShaderKind::Toon);
    EXPECT_TRUE(Color::Approximately(a->GetColor("_BaseColor"), Color(0.93f, 0.30f, 0.28f, 1.0f)));
    a->SetColor("_BaseColor", Color::green);
    EXPECT_EQ(b->GetColor("_BaseColor"), Color::green); // every user sees the change

    // Opened before the lookup, because the warning is logged during the read that falls back to
    // black.
    LogCapture log;
    EXPECT_EQ(a->GetColor("_EmissionColor"), Color::black);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Material \"DemoRed\" has no colour property \"_EmissionColor\""));
}

TEST_F(Renderers, MaterialJsonReportsWhatIsWrongAndKeepsDefaults) {
    Material m;
    LoadContext ctx("inline");
    // A failed load is not all or nothing: the context reports the error and the shader stays
    // Toon, yet the valid red and the queue of 2500 are applied.
    m.Load(Json::parse(R"({"shader": "Glossy", "colors": {"_BaseColor": "#FF0000", "_HColor": "pink"}, "renderQueue": 2500})"), ctx);
    EXPECT_FALSE(ctx.ok());
    EXPECT_EQ(m.shader(), ShaderKind::Toon);
    EXPECT_EQ(m.GetColor("_BaseColor"), Color::red);
    EXPECT_EQ(m.renderQueue(), 2500);

    Material t;
    LoadContext ok("inline");
    // No renderQueue is given, so the queue follows from the transparent shader. Colours may also
    // be number arrays.
    t.Load(Json::parse(R"({"shader": "UnlitTransparent", "colors": {"_BaseColor": [1, 1, 1, 0.3]}})"), ok);
    EXPECT_TRUE(ok.ok());
    EXPECT_TRUE(t.transparent());
    EXPECT_EQ(t.renderQueue(), Material::kQueueTransparent);
}

TEST_F(Renderers, SwappingOneSlotKeepsTheOthers) {
    auto* r = scene.CreateGameObject("Agent")->AddComponent<SegmentedCharacterRenderer>();
    auto m0 = std::make_shared<Material>(), m1 = std::make_shared<Material>(), m2 = std::make_shared<Material>();
    r->sharedMaterials = {m0, m1, m2};
    auto collected = std::make_shared<Material>();
    r->SetSharedMaterial(0, collected);
    EXPECT_EQ(r->sharedMaterials, (std::vector<std::shared_ptr<Material>>{collected, m1, m2}));
    r->SetSharedMaterial(4, m0); // grows the array
    ASSERT_EQ(r->sharedMaterials.size(), 5u);
    // Slot 4 lies past the three existing ones, so the skipped slot 3 is filled with null.
    EXPECT_EQ(r->sharedMaterials[3], nullptr);

    // An own copy recolours this renderer only.
    Material* own = r->material(1);
    ASSERT_NE(own, nullptr);
    own->SetColor("_BaseColor", Color::yellow);
    EXPECT_NE(m1->GetColor("_BaseColor"), Color::yellow);
    // The copy replaces m1 in the slot, so later draws use it while m1 keeps its colour.
    EXPECT_NE(r->sharedMaterials[1], m1);
}

TEST_F(Renderers, EachBoneDrawsItsSegmentWithItsSlot) {
    GameObject* root = scene.CreateGameObject("Agent");
    GameObject* hips = scene.CreateGameObject("Hips", root->transform());
    GameObject* arm = scene.CreateGameObject("Arm", hips->transform());
    hips->transform()->SetLocalPosition({0, 1, 0});
    arm->transform()->SetLocalPosition({0.5f, 0, 0});
    arm->transform()->SetLocalScale({-1, 1, 1}); // mirrored while climbing
    root->transform()->SetPosition({10, 0, 0});

    auto torso = Primitives::Box();
    std::vector<Vector3> deltas(torso->positions.size(), Vector3(0.1f, 0, 0));
    torso->AddBlendShape("Fat", deltas);
    auto limb = Primitives::Capsule();
    auto* r = root->AddComponent<SegmentedCharacterRenderer>();
    auto body = std::make_shared<Material>(), skin = std::make_shared<Material>();
    r->sharedMaterials = {body, skin};
    r->segments.push_back({hips->transform(), torso, 0, Vector3(0, 0.2f, 0), Quaternion(1, 0, 0, 0), Vector3(1)});
    r->segments.push_back({arm->transform(), limb, 1, Vector3(0), Quaternion(1, 0, 0, 0), Vector3(0.2f)});
    r->SetBlendShapeWeight(0, 40);

    std::vector<DrawItem> items;
    r->CollectDraws(items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].mesh, torso.get());
    EXPECT_EQ(items[0].material, body.get());
    // Root (10, 0, 0) plus hips (0, 1, 0) plus the segment's own offset (0, 0.2, 0) gives (10,
    // 1.2, 0), read from the matrix's translation column.
    EXPECT_NEAR(glm::length(Vector3(items[0].model[3]) - Vector3(10, 1.2f, 0)), 0.0f, 1e-5f);
    // Weights are set in percent and drawn as fractions: 40 becomes 0.4.
    EXPECT_FLOAT_EQ(items[0].weights.x, 0.4f);
    EXPECT_EQ(items[1].material, skin.get());
    EXPECT_EQ(items[1].weights, glm::vec4(0.0f)); // the limb has no blend shapes
    // The arm's x scale of -1 survives into the matrix: -1 times 0.2 cubed is -0.008, and the
    // negative sign marks reversed triangle winding.
    EXPECT_LT(glm::determinant(glm::mat3(items[1].model)), 0.0f);

    // A hidden bone hides its segment; bounds cover what is drawn.
    EXPECT_TRUE(r->bounds().Contains(Vector3(10, 1.2f, 0)));
    arm->SetActive(false);
    // Emptied so the count below comes from the second collection alone.
    items.clear();
    r->CollectDraws(items);
    EXPECT_EQ(items.size(), 1u);
}

TEST_F(Renderers, OnlyLiveRenderersAreListed) {
    auto* mr = scene.CreateGameObject("Ground")->AddComponent<MeshRenderer>();
    mr->mesh = Primitives::Plane();
    auto has = [&] {
        for (Renderer* r : Renderer::Live())
            if (r == mr) return true;
        return false;
    };
    EXPECT_TRUE(has());
    mr->SetEnabled(false);
    EXPECT_FALSE(has());
    // Enabled again first, so the last check depends on the inactive object and not on the
    // disabled component.
    mr->SetEnabled(true);
    mr->gameObject()->SetActive(false);
    EXPECT_FALSE(has());
}
