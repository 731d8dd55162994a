// Crowd sounds on a flat course with real runners: footsteps are thinned to a few per stride however
// big the crowd is, and a burst of jumps is heard once per gap.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "game/audio/GameSounds.h"
#include "game/audio/SoundManager.h"
#include "game/crowd/CrowdTestWorld.h"
#include "game/pooling/ObjectPoolModule.h"

using namespace stampede;
using stampede::testing::CrowdTestWorld;

namespace {

// Makes a sound with two equal variations of one 10 ms clip (441 samples at 44100 Hz), short
// enough to end well before the next stride.
std::shared_ptr<SoundObject> Clicks(const char* name) {
    auto o = std::make_shared<SoundObject>();
    o->Name = name;
    std::vector<float> s(441, 0.1f);
    SoundPreset p;
    p.clip = engine::AudioClip::CreateFromFloats(name, s, 1, 44100);
    o->clip = {p, p};
    return o;
}

// A crowd world with the sound services added. The template and the tickets are set before the
// manager's Initialize, which works from them, and the runners come last.
struct SoundWorld : CrowdTestWorld {
    SoundManager* manager = nullptr;
    GameSounds* sounds = nullptr;

    explicit SoundWorld(int runners) {
        Box("Floor", {0, -0.5f, 100}, {60, 1, 260});
        engine::GameObject* services = scene.CreateGameObject("Services");
        services->AddComponent<ObjectPoolModule>()->Initialize();
        manager = services->AddComponent<SoundManager>();
        sounds = services->AddComponent<GameSounds>();
        sounds->playMusic = false;
        engine::GameObject* player = scene.CreateGameObject("Player");
        player->AddComponent<engine::AudioSource>()->playOnAwake = false;
        player->AddComponent<SoundPlayer>();
        // The template stays inactive so that it does not act as a player of its own in the scene.
        player->SetActive(false);
        manager->defaultSoundPlayer = player;
        for (auto key : {SoundManager::Sounds::foot, SoundManager::Sounds::jump}) {
            SoundManager::SoundObjectTicket t;
            t.key = key;
            t.soundObject = Clicks(key == SoundManager::Sounds::foot ? "Foot" : "Jump");
            manager->soundObjectTickets.push_back(t);
        }
        manager->Initialize();
        // Runners stand in rows of ten, 1.2 apart, with x from -5.4 to 5.4; a hundred of them fill
        // ten rows up to z = 10.8.
        for (int i = 0; i < runners; ++i)
            Runner({float(i % 10) * 1.2f - 5.4f, 0.0f, float(i / 10) * 1.2f}, true);
    }
};

TEST(CrowdSounds, FootstepsAreThinnedToAFewPerStrideWhateverTheCrowdSize) {
    struct Case {
        int runners;
        int min, max; // footsteps in three seconds of running
    };
    // The bounds show the thinning: a crowd a hundred times larger may only about triple the steps
    // of a single runner.
    for (const Case c : {Case{1, 8, 11}, Case{2, 17, 21}, Case{100, 26, 31}}) {
        SoundWorld world(c.runners);
        world.Play();
        world.engine.StepFrames(30); // everyone is running
        // Steps made while the crowd gets going are subtracted, so only the 180 frames (3 s) that
        // follow are counted.
        const int before = world.sounds->footstepsPlayed();
        world.engine.StepFrames(180);
        const int steps = world.sounds->footstepsPlayed() - before;
        EXPECT_GE(steps, c.min) << c.runners << " runners";
        EXPECT_LE(steps, c.max) << c.runners << " runners";
    }
}

TEST(CrowdSounds, ABurstOfOneSoundIsHeardOncePerGap) {
    SoundWorld world(1);
    world.Begin();
    int heard = 0;
    for (int i = 0; i < 20; ++i) // twenty runners jumping in the same frame
        heard += GameSounds::Play(SoundManager::Sounds::jump);
    EXPECT_EQ(heard, 1);
    // The gap is turned into whole frames plus two, so rounding down cannot land inside it: 0.25 s
    // would give 15 + 2 = 17 frames.
    world.engine.StepFrames(int(world.sounds->minGap * 60.0f) + 2);
    EXPECT_TRUE(GameSounds::Play(SoundManager::Sounds::jump));
}

} // namespace
