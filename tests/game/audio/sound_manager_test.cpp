// The sound manager and its players in a small headless scene: the pool registry, the manager with
// tickets, a player template, clips made in code, and frames stepped at 60 per second.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/math/Random.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "game/audio/SoundManager.h"
#include "game/audio/SoundPlayer.h"
#include "game/audio/SoundPlayerPool.h"
#include "game/pooling/ObjectPoolModule.h"
#include "game/ui/UIManager.h"

using namespace stampede;
using namespace stampede::engine;

namespace {

using S = SoundManager::Sounds;
using Mode = SoundPlayer::variationMode;

// A mono clip holding one constant value; 0.1 s gives 2205 samples, or 6 frames of play at the
// fixture's step.
std::shared_ptr<AudioClip> Tone(float seconds, float value = 0.2f) {
    std::vector<float> s(size_t(seconds * 22050.0f), value);
    return AudioClip::CreateFromFloats("tone", s, 1, 22050);
}

// Variation i is named with its index and has volume 0.5 + 0.1 i, so a test can tell from
// currentPreset which one was picked. Zero variations give a sound without clips.
std::shared_ptr<SoundObject> Object(const std::string& name, int variations, float seconds = 0.1f) {
    auto o = std::make_shared<SoundObject>();
    o->Name = name;
    for (int i = 0; i < variations; ++i) {
        SoundPreset p;
        p.name = name + std::to_string(i);
        p.clip = Tone(seconds);
        p.volume = 0.5f + 0.1f * float(i);
        o->clip.push_back(p);
    }
    return o;
}

// SetUp wires the pool registry, manager, mixer groups and player template but leaves the manager
// uninitialized: a test first fills soundObjectTickets, then calls Initialize itself, then plays.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A manager reads its music and effects switches when it is added, so a store left open by
        // another test has to be closed first.
        PlayerPrefs::Close();
        mixer = AudioMixer::CreateDefault();
        GameObject* managers = scene.CreateGameObject("Managers");
        registry = managers->AddComponent<ObjectPoolModule>();
        manager = managers->AddComponent<SoundManager>();
        manager->musicGroup = mixer->GetGroup("Music");
        manager->sfxGroup = mixer->GetGroup("SFX");
        manager->_emptySoundObject = std::make_shared<SoundObject>();
        manager->customPlayerPoolAmount = 4;

        playerTemplate = scene.CreateGameObject("Player");
        auto* src = playerTemplate->AddComponent<AudioSource>();
        src->playOnAwake = false;
        playerTemplate->AddComponent<SoundPlayer>()->audioSource = src;
        // Inactive, so the template itself does not run as a player; the pools take their players
        // from it.
        playerTemplate->SetActive(false);
        manager->defaultSoundPlayer = playerTemplate;
        registry->Initialize();
    }
    void TearDown() override { PlayerPrefs::Close(); }

    // A pooled ticket gets a pool of its own with its variation mode; one that is not pooled plays
    // from the shared custom pool.
    SoundManager::SoundObjectTicket Ticket(S key, std::shared_ptr<SoundObject> obj, bool pooled,
                                           Mode mode = Mode::none) {
        SoundManager::SoundObjectTicket t;
        t.key = key;
        t.soundObject = std::move(obj);
        t.isPooled = pooled;
        t.poolVariationMode = mode;
        t.poolAmount = 3;
        return t;
    }
    // Returns the player the custom pool handed out last, so it has to be read before another
    // sound goes through that pool. Null when there is none.
    SoundPlayer* LastCustom() {
        GameObject* go = manager->customPlayerPool->GetSpawnInstance();
        return go ? go->GetComponent<SoundPlayer>() : nullptr;
    }

    // Declared before the scene, so the engine is built first and destroyed after it. Each step
    // advances 1/60 s whatever the real time, which lets the tests count time in frames.
    Engine engine{{.headless = true, .simulatedFrameTime = 1.0f / 60.0f}};
    Scene scene{"Sound"};
    std::shared_ptr<AudioMixer> mixer;
    ObjectPoolModule* registry = nullptr;
    SoundManager* manager = nullptr;
    GameObject* playerTemplate = nullptr;
};

