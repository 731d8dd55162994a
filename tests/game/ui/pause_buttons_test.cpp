// The game scene's pause and resume buttons bind ChangeCanPlay with an authored bool: pressing them in
// the real scene stops and restarts play, and only while the crowd runs.
#include <gtest/gtest.h>

#include "engine/content/Resources.h"
#include "engine/content/SceneManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "game/core/GameManager.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/ui/UIManager.h"
#include "support/GameSceneRig.h"

using namespace stampede;

namespace {

// Follows the names down through direct children, inactive ones included, as the closed panel is
// found this way. A missing name gives null, which the remaining names pass on. If siblings share
// a name the last one wins, because the loop does not stop at a match.
engine::GameObject* Find(engine::GameObject* from, std::initializer_list<const char*> path) {
    for (const char* name : path) {
        engine::GameObject* next = nullptr;
        for (int i = 0; from && i < from->childCount(); ++i)
            if (from->GetChild(i)->name == name) next = from->GetChild(i);
        from = next;
    }
    return from;
}

TEST(PauseButtons, BoundBoolsReachChangeCanPlay) {
    engine::PlayerPrefs::Close();
    // The level count is static and would otherwise carry over from an earlier test in the same
    // process.
    LevelManager::LevelCount = 0;
    engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
    engine::Physics::LoadLayerCollisionMatrix(engine::ContentPaths::Root() + "/layers.json");
    {
        // The inner block destroys the rig, and the engine with it, before the resources are
        // unloaded below.
        GameSceneRig game;
        engine::Engine& engine = game.engine;
        engine::SceneManager& scenes = game.scenes;
        ASSERT_NE(game.LoadGame(), nullptr);
        // The manager appears only once the scene is running, so the condition tests the instance
        // before its flag.
        ASSERT_TRUE(engine.StepUntil([] { return GameManager::I() && GameManager::I()->startable; }, 900));
        GameManager::I()->BeforeGameStartButton();
        ASSERT_TRUE(
            engine.StepUntil([] { return UIManager::Instance()->_inGameUI->activeInHierarchy(); }, 60));
        ASSERT_TRUE(GameManager::CanPlay);

        engine::GameObject* pause = Find(UIManager::Instance()->_inGameUI.get(), {"Pause"});
        ASSERT_NE(pause, nullptr);
        auto* pauseButton = Find(pause, {"PauseButton"})->GetComponent<engine::Button>();
        engine::GameObject* panel = Find(pause, {"Panel"});
        ASSERT_TRUE(pauseButton && panel);
        EXPECT_FALSE(panel->activeSelf());

        // No frame is stepped between the click and the checks, so the bound call has to take
        // effect inside Click itself.
        EXPECT_TRUE(pauseButton->Click());
        EXPECT_FALSE(GameManager::CanPlay);
        EXPECT_TRUE(panel->activeInHierarchy());
        // The panel covers the whole canvas, so nothing behind it takes a tap.
        engine.Step();
        const engine::Rect r = panel->GetComponent<engine::RectTransform>()->rect();
        EXPECT_NEAR(r.width, 1080.0f, 1.0f);
        EXPECT_NEAR(r.height, 1920.0f, 1.0f);
        // Half a minute of play is not needed here: thirty frames show that no per-frame update
        // turns play back on.
        engine.StepFrames(30);
        EXPECT_FALSE(GameManager::CanPlay); // stays paused

        auto* resume = Find(panel, {"Resume"})->GetComponent<engine::Button>();
        ASSERT_NE(resume, nullptr);
        EXPECT_TRUE(resume->Click());
        EXPECT_TRUE(GameManager::CanPlay);
        EXPECT_FALSE(panel->activeSelf());
        engine.Step();
        // Play is running again, so the update of this frame must leave the pause button visible.
        EXPECT_TRUE(pauseButton->gameObject()->activeSelf());

        // Once the game itself stops the crowd (the finish), there is nothing to pause or resume.
        GameManager::CanPlay = false;
        // The flag was set directly, without a button, so the pause button can react to it only
        // when a frame runs.
        engine.Step();
        EXPECT_FALSE(pauseButton->gameObject()->activeSelf());
        scenes.UnloadAll();
    }
    // The flag is static and outlives the scene, so later tests must not inherit it.
    GameManager::CanPlay = false;
    engine::Resources::Unload();
    engine::PlayerPrefs::Close();
}

} // namespace
