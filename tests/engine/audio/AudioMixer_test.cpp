/*
 * Checks the decibel conversions, the volume parameters of the default mixer and the loading of
 * mixer groups from JSON. The plain tests build a mixer in code, set parameters by name and read
 * the outcome from a group's effective gain. The fixture tests go through the asset loader
 * instead, with the shared content root pointed at a temporary directory and the asset cache
 * emptied before and after. Load failures are observed through the captured log and the errors
 * gathered in the load context.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"

using namespace stampede::engine;
namespace fs = std::filesystem;

namespace {

TEST(Decibels, ConvertBothWaysAndBottomOutAtSilence) {
    struct Case {
        float db;
        float linear;
    };
    const Case cases[] = {
        {0.0f, 1.0f}, {-6.0206f, 0.5f}, {-20.0f, 0.1f}, {-40.0f, 0.01f}, {6.0206f, 2.0f}, {20.0f, 10.0f},
    };
    for (const Case& c : cases) {
        // The tolerance scales with the expected value, so 0.01 is held to one millionth while 10
        // may be off by a thousandth.
        EXPECT_NEAR(DecibelsToLinear(c.db), c.linear, c.linear * 1e-4f) << c.db << " dB";
        EXPECT_NEAR(LinearToDecibels(c.linear), c.db, 1e-3f) << c.linear;
    }
    // -80 dB is silence, not a whisper; anything quieter or broken is silence too.
    EXPECT_EQ(DecibelsToLinear(-80.0f), 0.0f);
    EXPECT_EQ(DecibelsToLinear(-200.0f), 0.0f);
    // NaN compares false with everything, so a simple "at or below -80" test would let it through.
    EXPECT_EQ(DecibelsToLinear(std::nanf("")), 0.0f);
    // -79 dB is a factor of about 0.00011, so the output drops to exact zero in one step at -80
    // and does not fade there.
    EXPECT_GT(DecibelsToLinear(-79.0f), 0.0f);
    EXPECT_EQ(LinearToDecibels(0.0f), -80.0f);
    EXPECT_EQ(LinearToDecibels(-1.0f), -80.0f);
    // Without the cap, 40 dB would be a factor of 100.
    EXPECT_EQ(DecibelsToLinear(40.0f), 10.0f) << "capped at +20 dB";
}

TEST(AudioMixer, ExposedParametersDriveTheirGroups) {
    auto mixer = AudioMixer::CreateDefault();
    AudioMixerGroup* music = mixer->FindGroup("Music");
    AudioMixerGroup* sfx = mixer->FindGroup("SFX");
    ASSERT_TRUE(music && sfx && mixer->master());
    EXPECT_EQ(music->parent(), mixer->master());
    EXPECT_EQ(music->audioMixer(), mixer.get());

    // Starts at a value other than the expected 0, so the check below proves that GetFloat wrote
    // to it.
    float v = 1;
    ASSERT_TRUE(mixer->GetFloat("musicVol", v));
    EXPECT_EQ(v, 0.0f);
    ASSERT_TRUE(mixer->SetFloat("musicVol", -80.0f));
    ASSERT_TRUE(mixer->GetFloat("musicVol", v));
    EXPECT_EQ(v, -80.0f);
    EXPECT_EQ(music->EffectiveGain(), 0.0f);
    EXPECT_EQ(sfx->EffectiveGain(), 1.0f) << "muting music leaves effects alone";

    mixer->SetFloat("musicVol", 0.0f);
    EXPECT_EQ(music->EffectiveGain(), 1.0f);

    mixer->SetFloat("sfxVol", -6.0206f);
    // Both the group and its parent now halve the signal: 0.5 * 0.5 = 0.25.
    mixer->master()->SetVolume(-6.0206f);
    EXPECT_NEAR(sfx->EffectiveGain(), 0.25f, 1e-4f) << "a group is quieted by every group above it";

    // Out-of-range values are accepted but clamped to -80..+20 dB, and reading back shows the
    // clamped value.
    mixer->SetFloat("sfxVol", -500.0f);
    mixer->GetFloat("sfxVol", v);
    EXPECT_EQ(v, -80.0f);
    mixer->SetFloat("sfxVol", 99.0f);
    mixer->GetFloat("sfxVol", v);
    EXPECT_EQ(v, 20.0f);
    ASSERT_TRUE(mixer->ClearFloat("sfxVol"));
    mixer->GetFloat("sfxVol", v);
    EXPECT_EQ(v, 0.0f);
}

TEST(AudioMixer, UnknownParametersAreRefused) {
    auto mixer = AudioMixer::CreateDefault();
    LogCapture log;
    // The default mixer has a master group but exposes no parameter for it, so this name is
    // unknown.
    EXPECT_FALSE(mixer->SetFloat("masterVol", -10.0f));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "AudioMixer MainMixer: no exposed parameter \"masterVol\""));
    // A refused read must leave the caller's variable as it was.
    float v = 3.0f;
    EXPECT_FALSE(mixer->GetFloat("masterVol", v));
    EXPECT_EQ(v, 3.0f);
    EXPECT_FALSE(mixer->ClearFloat("masterVol"));
}

class MixerAssets : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("stampede-mixer-" + std::to_string(::getpid()));
        fs::create_directories(dir / "sounds");
        oldRoot = ContentPaths::Root();
        ContentPaths::SetRoot(dir.string());
        AssetCache::Clear();
    }
    void TearDown() override {
        AssetCache::Clear();
        ContentPaths::SetRoot(oldRoot);
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // loader opens the file.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    fs::path dir;
    std::string oldRoot;
};

TEST_F(MixerAssets, GroupsOfOneMixerAssetShareIt) {
    ContentPaths::SetRoot(oldRoot); // the shipped mixer
    auto music = LoadAsset<AudioMixerGroup>("sounds/MainMixer/Music");
    auto sfx = LoadAsset<AudioMixerGroup>("sounds/MainMixer/SFX");
    ASSERT_TRUE(music && sfx);
    EXPECT_EQ(music->audioMixer(), sfx->audioMixer());
    ASSERT_TRUE(music->audioMixer()->SetFloat("musicVol", -80.0f));
    EXPECT_EQ(music->EffectiveGain(), 0.0f);
    float v = 0;
    EXPECT_TRUE(sfx->audioMixer()->GetFloat("sfxVol", v));
}

TEST_F(MixerAssets, BadMixerDataIsReportedNotFatal) {
    struct Case {
        const char* what;
        const char* json;
        const char* reason;
    };
    const Case cases[] = {
        {"no groups", R"({"exposed": []})", "expected {\"groups\""},
        {"unknown parent", R"({"groups": [{"name": "Master"}, {"name": "Music", "parent": "Mastr"}]})",
         "unknown parent"},
        {"duplicate group", R"({"groups": [{"name": "Master"}, {"name": "Master"}]})", "duplicate group"},
        {"unknown exposed group",
         R"({"groups": [{"name": "Master"}], "exposed": [{"name": "v", "group": "SFX"}]})", "unknown group"},
        {"root with a parent", R"({"groups": [{"name": "Master", "parent": "X"}]})", "root"},
    };
    LogCapture log;
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a fresh asset name, so nothing cached for an earlier case can answer for
        // it.
        const std::string name = "sounds/Bad" + std::to_string(n++);
        Write(name + ".json", c.json);
        LoadContext ctx("Scene.json");
        EXPECT_EQ(LoadAsset<AudioMixerGroup>(name + "/Master", ctx), nullptr) << c.what;
        bool found = false;
        for (const auto& line : log.lines())
            found |= line.text.find(c.reason) != std::string::npos;
        EXPECT_TRUE(found) << c.what;
        // Without this, a reason logged by an earlier case could satisfy a later one.
        log.Clear();
    }
    // The file itself is valid here; the two loads fail on the path alone, and each adds one error
    // to the shared context.
    Write("sounds/Fine.json", R"({"groups": [{"name": "Master"}]})");
    LoadContext ctx("Scene.json");
    EXPECT_EQ(LoadAsset<AudioMixerGroup>("sounds/Fine/Music", ctx), nullptr);
    EXPECT_EQ(LoadAsset<AudioMixerGroup>("sounds/Fine", ctx), nullptr) << "a group path needs mixer/group";
    EXPECT_EQ(ctx.errors().size(), 2u);
}

} // namespace