TEST_F(SoundTest, PooledNamesPlayFromTheirPoolAndTheRestFromTheCustomPool) {
    manager->soundObjectTickets = {Ticket(S::jump, Object("Jump", 3), true, Mode::ordered),
                                   Ticket(S::foot, Object("Foot", 3), false)};
    manager->Initialize();
    ASSERT_EQ(manager->soundPools.count(S::jump), 1u);
    SoundPlayerPool& jumps = *manager->soundPools[S::jump];
    SoundPlayerPool& custom = *manager->customPlayerPool;

    manager->PlaySound(S::jump);
    EXPECT_EQ(jumps.SpawnCount(), 1u);
    EXPECT_EQ(custom.SpawnCount(), 0u);
    auto* player = jumps.GetSpawnInstance()->GetComponent<SoundPlayer>();
    EXPECT_TRUE(player->audioSource->isPlaying());
    EXPECT_EQ(player->currentPreset.name, "Jump1"); // ordered from a fresh shared index
    EXPECT_EQ(player->audioSource->outputAudioMixerGroup.get(), manager->sfxGroup.get());

    // A chosen variation goes to the custom pool, as does a name without a pool.
    manager->PlaySound(S::jump, 2);
    EXPECT_EQ(jumps.SpawnCount(), 1u);
    EXPECT_EQ(custom.SpawnCount(), 1u);
    EXPECT_EQ(LastCustom()->currentPreset.name, "Jump2");
    manager->PlaySound(S::foot);
    EXPECT_EQ(custom.SpawnCount(), 2u);
    EXPECT_EQ(LastCustom()->soundObject->Name, "Foot");

    // The key impact has no ticket here, so the call must only warn; the spawn count below shows
    // that no player was taken.
    LogCapture log;
    manager->PlaySound(S::impact);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Key: impact given to PlaySound is not related to any soundObject."));
    EXPECT_EQ(custom.SpawnCount(), 2u);

    // One-shots go back to their pool once their clip has ended.
    engine.StepFrames(12);
    // Twelve frames are 0.2 s, twice the clip's length, so both pools must have their players
    // back.
    EXPECT_TRUE(jumps.busyInstances.empty());
    EXPECT_TRUE(custom.busyInstances.empty());
    EXPECT_FALSE(player->gameObject()->activeSelf());
}

TEST_F(SoundTest, TicketsAreCountedAndTheFirstOfAKeyWins) {
    auto first = Object("First", 1);
    // The tickets differ in pooling as well as in name: one key, one pool and one failed ticket in
    // the totals show that the second was dropped whole, not merged into the first.
    manager->soundObjectTickets = {Ticket(S::impact, first, true), Ticket(S::impact, Object("Second", 2), false)};
    LogCapture log;
    manager->Initialize();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "SoundObject added for key: impact"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "multiple SoundObject tickets use the same key: impact"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Total sound keys added: 1"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Total sound pools created: 1"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Total sound tickets failed: 1"));
    EXPECT_EQ(manager->GetSoundObject(S::impact), first);
    // An unknown key yields the shared empty object and a warning, so callers do not get a null.
    EXPECT_EQ(manager->GetSoundObject(S::land), manager->_emptySoundObject);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "SoundObject with key: 'land' cannot be found."));
}

