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
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Random.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Haptics.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/BlobShadow.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "game/audio/GameSounds.h"
#include "game/audio/HapticsSwitch.h"
#include "game/audio/SoundManager.h"
#include "game/bot/AutoplayBot.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/feedback/CrowdFeedback.h"
#include "game/levels/LevelManager.h"
#include "game/finish/MinigameBoss.h"
#include "game/levels/LevelScript.h"
#include "game/pooling/ObjectPooler.h"
#include "game/ui/UIManager.h"
#include "support/GameSceneRig.h"

using namespace stampede;

namespace {

// Plays the real game scene headless and checks what a player would hear, see and switch. The
// fixture loads the layer tables once for the suite, then gives each test empty preferences, a
// fixed random seed and a cleared CanPlay. A test builds its engine and scene in an inner block,
// steps until a condition holds or a frame limit runs out, and reads the game's singletons while
// the scene is still loaded. The scene is unloaded at the end of that block, and the shared
// resources go only after the block has destroyed the engine objects.
class GameScene : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        engine::Physics::LoadLayerCollisionMatrix(engine::ContentPaths::Root() + "/layers.json");
    }
    void SetUp() override {
        engine::PlayerPrefs::Close(); // a fresh install, kept in memory
        engine::Random::InitState(1234);
        GameManager::CanPlay = false; // a static: a run stopped mid-level leaves it set
    }
    void TearDown() override { engine::PlayerPrefs::Close(); }
};

// With no crowd yet the answer is simply no, so this can serve as a StepUntil condition at any
// point of a run.
bool AnyoneInTheAir() {
    const AgentHandler* crowd = AgentHandler::I();
    if (!crowd) return false;
    for (const ParkourAgent* a : crowd->agents)
        if (a->currentMoveState == ParkourAgent::moveState::onAir) return true;
    return false;
}

