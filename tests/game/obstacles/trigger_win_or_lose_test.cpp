// The end volume: the first character body that enters wins or fails the level, once.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "game/core/GameManager.h"
#include "game/levels/LevelManager.h"
#include "game/obstacles/TriggerWinOrLose.h"

namespace stampede {
namespace {

constexpr int kAgentLayer = 3;
constexpr int kPickupLayer = 15;

struct EndVolumeCase {
    const char* name;
    bool isTriggerWin;
};

// Each parameter builds a fresh engine, scene and end volume. C++ destroys members in reverse
// order, so the scene and its objects go before the physics world and the engine they run on.
class TriggerWinOrLoseTest : public ::testing::TestWithParam<EndVolumeCase> {
protected:
    engine::Engine engine{engine::EngineConfig{.headless = true}};
    engine::PhysicsWorld physics;
    engine::Scene scene{"EndVolume"};
    GameManager* gm = nullptr;
    TriggerWinOrLose* volume = nullptr;

    void SetUp() override {
        engine::Layers::SetName(kAgentLayer, "Agent");
        engine::Layers::SetName(kPickupLayer, "Pickup");
        gm = scene.CreateGameObject("GameManager")->AddComponent<GameManager>();
        auto* go = scene.CreateGameObject("End");
        go->transform()->SetPosition({0, 0, 10});
        go->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
        go->GetComponent<engine::BoxCollider>()->SetSize({10, 4, 2});
        volume = go->AddComponent<TriggerWinOrLose>();
        volume->characterLayerMask = engine::LayerMask::GetMask("Agent");
        volume->isTriggerWin = GetParam().isTriggerWin;
        // CanPlay and LevelCount are statics shared by the whole program. They are written after
        // the first frame, so nothing that frame does to them carries into the test.
        engine.StepFrames(1);
        GameManager::CanPlay = true;
        LevelManager::LevelCount = 0;
    }
    // The static outlives the fixture, so it is lowered here to keep the next test from starting
    // in play.
    void TearDown() override { GameManager::CanPlay = false; }

    // A body flying through the volume along +z.
    engine::GameObject* Body(int layer, float x) {
        auto* go = scene.CreateGameObject("Body");
        go->layer = layer;
        go->transform()->SetPosition({x, 0, 0});
        auto* rb = go->AddComponent<engine::Rigidbody>();
        // Without gravity the body stays at height 0. From z 0 at 20 units a second, its centre
        // reaches the volume's near face at z 9 after 0.45 s.
        rb->SetUseGravity(false);
        go->AddComponent<engine::SphereCollider>();
        rb->SetVelocity({0, 0, 20});
        return go;
    }
};

TEST_P(TriggerWinOrLoseTest, OnlyCharactersCountAndOnlyTheFirst) {
    Body(kPickupLayer, 0.0f);
    engine.StepFrames(60);
    EXPECT_FALSE(volume->isActivated) << "not on the character layers";
    EXPECT_TRUE(GameManager::CanPlay);

    // The lanes at x 0, 2 and -2 all lie inside the 10-wide volume.
    Body(kAgentLayer, 2.0f);
    engine.StepFrames(60);
    EXPECT_TRUE(volume->isActivated);
    EXPECT_FALSE(GameManager::CanPlay);
    EXPECT_EQ(gm->isWin, GetParam().isTriggerWin);

    // A later character entering changes nothing.
    GameManager::CanPlay = true;
    // Both values are set against the first outcome, so a second activation would show. In the Win
    // case isWin starts false here and must still be false afterwards.
    gm->isWin = !GetParam().isTriggerWin;
    Body(kAgentLayer, -2.0f);
    engine.StepFrames(60);
    EXPECT_TRUE(GameManager::CanPlay);
    EXPECT_EQ(gm->isWin, !GetParam().isTriggerWin);
}

// The lambda turns each case's name into the test suffix, ending in /Win or /Lose. GoogleTest
// needs these suffixes to be unique.
INSTANTIATE_TEST_SUITE_P(Kinds, TriggerWinOrLoseTest,
                         ::testing::Values(EndVolumeCase{"Win", true}, EndVolumeCase{"Lose", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace stampede