// Mode, last played index, the draw the shared generator will make -> the variation that plays.
TEST_F(SoundTest, VariationModesPickClipsAsSpecified) {
    // One row of the table. A draw of -1 marks modes that use no random number, and the generator
    // is then left unseeded.
    struct Case {
        Mode mode;
        int last;
        int draw;
        int expected;
    };
    // With three variations, ordered steps to the next index and wraps, so 2 is followed by 0. In
    // the randomNoRepeat rows a draw below the last index plays as it is, and one at or above it
    // moves up by one and wraps: after 1, a draw of 1 gives 2 and a draw of 2 gives 0.
    const Case cases[] = {
        {Mode::none, 2, -1, 2},           {Mode::ordered, 0, -1, 1},        {Mode::ordered, 2, -1, 0},
        {Mode::random, 1, 0, 0},          {Mode::random, 1, 1, 1},          {Mode::random, 1, 2, 2},
        {Mode::randomNoRepeat, 1, 0, 0},  {Mode::randomNoRepeat, 1, 1, 2},  {Mode::randomNoRepeat, 1, 2, 0},
        {Mode::randomNoRepeat, 0, 0, 1},  {Mode::randomNoRepeat, 0, 1, 2},  {Mode::randomNoRepeat, 0, 2, 0},
    };
    manager->soundObjectTickets = {Ticket(S::foot, Object("Foot", 3), false)};
    manager->Initialize();
    for (const Case& c : cases) {
        // The case's last index goes in as the chosen variation, so Play starts from it as if that
        // clip had just been heard.
        GameObject* go = manager->customPlayerPool->InitiateCustomPlayer(S::foot, c.last, c.mode);
        ASSERT_NE(go, nullptr);
        auto* player = go->GetComponent<SoundPlayer>();
        go->SetActive(true);
        // Seed the shared generator so that its next draw is the one the case wants.
        if (c.draw >= 0) {
            uint32_t seed = 1;
            // Tries seeds from 1 upward until the first draw is the wanted one; this relies on
            // Play making the same Range(0, 3) call as its first draw.
            for (;; ++seed) {
                Random::InitState(seed);
                if (Random::Range(0, 3) == c.draw) break;
            }
            // The trial draw has already advanced the generator, so the seed is set again for Play
            // to receive that same value.
            Random::InitState(seed);
        }
        player->Play();
        EXPECT_EQ(player->currentPreset.name, "Foot" + std::to_string(c.expected))
            << "mode " << SoundTypes::ModeName(c.mode) << " after " << c.last << " drawing " << c.draw;
        // Gives the player back before the next case; the twelve cases would otherwise hold more
        // players than the four the custom pool is set up with.
        player->ReturnToPool();
    }
}

TEST_F(SoundTest, ADedicatedPoolInOrderedModeContinuesOneSequenceAcrossItsPlayers) {
    manager->soundObjectTickets = {Ticket(S::land, Object("Land", 3), true, Mode::ordered)};
    manager->Initialize();
    std::vector<std::string> heard;
    for (int i = 0; i < 4; ++i) {
        manager->PlaySound(S::land); // none returned yet: each play takes another player
        heard.push_back(manager->soundPools[S::land]->GetSpawnInstance()->GetComponent<SoundPlayer>()->currentPreset.name);
    }
    // The shared index starts at 0 and is advanced before each play, giving 1, 2, 0, 1. If each
    // player kept its own index, every entry would be Land1. The four plays also go past the
    // ticket's poolAmount of 3.
    EXPECT_EQ(heard, (std::vector<std::string>{"Land1", "Land2", "Land0", "Land1"}));
}

TEST_F(SoundTest, SingleAndEmptySoundObjects) {
    // One clip with a random mode and no clips at all: the two sizes for which there is no
    // variation to choose.
    manager->soundObjectTickets = {Ticket(S::impact, Object("Boom", 1), true, Mode::random),
                                   Ticket(S::foot, Object("Nothing", 0), false)};
    LogCapture log;
    manager->Initialize();
    manager->PlaySound(S::impact);
    auto* boom = manager->soundPools[S::impact]->GetSpawnInstance()->GetComponent<SoundPlayer>();
    EXPECT_TRUE(boom->isSingle);
    EXPECT_EQ(boom->currentPreset.name, "Boom0");
    // The pool gave the player its mode after binding it, so the rebinding on its return warns.
    EXPECT_EQ(boom->defaultVariationMode, Mode::random);
    engine.StepFrames(12);
    // The text is matched exactly as it is logged, with the player's object name, Player, running
    // straight into the next word.
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "Sound Object Boom in Playeris single and mode is set to random, changing poolMode to none"));
    EXPECT_EQ(boom->defaultVariationMode, Mode::none);

    manager->PlaySound(S::foot);
    SoundPlayer* silent = LastCustom();
    EXPECT_TRUE(silent->isEmpty);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Sound Object Nothing in Playeris empty"));
    EXPECT_FALSE(silent->audioSource->isPlaying());
    // With no clip playing there is nothing to wait for, so a single step is enough to return the
    // player.
    engine.Step();
    EXPECT_FALSE(silent->gameObject()->activeSelf()) << "a silent one-shot goes straight back";

    // A player no pool took in refuses to play once.
    GameObject* loose = scene.CreateGameObject("Loose");
    // This player is built by hand in the scene, so no pool has bound it and PlayOnce has nowhere
    // to return it to.
    loose->AddComponent<AudioSource>()->playOnAwake = false;
    auto* unpooled = loose->AddComponent<SoundPlayer>();
    unpooled->PlayOnce();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "PlayOnce can only be used in pooled players."));
}