// Root mean square of the stereo samples in [from, to) seconds of the capture.
double Rms(const std::vector<float>& mix, int rate, double from, double to) {
    // Samples are interleaved, so a time becomes a whole stereo frame first and is then doubled,
    // which keeps the index on the first channel. At a rate of 1000, 0.5 seconds is frame 500 and
    // index 1000. Negative times become 0, and times past the end stop at the end of the capture.
    const size_t a = std::min(mix.size(), size_t(std::max(0.0, from) * rate) * 2);
    const size_t b = std::min(mix.size(), size_t(std::max(0.0, to) * rate) * 2);
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += double(mix[i]) * mix[i];
    // An empty window gives 0 instead of dividing by zero, so a result of 0 does not by itself
    // show that anything was captured.
    return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

TEST_F(GameScene, EveryEffectTypeHasATicketAndATemplate) {
    {
        GameSceneRig game;
        engine::Engine& engine = game.engine;
        engine::SceneManager& scenes = game.scenes;
        ASSERT_NE(game.LoadGame(), nullptr);
        engine.Step();
        ObjectPooler* pooler = ObjectPooler::I();
        ASSERT_NE(pooler, nullptr);
        // Both ends of the range are included. The cast relies on the values between them having
        // no gaps, and a type placed after ObstacleFail is checked only if this bound moves with
        // it.
        for (int t = int(ObjectPooler::ObjectType::MinigameFlyCollectable);
             t <= int(ObjectPooler::ObjectType::ObstacleFail); ++t) {
            const auto type = ObjectPooler::ObjectType(t);
            auto it = pooler->pools.find(type);
            // This must stop the test, because the next line follows the iterator.
            ASSERT_NE(it, pooler->pools.end()) << ObjectPooler::ObjectTypeName(type);
            EXPECT_NE(it->second->templateObject.get(), nullptr) << ObjectPooler::ObjectTypeName(type);
        }
        // Every sound name has its sound object, and the pooled ones their pool.
        SoundManager* sound = SoundManager::I();
        ASSERT_NE(sound, nullptr);
        for (int k = 2; k < SoundTypes::kSoundCount; ++k)
            EXPECT_EQ(sound->sounds.count(SoundManager::Sounds(k)), 1u)
                << SoundTypes::SoundName(SoundManager::Sounds(k));
        EXPECT_NE(sound->customPlayerPool, nullptr);
        scenes.UnloadAll();
    }
    engine::Resources::Unload();
}

TEST_F(GameScene, TheMixHoldsTheFirstJumpAndNothingWithBothSwitchesOff) {
    // One playthrough: its effects switch, the seconds into the capture at which play started and
    // the first jump was seen (-1 until then), and the captured stereo samples. It lives outside
    // the engine's block so that both captures can be compared after the engines are gone.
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
        // The first run's settings are dropped, and the switches are stored before the scene is
        // loaded so that it starts with them.
        engine::PlayerPrefs::Close();
        engine::PlayerPrefs::SetInt(SoundManager::kMusicKey, 0); // only effects are heard
        engine::PlayerPrefs::SetInt(SoundManager::kSfxKey, run.sfxOn ? 1 : 0);
        // SetUp clears this once per test, but this test plays twice. The first run stops in
        // mid-level with it set, and the second run's wait for the start would then be met without
        // a tap on start.
        GameManager::CanPlay = false;
        {
            // These locals are destroyed in reverse order, the scene manager first and the engine
            // last.
            engine::Engine engine({.headless = true});
            engine::InputSystem input;
            engine::UISystem ui;
            engine::PhysicsWorld physics;
            engine::SceneManager scenes;
            engine::AudioSystem* audio = engine::AudioSystem::Get();
            ASSERT_NE(audio, nullptr);
            // Room for 40 seconds of two channels, so a capture up to that length grows without
            // moving the buffer.
            run.mix.reserve(size_t(audio->outputRate()) * 2 * 40);
            // Attached before the scene loads, so the capture also covers the start screen, whose
            // silence is checked below.
            audio->SetCapture(&run.mix);
            ASSERT_TRUE(scenes.LoadSceneList(engine::ContentPaths::Root() + "/scenes/list.json"));
            ASSERT_NE(scenes.LoadSceneNow("Game"), nullptr);
            scenes.activeScene()->CreateGameObject("Bot")->AddComponent<AutoplayBot>();
            const int rate = audio->outputRate();
            // Time is measured in captured sound, not in frames stepped, so it points straight
            // into the mix for Rms. At a rate of 1000, 3000 floats are 1500 stereo frames, or 1.5
            // seconds.
            auto now = [&] { return double(run.mix.size() / 2) / rate; };
            ASSERT_TRUE(engine.StepUntil([] { return GameManager::CanPlay; }, 900));
            run.startAt = now();
            ASSERT_TRUE(engine.StepUntil(AnyoneInTheAir, 60 * 30)) << "the crowd jumps in the first level";
            run.jumpAt = now();
            // The jump's window reaches 0.25 seconds past jumpAt, so play goes on to fill it; Rms
            // would quietly shorten a window the capture does not cover.
            engine.StepFrames(30);
            // Detached before the unloading, so nothing mixed from here on is added to the run.
            audio->SetCapture(nullptr);
            scenes.UnloadAll();
        }
        engine::Resources::Unload();
    }
    // Both engines are gone by now, so the constant stands in for outputRate(); the two must
    // agree, or the times taken above would point at the wrong samples.
    const int rate = engine::AudioSystem::kOutputRate;
    const Run& on = runs[0];
    const Run& off = runs[1];
    // Music off: the start screen is silent until the tap on start.
    EXPECT_EQ(Rms(on.mix, rate, 0, on.startAt - 0.1), 0.0);
    // The jump is heard: well above the footsteps' level just before it.
    const double jump = Rms(on.mix, rate, on.jumpAt - 0.02, on.jumpAt + 0.25);
    // This window ends 0.3 seconds early because jumpAt is read after the step in which the jump
    // was seen, when its sound may already be in the mix. For the same reason the jump's own
    // window opens 0.02 seconds early.
    const double before = Rms(on.mix, rate, on.jumpAt - 0.6, on.jumpAt - 0.3);
    // The fixed floor matters when the window before is silent, since 1.5 times 0 would let the
    // faintest sound pass. With 0.02 before, the second check asks for more than 0.03.
    EXPECT_GT(jump, 0.01);
    EXPECT_GT(jump, 1.5 * before);
    // Both switches off: nothing at all reaches the output.
    ASSERT_GT(off.mix.size(), size_t(rate)); // it did run
    // The peak is used rather than an average, so a single non-zero sample anywhere in the run
    // fails the test.
    float peak = 0;
    for (float v : off.mix)
        peak = std::max(peak, std::abs(v));
    EXPECT_EQ(peak, 0.0f);
}

