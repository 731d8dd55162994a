// The body authoring aids on real content: the BodyScale debug scene's testers apply the tuning's limb
// groups to their characters, and a runner's skeleton is listed and drawn as debug lines.
#include <gtest/gtest.h>

#include "engine/content/Resources.h"
#include "engine/content/SceneManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/DebugLines.h"
#include "game/core/GameControl.h"
#include "game/crowd/AgentBodyScaleTester.h"
#include "game/crowd/ParkourAgent.h"
#include "game/crowd/ViewSkeleton.h"

using namespace stampede;

namespace {

class BodyAids : public ::testing::Test {
protected:
    void SetUp() override {
        engine::PlayerPrefs::Close();
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        ASSERT_TRUE(scenes.LoadSceneList(engine::ContentPaths::Root() + "/scenes/list.json"));
        ASSERT_NE(scenes.LoadSceneNow("BodyScale"), nullptr);
        engine::FindObjectsOfType<AgentBodyScaleTester>(testers);
        ASSERT_EQ(testers.size(), 3u);
    }
    void TearDown() override {
        engine::DebugLines::enabled = false;
        engine::DebugLines::Clear();
        ViewSkeleton::drawSkeletons = false;
        scenes.UnloadAll();
        engine::Resources::Unload();
    }
    static float Scale(ParkourAgent* a, size_t limb) { return a->limbTransforms[limb]->localScale().x; }

    engine::Engine engine{{.headless = true}};
    engine::PhysicsWorld physics;
    engine::SceneManager scenes;
    std::vector<AgentBodyScaleTester*> testers;
};

TEST_F(BodyAids, TheDebugSceneShowsGrowthNoughtHalfAndFull) {
    engine.Step(); // the testers apply on start
    // The game's limb groups: the whole body (limb 7) 1 -> 2.6, the head (2) 1 -> 0.8; the hips (0) in none.
    const float bodies[] = {1.0f, 1.8f, 2.6f}, heads[] = {1.0f, 0.9f, 0.8f};
    for (size_t i = 0; i < testers.size(); ++i) {
        ParkourAgent* a = testers[i]->currentAgent.get();
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->limbTransforms.size(), 8u);
        EXPECT_NEAR(Scale(a, 7), bodies[i], 1e-5f) << i;
        EXPECT_NEAR(Scale(a, 2), heads[i], 1e-5f) << i;
        EXPECT_NEAR(Scale(a, 3), Scale(a, 4), 1e-6f);
        EXPECT_FLOAT_EQ(Scale(a, 0), 1.0f);
    }
}

// The debug scene shows the game's own proportions: its limb groups are a copy of the game scene's.
TEST(BodyScaleScene, KeepsTheGameScenesLimbGroups) {
    auto holders = [](const std::string& scene) {
        engine::Json j;
        engine::LoadContext ctx(scene);
        EXPECT_TRUE(engine::ReadJsonFile(engine::ContentPaths::File("scenes/" + scene, ".json"), j, ctx));
        for (const auto& o : j["objects"])
            for (const auto& c : o.value("components", engine::Json::array()))
                if (c.value("type", "") == "GameControl") return c.value("limbGroupHolders", engine::Json());
        return engine::Json();
    };
    const engine::Json game = holders("Game");
    ASSERT_TRUE(game.is_array() && !game.empty());
    EXPECT_EQ(holders("BodyScale"), game);
}

TEST_F(BodyAids, SetScaleLerpsEachListedLimbWithTheGrowthClamped) {
    GameControl* control = GameControl::I();
    ASSERT_NE(control, nullptr);
    control->limbGroupHolders = {{LimbGroup::Head, {2}, {1.0f, 2.0f}, false, nullptr}};
    AgentBodyScaleTester* t = testers[0];
    ParkourAgent* a = t->currentAgent.get();
    const struct {
        float lerp, scale;
    } cases[] = {{0.5f, 1.5f}, {0.0f, 1.0f}, {1.0f, 2.0f}, {-3.0f, 1.0f}, {7.0f, 2.0f}};
    for (auto c : cases) {
        t->lerpVal = c.lerp;
        t->SetScale();
        EXPECT_FLOAT_EQ(Scale(a, 2), c.scale) << c.lerp;
        EXPECT_FLOAT_EQ(Scale(a, 3), 1.0f); // not listed
    }
    // A record naming a limb the character lacks is reported and skipped.
    engine::LogCapture log;
    control->limbGroupHolders = {{LimbGroup::Hand, {99, 2}, {3.0f, 3.0f}, false, nullptr}};
    t->SetScale();
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Warning, "AgentBodyScaleTester: no limb transform 99 on \"Body0\""));
    EXPECT_FLOAT_EQ(Scale(a, 2), 3.0f);
    // Without a character nothing happens.
    t->currentAgent.Reset();
    t->SetScale();
}

TEST_F(BodyAids, SkeletonListsEveryNodeUnderTheRootAndDrawsALinePerBone) {
    ParkourAgent* a = testers[1]->currentAgent.get();
    auto* skeleton = a->GetComponent<ViewSkeleton>();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_TRUE(skeleton->rootNode);
    EXPECT_TRUE(skeleton->childNodes.empty());
    skeleton->PopulateChildren();
    ASSERT_FALSE(skeleton->childNodes.empty());
    EXPECT_EQ(skeleton->childNodes.front().get(), skeleton->rootNode.get());
    // Every limb of the character under the skeleton's root is a node of it (the whole-body group sits
    // above the root).
    for (const auto& limb : a->limbTransforms) {
        if (limb.get() != skeleton->rootNode.get() && !limb->IsChildOf(skeleton->rootNode.get())) continue;
        bool found = false;
        for (const auto& n : skeleton->childNodes)
            found |= n.get() == limb.get();
        EXPECT_TRUE(found) << limb->gameObject()->name;
    }

    // Drawn only when asked: the root's cube (12 edges), and per other node a bone line and a cube.
    engine::DebugLines::Clear();
    skeleton->DrawSelected();
    EXPECT_TRUE(engine::DebugLines::segments().empty());
    engine::DebugLines::enabled = true;
    skeleton->DrawSelected();
    const size_t others = skeleton->childNodes.size() - 1;
    ASSERT_EQ(engine::DebugLines::segments().size(), 12 + others * 13);
    const auto& first = engine::DebugLines::segments().front();
    EXPECT_EQ(first.color.g, 1.0f); // the root is green
    EXPECT_NEAR(glm::length(first.b - first.a), 0.1f, 1e-5f);
    EXPECT_EQ(engine::DebugLines::segments()[12].color.b, 1.0f); // bones are blue
}

} // namespace