TEST_F(SoundTest, SwitchesDriveTheMixerAndTheButtonsAndSurviveARestart) {
    const std::string dir = (std::filesystem::temp_directory_path() / "stampede_sound_switches").string();
    // The directory name is fixed, so switches saved by an earlier run are removed before the
    // store opens.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(PlayerPrefs::Open(dir));

    GameObject* ui = scene.CreateGameObject("UI");
    auto* screens = ui->AddComponent<UIManager>();
    screens->musicActive = Sprite::Shape("circle", {});
    screens->musicMuted = Sprite::Shape("square", {});
    GameObject* musicButton = scene.CreateGameObject("Music");
    auto* image = musicButton->AddComponent<Image>();
    screens->musicButton = musicButton->AddComponent<Button>();
    engine.Step(); // the manager's Start finds the UI and takes the buttons' clicks

    // Starts at a value that is neither silence nor 0 dB, so a read that left it untouched would
    // not pass as a result.
    float db = 1;
    ASSERT_TRUE(screens->musicButton->Click());
    ASSERT_TRUE(mixer->GetFloat("musicVol", db));
    EXPECT_EQ(db, kSilenceDecibels);
    EXPECT_FALSE(manager->isMusicOn);
    EXPECT_EQ(image->sprite, screens->musicMuted);

    // A restart: a new manager reads the switch back from the store.
    PlayerPrefs::Close();
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    GameObject* again = scene.CreateGameObject("Again");
    auto* second = again->AddComponent<SoundManager>();
    // Both managers drive the same mixer group, so the effect of the second can be read from the
    // same musicVol parameter.
    second->musicGroup = manager->musicGroup;
    // Checked before any step: the switches are already read when the component is added, while
    // the mixer is only set in Start.
    EXPECT_FALSE(second->isMusicOn);
    EXPECT_TRUE(second->isSfxOn);
    // The first manager's silence is still in the mixer; without clearing it, the check below
    // would pass even if the new manager applied nothing.
    mixer->ClearFloat("musicVol");
    engine.Step(); // its Start applies the switches
    ASSERT_TRUE(mixer->GetFloat("musicVol", db));
    EXPECT_EQ(db, kSilenceDecibels);

    second->ToggleMuteMusic();
    ASSERT_TRUE(mixer->GetFloat("musicVol", db));
    // Turning the music back on restores 0 dB and saves 1 under the music key; the default of -1
    // would reveal a key that was not written.
    EXPECT_EQ(db, 0.0f);
    EXPECT_EQ(PlayerPrefs::GetInt(SoundManager::kMusicKey, -1), 1);
    PlayerPrefs::Close();
    std::filesystem::remove_all(dir);
}