TEST_F(GameScene, JoinsAndDeathsPopAboveTheCrowdAndTheCountFollowsIt) {
    {
        GameSceneRig game;
        engine::Engine& engine = game.engine;
        engine::SceneManager& scenes = game.scenes;
        ASSERT_NE(game.LoadGame(), nullptr);
        scenes.activeScene()->CreateGameObject("Bot")->AddComponent<AutoplayBot>();
        ASSERT_TRUE(engine.StepUntil([] { return GameManager::CanPlay; }, 900));
        CrowdFeedback* feedback = CrowdFeedback::I();
        ASSERT_NE(feedback, nullptr);
        EXPECT_GT(feedback->shadowsAdded(), 1) << "the level's runners got their shadows";
        // Every runner of the level, the waiting ones too, and the boss.
        LevelScript* level = LevelManager::_currentLevel.get();
        ASSERT_NE(level, nullptr);
        std::vector<ParkourAgent*> runners;
        level->gameObject()->GetComponentsInChildren<ParkourAgent>(runners, true);
        std::vector<MinigameBoss*> bosses;
        level->gameObject()->GetComponentsInChildren<MinigameBoss>(bosses, true);
        // Without a boss the shadow check below would pass for bosses without having looked at
        // one.
        ASSERT_FALSE(bosses.empty());
        int unshaded = 0;
        for (const ParkourAgent* r : runners) unshaded += r->GetComponent<engine::BlobShadow>() == nullptr;
        for (const MinigameBoss* b : bosses) unshaded += b->GetComponent<engine::BlobShadow>() == nullptr;
        EXPECT_EQ(unshaded, 0) << "of " << runners.size() << " runners and " << bosses.size() << " bosses";
        // The check above finds anyone left without a shadow; the equal total also rules out
        // shadows counted twice or given to something else.
        EXPECT_EQ(feedback->shadowsAdded(), int(runners.size() + bosses.size()));
        AgentHandler* crowd = AgentHandler::I();
        // Three deaths follow. Even if the first two leave the list at once, 4 - 2 = 2 runners
        // remain, so index 1 is still valid for the third and index 0 is never killed.
        ASSERT_TRUE(engine.StepUntil([&] { return crowd->agents.size() >= 4; }, 60 * 20));
        EXPECT_EQ(feedback->lastPop().substr(0, 1), "+");
        engine.Step();
        ASSERT_NE(feedback->countLabel(), nullptr);
        EXPECT_EQ(feedback->countLabel()->text, std::to_string(crowd->agents.size()));

        // Two runners die in one step: one pop says so.
        ParkourAgent* a = crowd->agents[1];
        // Both runners are picked before either dies, so a change to the list by the first death
        // cannot alter who is second.
        ParkourAgent* b = crowd->agents[2];
        a->KillAgent(DeathState::Lava);
        b->KillAgent(DeathState::Default);
        engine.Step();
        EXPECT_EQ(feedback->lastPop(), "-2");
        // One more a moment later joins the same pop.
        engine.StepFrames(5);
        crowd->agents[1]->KillAgent(DeathState::Default);
        engine.Step();
        // The pop shows a running total: the 2 deaths before and this one make 3, where a new pop
        // would have said -1.
        EXPECT_EQ(feedback->lastPop(), "-3");
        EXPECT_GE(feedback->livePops(), 1);
        scenes.UnloadAll();
    }
    engine::Resources::Unload();
}

