// The whole game scene with real content, played headless by the bot: it taps start, steers the crowd
// through the first level, gathers it into the giant at the finish, wins the boss fight by tapping,
// banks the level's coins, and presses next into the second level.
#include <gtest/gtest.h>

#include "engine/content/Resources.h"
#include "engine/content/SceneManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/UISystem.h"
#include "game/bot/AutoplayBot.h"
#include "game/core/GameControl.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentHandler.h"
#include "game/levels/LevelManager.h"
#include "engine/physics/Physics.h"
#include "game/levels/LevelScript.h"
#include "game/ui/UIManager.h"
#include "support/GameSceneRig.h"

using namespace stampede;

namespace {

TEST(BotPlaysLevel, WinsTheFirstContentLevelAndMovesOn) {
    engine::PlayerPrefs::Close(); // a fresh install, kept in memory
    engine::Random::InitState(1234);
    engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
    engine::Physics::LoadLayerCollisionMatrix(engine::ContentPaths::Root() + "/layers.json");
    {
        GameSceneRig game;
        engine::Engine& engine = game.engine;
        engine::SceneManager& scenes = game.scenes;
        ASSERT_NE(game.LoadGame(), nullptr);
        auto* bot = scenes.activeScene()->CreateGameObject("Bot")->AddComponent<AutoplayBot>();

        // Start-up: the first level is built behind the fade and the start screen becomes tappable.
        ASSERT_TRUE(engine.StepUntil([] { return GameManager::I() && GameManager::I()->startable; }, 900));
        LevelScript* first = LevelManager::_currentLevel.get();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->gameObject()->name, "L01");
        EXPECT_TRUE(first->_levelIsDone);
        EXPECT_GT(first->totalAgentCount, 1);

        // The bot taps start, steers, and the level ends.
        ASSERT_TRUE(engine.StepUntil([&] { return !bot->results().empty(); }, 60 * 120));
        const AutoplayBot::LevelResult r = bot->results()[0];
        EXPECT_EQ(r.templateName, "L01");
        EXPECT_TRUE(r.won);
        EXPECT_GT(r.crowdSize, 1);                              // runners that reached the finish
        EXPECT_EQ(AgentHandler::I()->agents.size(), 1u);        // and all went into the giant
        EXPECT_GT(GameControl::I()->currentScaleLerp, 0.0f);    // which grew with the runners picked up
        EXPECT_EQ(r.fight, 1);
        EXPECT_GE(r.coins, 50);                                 // the boss's reward at least
        EXPECT_GT(r.seconds, 5.0);
        const std::string line = AutoplayBot::FormatResult(r);
        EXPECT_NE(line.find(" fight won coins " + std::to_string(r.coins)), std::string::npos) << line;
        EXPECT_EQ(LevelManager::LevelCount, 1);
        EXPECT_EQ(engine::PlayerPrefs::GetInt("Level", -1), 1);

        // The win screen's next button, pressed by the bot, builds the second level.
        ASSERT_TRUE(engine.StepUntil(
            [] {
                LevelScript* l = LevelManager::_currentLevel.get();
                return l && l->gameObject()->name == "L02" && GameManager::I()->startable;
            },
            60 * 20));
        UIManager* screens = UIManager::Instance();
        EXPECT_TRUE(screens->_beforeGame->activeInHierarchy());
        EXPECT_FLOAT_EQ(screens->FadeAlpha(), 0.0f);
        ASSERT_NE(AgentHandler::I(), nullptr);
        EXPECT_EQ(AgentHandler::I()->agents.size(), 1u); // a fresh crowd of one
        // The coins of the won level were banked once.
        EXPECT_EQ(screens->GetTotalCoin(), r.coins);
        EXPECT_EQ(engine::PlayerPrefs::GetInt("totalCoin", -1), r.coins);
        EXPECT_EQ(screens->GetThisLevelCoin(), 0);
        scenes.UnloadAll();
    }
    engine::Resources::Unload();
    engine::PlayerPrefs::Close();
}

} // namespace