TEST_F(SoundTest, PauseHoldsEveryPlayerAndResumeContinuesIt) {
    // One sound has its own pool and the other uses the custom pool, so the pause must reach
    // players of both kinds. The clips last 1 s to outlive the steps before the pause.
    manager->soundObjectTickets = {Ticket(S::jump, Object("Jump", 2, 1.0f), true, Mode::ordered),
                                   Ticket(S::foot, Object("Foot", 2, 1.0f), false)};
    manager->Initialize();
    manager->PlaySound(S::jump);
    manager->PlaySound(S::foot);
    auto* a = manager->soundPools[S::jump]->GetSpawnInstance()->GetComponent<SoundPlayer>();
    SoundPlayer* b = LastCustom();
    engine.StepFrames(15);
    // PauseAll is both the list of listeners and the call that notifies them; its size shows that
    // both players have subscribed before it is raised.
    ASSERT_EQ(manager->PauseAll.size(), 2u) << "each live player listens from its first frame";
    const float at = a->audioSource->time();

    manager->PauseAll();
    // Two seconds pass on 1 s clips. A player that took "not playing" for "finished" would go back
    // to its pool here and be lost to the resume.
    engine.StepFrames(120); // longer than the clips: a paused player is not finished
    for (SoundPlayer* p : {a, b}) {
        EXPECT_TRUE(p->isPaused);
        EXPECT_FALSE(p->audioSource->isPlaying());
        EXPECT_TRUE(p->gameObject()->activeSelf());
    }
    EXPECT_NEAR(a->audioSource->time(), at, 1e-3f);

    manager->UnPauseAll();
    engine.StepFrames(6);
    for (SoundPlayer* p : {a, b}) {
        EXPECT_FALSE(p->isPaused);
        EXPECT_TRUE(p->audioSource->isPlaying());
    }
    // Six frames are 0.1 s, so play continues from the held position and neither restarts nor
    // jumps over the pause.
    EXPECT_NEAR(a->audioSource->time(), at + 0.1f, 0.02f);

    manager->StopAll();
    engine.Step();
    EXPECT_FALSE(a->gameObject()->activeSelf()) << "a stopped one-shot returns";
    EXPECT_FALSE(b->gameObject()->activeSelf());
}

TEST_F(SoundTest, TimedPlayFadesInHoldsAndFadesOut) {
    manager->soundObjectTickets = {Ticket(S::foot, Object("Foot", 1, 0.5f), false)};
    manager->Initialize();
    struct Case {
        // The requested total with its two fades, and the time the play really takes.
        float total, easeIn, easeOut, lasts;
    };
    // In the first case 5 s hold a 2 s fade-in, 1 s at full volume and a 2 s fade-out. In the
    // second the fades alone need 4 s, so they outlast the requested 1 s and there is no hold.
    for (const Case c : {Case{5, 2, 2, 5}, Case{1, 2, 2, 4}}) {
        manager->PlayForDuration(S::foot, c.total, c.easeIn, c.easeOut, 0);
        SoundPlayer* p = LastCustom();
        ASSERT_NE(p, nullptr);
        // The fades scale the preset's own volume, 0.5 for variation 0, so the expectations are
        // fractions of that and not of 1.
        const float full = p->currentPreset.volume;
        EXPECT_EQ(p->audioSource->volume, 0.0f);
        engine.StepFrames(60); // 1 s
        EXPECT_NEAR(p->audioSource->volume, 0.5f * full, 0.02f);
        engine.StepFrames(60); // 2 s: faded in
        EXPECT_NEAR(p->audioSource->volume, full, 1e-4f);
        // Gives 60 frames for the first case and 0 for the second, so the same checks fit both.
        const int holdFrames = int((c.lasts - 2 - c.easeOut) * 60);
        engine.StepFrames(holdFrames + 60); // one second into the fade-out
        EXPECT_NEAR(p->audioSource->volume, 0.5f * full, 0.02f);
        EXPECT_TRUE(p->gameObject()->activeSelf());
        EXPECT_TRUE(p->audioSource->isPlaying()) << "the single clip loops through the timed play";
        // This reaches one frame before the end: 60 + 60 + 60 + 60 + 59 = 299 of 300 frames in the
        // first case, 239 of 240 in the second. The two steps after it cross the end.
        engine.StepFrames(59);
        EXPECT_TRUE(p->gameObject()->activeSelf()) << "lasts " << c.lasts << " s";
        engine.StepFrames(2);
        EXPECT_FALSE(p->gameObject()->activeSelf()) << "stopped and returned after " << c.lasts << " s";
        // Looping is set for the timed play only; left on, it would keep the next one-shot on this
        // player from ending.
        EXPECT_FALSE(p->audioSource->loop);
    }
}

} // namespace
