// The game scene with real content, played headless by the bot with a crowd of 100 from the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/content/Templates.h"
#include "engine/content/SceneManager.h"
#include "engine/core/AllocationCounter.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Random.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/UISystem.h"
#include "game/bot/AutoplayBot.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/crowd/StartCrowd.h"
#include "game/levels/LevelManager.h"
#include "game/pooling/ObjectPooler.h"

using namespace stampede;

namespace {

struct BigCrowdGame {
    engine::Engine engine{{.headless = true}};
    engine::InputSystem input;
    engine::UISystem ui;
    engine::PhysicsWorld physics;
    engine::SceneManager scenes;
    AutoplayBot* bot = nullptr;

    explicit BigCrowdGame(int crowd) {
        engine::PlayerPrefs::Close(); // a fresh install, kept in memory
        engine::Random::InitState(1);
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        engine::Physics::LoadLayerCollisionMatrix(engine::ContentPaths::Root() + "/layers.json");
        EXPECT_TRUE(scenes.LoadSceneList(engine::ContentPaths::Root() + "/scenes/list.json"));
        EXPECT_NE(scenes.LoadSceneNow("Game"), nullptr);
        engine::Scene* scene = scenes.activeScene();
        scene->CreateGameObject("StartCrowd")->AddComponent<StartCrowd>()->size = crowd;
        bot = scene->CreateGameObject("Bot")->AddComponent<AutoplayBot>();
    }
    ~BigCrowdGame() {
        scenes.UnloadAll();
        engine::Resources::Unload();
        engine::PlayerPrefs::Close();
    }
};

// With 100 runners the second level used to stall: runners stuck on a wall's lip held the crowd centre
// back, the centre pull held everyone else, and the end volume was never reached. Traps on the way take
// their share now; most of the crowd still reaches the finish.
TEST(BigCrowdPlay, HundredRunnersFinishTheFirstTwoLevels) {
    engine::LogCapture log;
    BigCrowdGame game(100);
    ASSERT_TRUE(game.engine.StepUntil([&] { return game.bot->results().size() >= 2; }, 60 * 120))
        << "only " << game.bot->results().size() << " of 2 levels finished";
    // Every effect pool was sized when its level was built, the gems of the boss flight included.
    for (const engine::LogCapture::Line& line : log.lines())
        EXPECT_EQ(line.text.find("every copy was in use"), std::string::npos) << line.text;
    // The start crowd is extra to what the level counts, so the giant's growth and the fight are not the
    // level's own; what matters here is that both levels end and most of the crowd gets to the finish.
    for (const AutoplayBot::LevelResult& r : game.bot->results())
        EXPECT_GE(r.crowdSize, 50) << r.templateName << ": most of the crowd was lost on the way";
}

// Steady play allocates nothing: frames 300 to 600 of a run with 100 runners (pools, particle arrays,
// input, layout and crowd buffers are all sized by then).
TEST(BigCrowdPlay, SteadyPlayWithHundredRunnersDoesNotAllocate) {
    if (!engine::AllocationCounter::Available()) GTEST_SKIP() << "allocation counting needs the plain allocator";
    BigCrowdGame game(100);
    ASSERT_TRUE(game.engine.StepUntil([] { return GameManager::CanPlay; }, 60 * 20)) << "the run never started";
    game.engine.StepFrames(300);
    uint64_t total = 0, worst = 0;
    int worstFrame = -1;
    for (int frame = 300; frame < 600; ++frame) {
        game.engine.Step();
        const uint64_t n = game.engine.lastFrameAllocations().frame;
        total += n;
        if (n > worst) worst = n, worstFrame = frame;
    }
    ASSERT_TRUE(GameManager::CanPlay) << "the run ended before frame 600";
    ASSERT_NE(AgentHandler::I(), nullptr);
    EXPECT_GE(AgentHandler::I()->agents.size(), 100u);
    EXPECT_EQ(total, 0u) << "most in one frame: " << worst << " at frame " << worstFrame << " of the run";
}

// The start crowd's runners are copied while the level waits, a slice a frame, and handed out when it
// appears: the whole crowd stands there live and no copy made ahead is left over.
TEST(BigCrowdPlay, TheStartCrowdIsCopiedWhileTheLevelWaits) {
    bool generated = false;
    BigCrowdGame game(100);
    LevelManager* levels = LevelManager::Instance();
    ASSERT_NE(levels, nullptr);
    levels->onLevelGenerated += [&generated] { generated = true; };
    const engine::GameObject* proto = levels->playerTemplate.get();
    ASSERT_NE(proto, nullptr);
    engine::Scene& scene = *game.scenes.activeScene();
    int mostPrepared = 0, waitingFrames = 0;
    ASSERT_TRUE(game.engine.StepUntil(
        [&] {
            if (generated) return true;
            const int n = engine::PreparedCopies(proto, scene);
            mostPrepared = std::max(mostPrepared, n);
            waitingFrames += n > 0 ? 1 : 0;
            return false;
        },
        600));
    EXPECT_EQ(mostPrepared, 100); // the player's character and 99 more
    EXPECT_GE(waitingFrames, 2);
    EXPECT_EQ(engine::PreparedCopies(proto, scene), 0);
    int idle = 0;
    for (const auto& root : scene.roots()) idle += root->name == proto->name && !root->activeInHierarchy();
    EXPECT_EQ(idle, 0);
    ASSERT_NE(AgentHandler::I(), nullptr);
    EXPECT_EQ(AgentHandler::I()->agents.size(), 100u);
    for (const ParkourAgent* agent : AgentHandler::I()->agents) EXPECT_TRUE(agent->isActiveAndEnabled());
}

// The effect pools' own copies are not made in the frame that lays the road but while the level waits,
// and every static pool is full before the level appears (checked ahead of the top-up made then).
TEST(BigCrowdPlay, EffectPoolsFillWhileTheLevelWaits) {
    BigCrowdGame game(100);
    LevelManager* levels = LevelManager::Instance();
    ASSERT_NE(levels, nullptr);
    auto staticPools = [] {
        std::vector<const Pool*> out;
        if (ObjectPooler* pooler = ObjectPooler::I())
            for (const auto& pool : pooler->objectPools)
                if (pool && pool->type == Pool::poolType::Static && pool->poolAmount > 0) out.push_back(pool.get());
        return out;
    };
    std::vector<std::string> shortAtBuild;
    bool generated = false;
    levels->onLevelGenerated += [&] {
        generated = true;
        for (const Pool* pool : staticPools())
            if (pool->totalCreated < pool->poolAmount)
                shortAtBuild.push_back(std::to_string(pool->totalCreated) + " of " + std::to_string(pool->poolAmount));
    };
    game.engine.Step(); // the road is laid
    const std::vector<const Pool*> pools = staticPools();
    ASSERT_FALSE(pools.empty());
    int madeWithTheRoad = 0;
    for (const Pool* pool : pools) madeWithTheRoad += pool->totalCreated;
    EXPECT_EQ(madeWithTheRoad, 0);
    ASSERT_TRUE(game.engine.StepUntil([&] { return generated; }, 600));
    EXPECT_TRUE(shortAtBuild.empty()) << shortAtBuild.size() << " pools short, the first " << shortAtBuild.front();
}

} // namespace