TEST_F(GameScene, AWholeLevelSoundsEveryStepOfItsRun) {
    using S = SoundManager::Sounds;
    // The counts are copied out while the pools exist and judged after the unloading, so one run
    // reports every silent sound by name.
    std::vector<std::pair<S, uint64_t>> heard;
    {
        GameSceneRig game;
        engine::Engine& engine = game.engine;
        engine::SceneManager& scenes = game.scenes;
        ASSERT_NE(game.LoadGame(), nullptr);
        auto* bot = scenes.activeScene()->CreateGameObject("Bot")->AddComponent<AutoplayBot>();
        ASSERT_TRUE(engine.StepUntil([&] { return !bot->results().empty(); }, 60 * 120));
        EXPECT_TRUE(bot->results()[0].won);
        SoundManager* sound = SoundManager::I();
        ASSERT_NE(sound, nullptr);
        for (S key : {S::foot, S::jump, S::land, S::pickup, S::mergePull, S::mergeAbsorb, S::punch,
                      S::punchHit, S::bossFall, S::winSting, S::buttonClick}) {
            auto it = sound->soundPools.find(key);
            // A sound without a pool counts as 0 plays and fails below under its own name, instead
            // of following the end iterator.
            heard.emplace_back(key, it == sound->soundPools.end() ? 0 : it->second->SpawnCount());
        }
        scenes.UnloadAll();
    }
    engine::Resources::Unload();
    for (const auto& [key, plays] : heard)
        EXPECT_GT(plays, 0u) << SoundTypes::SoundName(key) << " was never played";
}

// A finger tapping the middle of a button, through the UI system as a player's would.
void TapOn(engine::Engine& engine, engine::Button* b) {
    engine::Vector3 c[4];
    b->GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    // Corners 0 and 2 lie diagonally opposite, so their average is the centre: (100, 40) and (300,
    // 100) give (200, 70).
    const glm::vec2 p((c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f);
    engine::Input::SimulateDown(7, p);
    // The press gets a frame of its own before the release, which uses the same finger number and
    // point so that the two make one tap. The step after the release lets the button act before
    // the caller checks anything.
    engine.Step();
    engine::Input::SimulateUp(7, p);
    engine.Step();
}

TEST_F(GameScene, TheStartScreenSwitchesWorkByTapAndAreKept) {
    {
        GameSceneRig game;
        engine::Engine& engine = game.engine;
        engine::SceneManager& scenes = game.scenes;
        ASSERT_NE(game.LoadGame(), nullptr);
        ASSERT_TRUE(engine.StepUntil([] { return GameManager::I() && GameManager::I()->startable; }, 900));
        UIManager* screens = UIManager::Instance();
        SoundManager* sound = SoundManager::I();
        HapticsSwitch* haptics = HapticsSwitch::I();
        // Stops here on a null pointer, since the next line reads members through all but one of
        // these.
        ASSERT_TRUE(screens && sound && haptics);
        ASSERT_TRUE(screens->musicButton && screens->sfxButton && haptics->hapticsButton);

        TapOn(engine, screens->musicButton.get());
        TapOn(engine, screens->sfxButton.get());
        TapOn(engine, haptics->hapticsButton.get());
        EXPECT_FALSE(GameManager::CanPlay) << "a switch is not the start button";
        EXPECT_FALSE(sound->isMusicOn);
        EXPECT_FALSE(sound->isSfxOn);
        EXPECT_FALSE(engine::Haptics::IsEnabled());
        float db = 0;
        ASSERT_TRUE(sound->musicGroup->audioMixer()->GetFloat("musicVol", db));
        EXPECT_EQ(db, engine::kSilenceDecibels);
        ASSERT_TRUE(sound->sfxGroup->audioMixer()->GetFloat("sfxVol", db));
        EXPECT_EQ(db, engine::kSilenceDecibels);
        EXPECT_EQ(screens->musicButton->GetComponent<engine::Image>()->sprite, screens->musicMuted);
        EXPECT_EQ(screens->sfxButton->GetComponent<engine::Image>()->sprite, screens->sfxMuted);
        // The fallback of -1 tells a stored 0 from a key that was never written.
        EXPECT_EQ(engine::PlayerPrefs::GetInt(SoundManager::kMusicKey, -1), 0);
        EXPECT_EQ(engine::PlayerPrefs::GetInt(SoundManager::kSfxKey, -1), 0);
        EXPECT_EQ(engine::PlayerPrefs::GetInt(HapticsSwitch::kStoreKey, -1), 0);

        // A second tap on the same button must turn haptics back on, which shows that it toggles
        // and does not only switch off.
        TapOn(engine, haptics->hapticsButton.get());
        EXPECT_TRUE(engine::Haptics::IsEnabled());
        scenes.UnloadAll();
    }
    engine::Resources::Unload();
    // The mixer is a shared asset: the next scene starts from its authored values again.
}

} // namespace
