// The whole crowd dies shortly before the end of the course. The level is lost: the bodies drop where
// they died instead of gliding over the finish line, and the stored level does not move.
#include <gtest/gtest.h>

#include <vector>

#include "engine/content/Resources.h"
#include "engine/content/SceneManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Random.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"  // ContentPaths
#include "engine/ui/UISystem.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/levels/LevelManager.h"
#include "game/finish/FinishSequenceTreshold.h"
#include "support/GameSceneRig.h"

using namespace stampede;

namespace {

TEST(LostLevel, CrowdKilledTenMetresBeforeTheEndLosesAndKeepsTheStoredLevel) {
    engine::PlayerPrefs::Close();
    engine::Random::InitState(99);
    engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
    engine::Physics::LoadLayerCollisionMatrix(engine::ContentPaths::Root() + "/layers.json");
    {
        GameSceneRig game;
        engine::Engine& engine = game.engine;
        engine::SceneManager& scenes = game.scenes;
        ASSERT_NE(game.LoadGame(), nullptr);
        ASSERT_TRUE(engine.StepUntil([] { return GameManager::I() && GameManager::I()->startable; }, 900));
        GameManager* gm = GameManager::I();
        AgentHandler* crowd = AgentHandler::I();
        ASSERT_NE(crowd, nullptr);

        // The end of the course is the finish line that gathers the crowd for the boss fight.
        std::vector<FinishSequenceTreshold*> lines;
        engine::FindObjectsOfType(lines);
        ASSERT_EQ(lines.size(), 1u);
        FinishSequenceTreshold* finish = lines.front();
        const float endZ = finish->transform()->position().z;

        // A kill line across the road 10 m before the end volume, the crowd running at it.
        auto* line = scenes.activeScene()->CreateGameObject("KillLine");
        line->tag = "Kill";
        line->layer = engine::Layers::NameToLayer("Obstacle");
        line->transform()->SetPosition({0.0f, 1.5f, endZ - 10.0f});
        auto* box = line->AddComponent<engine::BoxCollider>();
        box->SetIsTrigger(true);
        box->SetSize({30.0f, 3.0f, 0.5f});
        ASSERT_FALSE(crowd->agents.empty());
        std::vector<ParkourAgent*> members = crowd->agents;
        for (size_t k = 0; k < members.size(); ++k)
            members[k]->rb->SetPosition({float(k) * 0.6f, 1.0f, endZ - 14.0f});
        engine.StepFrames(2);

        gm->BeforeGameStartButton();
        ASSERT_TRUE(GameManager::CanPlay);
        ASSERT_TRUE(engine.StepUntil([&] { return !GameManager::CanPlay; }, 60 * 5));
        for (ParkourAgent* a : members)
            EXPECT_TRUE(a->isDead);
        EXPECT_FALSE(gm->isWin);

        // Long enough for a body at running speed to cross the volume many times over.
        engine.StepFrames(60 * 6);
        EXPECT_FALSE(finish->gatherStarted());
        EXPECT_FALSE(gm->isWin);
        EXPECT_EQ(LevelManager::LevelCount, 0);
        EXPECT_EQ(engine::PlayerPrefs::GetInt("Level", 0), 0);
        for (ParkourAgent* a : members) {
            const glm::vec3 p = a->transform()->position();
            EXPECT_LT(p.z, endZ - 8.0f) << "a body slid on after its death";
            EXPECT_LT(p.y, 1.2f) << "a body hangs in the air";
        }
        // A late win request (a stray body, a late boss) changes nothing either.
        gm->WinGame();
        EXPECT_FALSE(gm->isWin);
        EXPECT_EQ(LevelManager::LevelCount, 0);
        scenes.UnloadAll();
    }
    engine::Resources::Unload();
    engine::PlayerPrefs::Close();
}

} // namespace
