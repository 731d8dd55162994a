/*
 * Tests audio sources from play call to mixed samples, without a sound card. The fixture's engine
 * runs headless with a fixed frame time, so stepping it moves play positions by exact amounts and
 * appends a known number of samples to a capture buffer. Tests start clips of constant value, step
 * some frames, then compare the position, the playing state, the busy voices or the last captured
 * level. The two tests at the end create their own engines, to cover the choice of device and
 * sources that outlive the engine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

using namespace stampede::engine;

namespace {

// A clip holding one value, so the mix output shows the gain directly.
std::shared_ptr<AudioClip> Constant(float value, float seconds, int rate = 44100, int channels = 1) {
    // The product is cut to whole frames before the channel count is applied: 0.5 s at 22050 Hz
    // gives 11025 frames.
    std::vector<float> s(size_t(seconds * float(rate)) * size_t(channels), value);
    return AudioClip::CreateFromFloats("constant", s, channels, rate);
}

// 60 frames a second: 735 output frames each at 44.1 kHz.
class Audio : public ::testing::Test {
protected:
    // Members are initialised in this order, so the engine must stay first: the audio system is
    // looked up below, and the scene is destroyed before the engine is.
    Engine engine{{.headless = true, .simulatedFrameTime = 1.0f / 60.0f}};
    Scene scene{"Audio"};
    AudioSystem* audio = AudioSystem::Get();
    std::vector<float> mix;

    void SetUp() override {
        ASSERT_TRUE(audio->silent());
        // From here each step appends its output to the buffer, which is not cleared between
        // steps.
        audio->SetCapture(&mix);
    }
    AudioSource* MakeSource(std::shared_ptr<AudioClip> clip, const char* name = "Speaker") {
        GameObject* go = scene.CreateGameObject(name);
        auto* s = go->AddComponent<AudioSource>();
        // Sources play on awake by default; the tests need to choose the moment themselves.
        s->playOnAwake = false;
        s->clip = std::move(clip);
        return s;
    }
    // Left channel of the last frame mixed.
    float Level() const { return mix.empty() ? -1.0f : mix[mix.size() - 2]; }
};

TEST_F(Audio, PlayPositionsAdvanceWithTheFrameClock) {
    struct Case {
        int rate;
        float pitch;
        int frames;
        float expected;
    };
    // Expected position is frames / 60 * pitch: 30 frames at pitch 0.5 give 0.25 s, and 15 frames
    // at pitch 2 give 0.5 s.
    const Case cases[] = {
        {44100, 1.0f, 30, 0.5f},
        {22050, 1.0f, 30, 0.5f}, // resampled: the position is still in clip seconds
        {44100, 0.5f, 30, 0.25f},
        {22050, 2.0f, 15, 0.5f},
    };
    for (const Case& c : cases) {
        auto* s = MakeSource(Constant(0.1f, 2.0f, c.rate));
        s->pitch = c.pitch;
        s->Play();
        EXPECT_TRUE(s->isPlaying());
        EXPECT_EQ(s->time(), 0.0f);
        engine.StepFrames(c.frames);
        EXPECT_NEAR(s->time(), c.expected, 1e-4f) << c.rate << " Hz at pitch " << c.pitch;
        // The cases share one scene and engine, so each source is removed before the next one
        // starts.
        DestroyImmediate(s->gameObject());
    }
}

TEST_F(Audio, IsPlayingTurnsFalseWhenTheClipEndsInGameTime) {
    auto* s = MakeSource(Constant(0.1f, 0.5f, 22050));
    s->Play();
    // The clip lasts 30 frames, so after 29 it has one frame left to play.
    engine.StepFrames(29);
    EXPECT_TRUE(s->isPlaying());
    engine.Step();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f);
    // The source reports its end one step before this check looks at the voice, so isPlaying and
    // the voice count need not change together.
    engine.Step();
    EXPECT_EQ(audio->busyVoiceCount(), 0) << "a finished voice is freed";
}

TEST_F(Audio, LoopingClipsKeepPlayingAndWrap) {
    auto* s = MakeSource(Constant(0.1f, 0.5f));
    s->loop = true;
    s->Play();
    // 45 frames are 0.75 s, one full pass of 0.5 s plus 0.25 s.
    engine.StepFrames(45);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.25f, 1e-4f);
    // Turning the loop off lets it run out at the end of the current pass.
    s->loop = false;
    // 14 frames bring the position to about 0.483 s, just inside the pass; two more carry it over
    // 0.5 s.
    engine.StepFrames(14);
    EXPECT_TRUE(s->isPlaying());
    engine.StepFrames(2);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(Audio, PauseHoldsThePositionAndUnPauseResumes) {
    auto* s = MakeSource(Constant(0.1f, 0.5f));
    s->Play();
    engine.StepFrames(10);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(s->isPaused());
    const float held = s->time();
    EXPECT_NEAR(held, 10.0f / 60.0f, 1e-4f);
    engine.StepFrames(100);
    // Exact equality on purpose: a paused position must not drift at all over 100 frames.
    EXPECT_EQ(s->time(), held);
    EXPECT_EQ(Level(), 0.0f) << "a paused source is silent";
    s->UnPause();
    EXPECT_TRUE(s->isPlaying());
    // 10 frames before the pause and 19 after it make 29 of the clip's 30, so the next step ends
    // it.
    engine.StepFrames(19);
    EXPECT_TRUE(s->isPlaying());
    engine.Step();
    EXPECT_FALSE(s->isPlaying()) << "ends 0.5 s of play after it started, pauses not counted";
    s->UnPause(); // not paused: nothing happens
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(Audio, StopSilencesAtOnceAndSeekMoves) {
    auto* s = MakeSource(Constant(0.5f, 2.0f));
    s->Play();
    engine.StepFrames(3);
    EXPECT_NEAR(Level(), 0.5f, 1e-3f);
    s->SetTime(1.5f);
    EXPECT_NEAR(s->time(), 1.5f, 1e-6f);
    engine.StepFrames(6);
    EXPECT_NEAR(s->time(), 1.6f, 1e-4f);
    s->Stop();
    // The state changes inside the Stop call itself, while the output and the voice count are
    // checked after the next step.
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f);
    engine.Step();
    EXPECT_EQ(Level(), 0.0f);
    EXPECT_EQ(audio->busyVoiceCount(), 0);
    // A time set while stopped is where the next play starts.
    s->SetTime(1.0f);
    s->Play();
    engine.StepFrames(6);
    EXPECT_NEAR(s->time(), 1.1f, 1e-4f);
}

TEST_F(Audio, MixerGroupsAndVolumesScaleTheOutput) {
    auto mixer = AudioMixer::CreateDefault();
    struct Case {
        const char* parameter;
        float db;
        float volume;
        bool mute;
        float expected; // of a 0.5 clip routed to Music
    };
    // The expected level is 0.5 * group gain * source volume, so 0.5 * 0.4 = 0.2 in the fifth
    // case, and zero when muted.
    const Case cases[] = {
        {"musicVol", 0.0f, 1.0f, false, 0.5f},
        {"musicVol", -6.0206f, 1.0f, false, 0.25f},
        {"musicVol", -80.0f, 1.0f, false, 0.0f},
        {"sfxVol", -80.0f, 1.0f, false, 0.5f}, // the other group's switch
        {"musicVol", 0.0f, 0.4f, false, 0.2f},
        {"musicVol", 0.0f, 1.0f, true, 0.0f},
    };
    auto* s = MakeSource(Constant(0.5f, 5.0f));
    s->outputAudioMixerGroup = mixer->GetGroup("Music");
    s->Play();
    for (const Case& c : cases) {
        // One mixer serves all the cases, so both parameters go back to 0 dB before the case sets
        // its own.
        mixer->SetFloat("musicVol", 0.0f);
        mixer->SetFloat("sfxVol", 0.0f);
        mixer->SetFloat(c.parameter, c.db);
        s->volume = c.volume;
        s->mute = c.mute;
        engine.StepFrames(2); // the first block ramps to the new gain
        EXPECT_NEAR(Level(), c.expected, 1e-3f) << c.parameter << " " << c.db << " dB, volume " << c.volume;
        EXPECT_TRUE(s->isPlaying()) << "a muted source still plays on";
    }
}

TEST_F(Audio, OneShotsOverlapAndCountAsPlaying) {
    // No clip on the source: one-shots bring their own.
    auto* s = MakeSource(nullptr);
    auto shortClip = Constant(0.25f, 0.1f);
    auto longClip = Constant(0.25f, 0.3f);
    s->PlayOneShot(shortClip);
    s->PlayOneShot(longClip, 0.5f);
    engine.Step();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(Level(), 0.25f + 0.125f, 1e-3f);
    // Seven frames in total are about 0.117 s, past the 0.1 s clip but not the 0.3 s one. The 12
    // after that reach about 0.317 s and end both.
    engine.StepFrames(6);
    EXPECT_NEAR(Level(), 0.125f, 1e-3f) << "the short one has ended";
    EXPECT_TRUE(s->isPlaying());
    engine.StepFrames(12);
    EXPECT_FALSE(s->isPlaying());

    // Two copies are started so that Stop has to end more than one voice.
    s->PlayOneShot(longClip);
    s->PlayOneShot(longClip);
    engine.Step();
    s->Stop();
    EXPECT_FALSE(s->isPlaying()) << "Stop ends one-shots too";
}

TEST_F(Audio, StereoClipsKeepTheirSidesAndMonoFeedsBoth) {
    // The sides differ in size and sign, so swapping or averaging them would show.
    std::vector<float> lr;
    for (int i = 0; i < 4410; ++i) {
        lr.push_back(0.5f);
        lr.push_back(-0.25f);
    }
    auto* stereo = MakeSource(AudioClip::CreateFromFloats("lr", lr, 2, 44100), "Stereo");
    stereo->Play();
    engine.Step();
    ASSERT_GE(mix.size(), 2u);
    EXPECT_NEAR(mix[mix.size() - 2], 0.5f, 1e-3f);
    EXPECT_NEAR(mix[mix.size() - 1], -0.25f, 1e-3f);
    stereo->Stop();
    auto* mono = MakeSource(Constant(0.3f, 0.2f), "Mono");
    mono->Play();
    engine.StepFrames(2);
    EXPECT_NEAR(mix[mix.size() - 2], 0.3f, 1e-3f);
    EXPECT_NEAR(mix[mix.size() - 1], 0.3f, 1e-3f);
}

TEST_F(Audio, ResamplingInterpolatesBetweenClipSamples) {
    // A 22.05 kHz ramp played at 44.1 kHz: every other output frame falls halfway between samples.
    std::vector<int16_t> ramp(22050);
    // The largest value is 22049, which fits in 16 bits, so the ramp never wraps.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(i);
    auto* s = MakeSource(AudioClip::Create("ramp", ramp, 1, 22050));
    const size_t before = mix.size();
    s->Play();
    engine.Step();
    // Each frame has two values, so one step adds 1470. Output frame k reads the clip at k * 0.5:
    // frame 3 falls at 1.5, halfway between samples 1 and 2, and must give 1.5 / 32768.
    ASSERT_EQ(mix.size() - before, 735u * 2);
    for (int k = 0; k < 735; ++k)
        ASSERT_NEAR(mix[before + 2 * size_t(k)], (k * 0.5f) / 32768.0f, 1e-6f) << k;
}

TEST_F(Audio, PlayOnAwakeAndDeactivation) {
    GameObject* go = scene.CreateGameObject("Music");
    // Inactive before the source is added, so the clip can be assigned before activation triggers
    // the automatic play.
    go->SetActive(false);
    auto* s = go->AddComponent<AudioSource>();
    s->clip = Constant(0.1f, 1.0f);
    EXPECT_FALSE(s->isPlaying());
    go->SetActive(true);
    EXPECT_TRUE(s->isPlaying());
    engine.StepFrames(5);
    go->SetActive(false);
    EXPECT_FALSE(s->isPlaying());
    engine.Step();
    EXPECT_EQ(audio->busyVoiceCount(), 0);

    LogCapture log;
    s->Play();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "AudioSource on Music: cannot play while disabled"));
}

TEST_F(Audio, DestroyingAPlayingSourceFreesItsVoices) {
    auto* s = MakeSource(Constant(0.1f, 1.0f));
    s->Play();
    // The source's own clip and the one-shot take a voice each, hence the count of 2 below.
    s->PlayOneShot(s->clip);
    engine.Step();
    EXPECT_EQ(audio->busyVoiceCount(), 2);
    DestroyImmediate(s->gameObject());
    engine.Step();
    EXPECT_EQ(audio->busyVoiceCount(), 0);
    EXPECT_EQ(Level(), 0.0f);
}

TEST_F(Audio, RunningOutOfVoicesDropsSoundsWithAWarning) {
    // Very quiet, so that 64 voices together add up to just 0.064.
    auto* s = MakeSource(Constant(0.001f, 1.0f));
    LogCapture log;
    for (int i = 0; i < AudioMixCore::kMaxVoices + 5; ++i)
        s->PlayOneShot(s->clip);
    EXPECT_EQ(audio->busyVoiceCount(), AudioMixCore::kMaxVoices);
    EXPECT_EQ(log.Count("Audio: all 64 voices are busy; \"constant\" was not played"), 1)
        << "one warning per frame, not one per sound";
    engine.Step();
    EXPECT_TRUE(s->isPlaying());
}

TEST(AudioDeviceChoice, FallsBackToTheSilentDeviceWhenNoCardOpens) {
    // A driver that does not exist fails like a machine without a sound card.
    ::setenv("SDL_AUDIODRIVER", "stampede-no-such-driver", 1);
    {
        // The inner block destroys this engine before the driver name changes for the next one.
        Engine engine({.headless = false, .simulatedFrameTime = 0.125f, .simulatedClock = true});
        Scene scene("Windowed");
        AudioSystem* audio = AudioSystem::Get();
        ASSERT_NE(audio, nullptr);
        EXPECT_TRUE(audio->silent());
        auto* s = scene.CreateGameObject("S")->AddComponent<AudioSource>();
        s->clip = Constant(0.1f, 1.0f);
        s->Play();
        engine.StepFrames(4);
        // 4 frames of 0.125 s: game time still drives the position although the engine is not
        // headless.
        EXPECT_NEAR(s->time(), 0.5f, 1e-4f);
    }
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        Engine engine({.headless = false});
        EXPECT_TRUE(AudioSystem::Get()->silent()) << "the dummy driver does not keep game time";
    }
    ::unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioSystemLifetime, SourcesOutlivingTheEngineDoNotTouchIt) {
    // Held outside the block so that the scene and its source survive the engine.
    Scene* scene = nullptr;
    AudioSource* s = nullptr;
    {
        Engine engine({.headless = true});
        scene = new Scene("Longer");
        s = scene->CreateGameObject("S")->AddComponent<AudioSource>();
        s->clip = Constant(0.1f, 1.0f);
        s->Play();
        engine.Step();
    }
    EXPECT_EQ(AudioSystem::Current(), nullptr);
    EXPECT_FALSE(s->isPlaying());
    // Stop, and then the destruction of the scene, must both work with no current audio system.
    s->Stop();
    delete scene;
}

} // namespace
