// The game scene with real content, headless: every effect type finds its pool, and what the mixer
// plays (the same capture --audio-out writes) holds the first jump, or nothing with both switches off.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/content/Resources.h"
#include "engine/content/SceneManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Random.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/UISystem.h"
#include "game/audio/GameSounds.h"
#include "game/audio/SoundManager.h"
#include "game/bot/AutoplayBot.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/pooling/ObjectPooler.h"

using namespace stampede;

namespace {

class GameScene : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        engine::Physics::LoadLayerCollisionMatrix(engine::ContentPaths::Root() + "/layers.json");
    }
    void SetUp() override {
        engine::PlayerPrefs::Close(); // a fresh install, kept in memory
        engine::Random::InitState(1234);
    }
    void TearDown() override { engine::PlayerPrefs::Close(); }
};

bool AnyoneInTheAir() {
    const AgentHandler* crowd = AgentHandler::I();
    if (!crowd) return false;
    for (const ParkourAgent* a : crowd->agents)
        if (a->currentMoveState == ParkourAgent::moveState::onAir) return true;
    return false;
}

// Root mean square of the stereo samples in [from, to) seconds of the capture.
double Rms(const std::vector<float>& mix, int rate, double from, double to) {
    const size_t a = std::min(mix.size(), size_t(std::max(0.0, from) * rate) * 2);
    const size_t b = std::min(mix.size(), size_t(std::max(0.0, to) * rate) * 2);
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += double(mix[i]) * mix[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

TEST_F(GameScene, EveryEffectTypeHasATicketAndATemplate) {
    {
        engine::Engine engine({.headless = true});
        engine::InputSystem input;
        engine::UISystem ui;
        engine::PhysicsWorld physics;
        engine::SceneManager scenes;
        ASSERT_TRUE(scenes.LoadSceneList(engine::ContentPaths::Root() + "/scenes/list.json"));
        ASSERT_NE(scenes.LoadSceneNow("Game"), nullptr);
        engine.Step();
        ObjectPooler* pooler = ObjectPooler::I();
        ASSERT_NE(pooler, nullptr);
        for (int t = int(ObjectPooler::ObjectType::MinigameFlyCollectable);
             t <= int(ObjectPooler::ObjectType::ObstacleFail); ++t) {
            const auto type = ObjectPooler::ObjectType(t);
            auto it = pooler->pools.find(type);
            ASSERT_NE(it, pooler->pools.end()) << ObjectPooler::ObjectTypeName(type);
            EXPECT_NE(it->second->templateObject.get(), nullptr) << ObjectPooler::ObjectTypeName(type);
        }
        // Every sound name has its sound object, and the pooled ones their pool.
        SoundManager* sound = SoundManager::I();
        ASSERT_NE(sound, nullptr);
        for (int k = 2; k < SoundTypes::kSoundCount; ++k)
            EXPECT_EQ(sound->sounds.count(SoundManager::Sounds(k)), 1u) << SoundTypes::SoundName(SoundManager::Sounds(k));
        EXPECT_NE(sound->customPlayerPool, nullptr);
        scenes.UnloadAll();
    }
    engine::Resources::Unload();
}

TEST_F(GameScene, TheMixHoldsTheFirstJumpAndNothingWithBothSwitchesOff) {
    struct Run {
        bool sfxOn = true;
        double jumpAt = -1;
        double startAt = -1;
        std::vector<float> mix;
    };
    Run runs[2];
    runs[0].sfxOn = true;
    runs[1].sfxOn = false;
    for (Run& run : runs) {
        engine::PlayerPrefs::Close();
        engine::PlayerPrefs::SetInt(SoundManager::kMusicKey, 0); // only effects are heard
        engine::PlayerPrefs::SetInt(SoundManager::kSfxKey, run.sfxOn ? 1 : 0);
        {
            engine::Engine engine({.headless = true});
            engine::InputSystem input;
            engine::UISystem ui;
            engine::PhysicsWorld physics;
            engine::SceneManager scenes;
            engine::AudioSystem* audio = engine::AudioSystem::Get();
            ASSERT_NE(audio, nullptr);
            run.mix.reserve(size_t(audio->outputRate()) * 2 * 40);
            audio->SetCapture(&run.mix);
            ASSERT_TRUE(scenes.LoadSceneList(engine::ContentPaths::Root() + "/scenes/list.json"));
            ASSERT_NE(scenes.LoadSceneNow("Game"), nullptr);
            scenes.activeScene()->CreateGameObject("Bot")->AddComponent<AutoplayBot>();
            const int rate = audio->outputRate();
            auto now = [&] { return double(run.mix.size() / 2) / rate; };
            ASSERT_TRUE(engine.StepUntil([] { return GameManager::CanPlay; }, 900));
            run.startAt = now();
            ASSERT_TRUE(engine.StepUntil(AnyoneInTheAir, 60 * 30)) << "the crowd jumps in the first level";
            run.jumpAt = now();
            engine.StepFrames(30);
            audio->SetCapture(nullptr);
            scenes.UnloadAll();
        }
        engine::Resources::Unload();
    }
    const int rate = engine::AudioSystem::kOutputRate;
    const Run& on = runs[0];
    const Run& off = runs[1];
    // Music off: the start screen is silent until the tap on start.
    EXPECT_EQ(Rms(on.mix, rate, 0, on.startAt - 0.1), 0.0);
    // The jump is heard: well above the footsteps' level just before it.
    const double jump = Rms(on.mix, rate, on.jumpAt - 0.02, on.jumpAt + 0.25);
    const double before = Rms(on.mix, rate, on.jumpAt - 0.6, on.jumpAt - 0.3);
    EXPECT_GT(jump, 0.01);
    EXPECT_GT(jump, 1.5 * before);
    // Both switches off: nothing at all reaches the output.
    ASSERT_GT(off.mix.size(), size_t(rate)); // it did run
    float peak = 0;
    for (float v : off.mix)
        peak = std::max(peak, std::abs(v));
    EXPECT_EQ(peak, 0.0f);
}

} // namespace
