/*
 * Tests the WAV reader and writer, then clips loaded as assets and the sounds in the content
 * directory. A small description struct is turned into file bytes in memory, so decoder tests can
 * start from a valid file and change what they need. The decoder is expected to return either
 * samples or a readable reason, even for randomly damaged input. The asset fixture writes real
 * files below a temporary content root and empties the cache around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/WavFile.h"
#include "engine/core/Log.h"
#include "engine/math/Random.h"

using namespace stampede::engine;
namespace fs = std::filesystem;

namespace {

// Builds WAV images field by field, so each test can break exactly one thing.
struct WavSpec {
    // The defaults describe a valid file of 52 bytes: 12 of RIFF header, 24 of format chunk and 16
    // of data chunk with four mono samples.
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    int blockAlign = -1; // -1: channels * bits / 8
    std::vector<int16_t> samples{100, -200, 300, -400};
    bool dataFirst = false;
    bool noData = false;
    bool oddChunkBefore = false; // an odd-sized chunk that needs its pad byte skipped
    int dataSizeExtra = 0;       // claims more bytes than there are
    int fmtSize = 16;
    bool extensible = false;
};

// Writes the lowest byte first, as WAV requires: 0x1234 in two bytes becomes 34 12. Higher bytes
// that do not fit are dropped.
void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Tag(std::vector<uint8_t>& b, const char* t) {
    // Copies four letters without the terminating zero, so the tag must be at least four
    // characters long.
    b.insert(b.end(), t, t + 4);
}

std::vector<uint8_t> Build(const WavSpec& s) {
    std::vector<uint8_t> fmt, data, body;
    // Derived as 2 * 16 / 8 = 4 for 16-bit stereo. Any value from 0 up is written as given, even
    // when it contradicts the other fields.
    const uint16_t align = uint16_t(s.blockAlign >= 0 ? s.blockAlign : s.channels * s.bits / 8);
    Tag(fmt, "fmt ");
    const int fmtSize = s.extensible ? 40 : s.fmtSize;
    Put(fmt, uint32_t(fmtSize), 4);
    // An extensible header carries 0xFFFE here and keeps the real format for the extension below.
    Put(fmt, s.extensible ? 0xFFFE : s.format, 2);
    Put(fmt, s.channels, 2);
    Put(fmt, s.rate, 4);
    Put(fmt, s.rate * align, 4);
    Put(fmt, align, 2);
    Put(fmt, s.bits, 2);
    if (s.extensible) {
        // The extension is 22 bytes: 2 for valid bits, 4 for the channel mask and 16 for the GUID.
        // With the 16 basic bytes and this 2-byte size field, that makes the 40 declared above.
        Put(fmt, 22, 2);
        Put(fmt, s.bits, 2);
        Put(fmt, 0, 4);
        Put(fmt, s.format, 2); // the sub-format GUID starts with the real format tag
        for (int i = 0; i < 14; ++i)
            fmt.push_back(0);
    } else {
        // A size of 18 adds two zero bytes. A size of 12 adds nothing and removes nothing: only
        // the declared size is short, the 16 basic bytes are still written.
        for (int i = 16; i < fmtSize; ++i)
            fmt.push_back(0);
    }
    Tag(data, "data");
    // Samples are written as 16-bit whatever the bits field says, which is enough for the 8-bit
    // and 24-bit cases because they must be refused by their header.
    Put(data, uint32_t(s.samples.size() * 2 + size_t(s.dataSizeExtra)), 4);
    for (int16_t v : s.samples)
        Put(data, uint16_t(v), 2);
    if (s.oddChunkBefore) {
        Tag(body, "LIST");
        // The size says 3 but four bytes follow. A reader that forgets the pad byte would look for
        // the next chunk one byte too early.
        Put(body, 3, 4);
        body.insert(body.end(), {'a', 'b', 'c', 0});
    }
    // This order always includes the data chunk; noData takes effect only in the other branch.
    if (s.dataFirst) {
        body.insert(body.end(), data.begin(), data.end());
        body.insert(body.end(), fmt.begin(), fmt.end());
    } else {
        body.insert(body.end(), fmt.begin(), fmt.end());
        if (!s.noData) body.insert(body.end(), data.begin(), data.end());
    }
    std::vector<uint8_t> out;
    Tag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte header but counts the WAVE tag: 4 + 40 = 44 for the
    // default file.
    Put(out, uint32_t(4 + body.size()), 4);
    Tag(out, "WAVE");
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(WavFile, ReadsMonoAndStereo16BitPcm) {
    struct Case {
        const char* what;
        WavSpec wav;
        int channels;
        int frames;
    };
    WavSpec stereo;
    stereo.channels = 2;
    stereo.rate = 44100;
    WavSpec padded;
    padded.oddChunkBefore = true;
    WavSpec ext;
    ext.extensible = true;
    WavSpec longFmt;
    longFmt.fmtSize = 18;
    // Frames are samples per channel, so the same four values make 4 mono frames or 2 stereo ones.
    const Case cases[] = {
        {"mono", WavSpec{}, 1, 4},
        {"stereo", stereo, 2, 2},
        {"odd chunk before the data", padded, 1, 4},
        {"extensible header", ext, 1, 4},
        {"18-byte format chunk", longFmt, 1, 4},
    };
    for (const Case& c : cases) {
        WavFile::Data d;
        std::string error;
        ASSERT_TRUE(WavFile::Decode(Build(c.wav), d, error)) << c.what << ": " << error;
        EXPECT_EQ(d.channels, c.channels) << c.what;
        EXPECT_EQ(d.frames(), c.frames) << c.what;
        EXPECT_EQ(d.sampleRate, int(c.wav.rate)) << c.what;
        EXPECT_EQ(d.samples, c.wav.samples) << c.what;
    }
}

TEST(WavFile, RefusesWhatItCannotPlayWithAReason) {
    struct Case {
        const char* what;
        WavSpec wav;
        const char* reason;
    };
    // Each case changes a fresh valid description, so the refusal comes from that change and not
    // from an earlier one.
    auto with = [](auto change) {
        WavSpec s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"8-bit", with([](WavSpec& s) { s.bits = 8; }), "8-bit"},
        {"24-bit", with([](WavSpec& s) { s.bits = 24; }), "24-bit"},
        {"float samples", with([](WavSpec& s) { s.format = 3; }), "only PCM"},
        {"extensible float", with([](WavSpec& s) {
             // The float tag ends up in the sub-format, so the reader has to look past 0xFFFE to
             // find it.
             s.format = 3;
             s.extensible = true;
         }),
         "only PCM"},
        {"three channels", with([](WavSpec& s) { s.channels = 3; }), "3 channels"},
        {"no channels", with([](WavSpec& s) { s.channels = 0; }), "0 channels"},
        {"absurd rate", with([](WavSpec& s) { s.rate = 5; }), "sample rate"},
        {"wrong block size", with([](WavSpec& s) { s.blockAlign = 3; }), "block size"},
        {"data before format", with([](WavSpec& s) { s.dataFirst = true; }), "before the format"},
        {"no data chunk", with([](WavSpec& s) { s.noData = true; }), "no data chunk"},
        {"truncated data", with([](WavSpec& s) { s.dataSizeExtra = 1000; }), "past the end"},
        {"empty data", with([](WavSpec& s) { s.samples.clear(); }), "no samples"},
        {"short format chunk", with([](WavSpec& s) { s.fmtSize = 12; }), "too short"},
    };
    for (const Case& c : cases) {
        WavFile::Data d;
        std::string error;
        EXPECT_FALSE(WavFile::Decode(Build(c.wav), d, error)) << c.what;
        // Matches part of the message only, so its wording can change around the key phrase.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": got \"" << error << "\"";
    }
    WavFile::Data d;
    std::string error;
    const std::string text = "this is not a sound at all";
    EXPECT_FALSE(WavFile::Decode({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, d, error));
    EXPECT_EQ(error, "not a RIFF/WAVE file");
    EXPECT_FALSE(WavFile::Decode({}, d, error));
}

TEST(WavFile, CorruptedBytesNeverCrashTheReader) {
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    Rng rng(7);
    const std::vector<uint8_t> good = Build(WavSpec{});
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        const int flips = rng.Range(1, 6);
        for (int i = 0; i < flips; ++i)
            bytes[size_t(rng.Range(0, int(bytes.size())))] = uint8_t(rng.NextUInt());
        // Range leaves out its upper bound, as the indexing above requires, so the + 1 lets the
        // full length occur as well as every shorter one down to empty.
        bytes.resize(size_t(rng.Range(0, int(bytes.size()) + 1)));
        WavFile::Data d;
        std::string error;
        // Damage may still leave a readable file, so both outcomes pass. Success must yield at
        // least one frame and no more sample bytes than the input has; failure must give a reason.
        if (WavFile::Decode(bytes, d, error)) {
            ASSERT_GT(d.frames(), 0);
            ASSERT_LE(d.samples.size() * 2, bytes.size());
        } else {
            ASSERT_FALSE(error.empty());
        }
    }
}

TEST(WavFile, EncodeRoundTrips) {
    // Includes both ends of the 16-bit range and -1, where a sign or byte order mistake would
    // show.
    const std::vector<int16_t> samples{0, 32767, -32768, 1, -1, 1234};
    WavFile::Data d;
    std::string error;
    ASSERT_TRUE(WavFile::Decode(WavFile::Encode(samples, 2, 44100), d, error)) << error;
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.sampleRate, 44100);
    EXPECT_EQ(d.samples, samples);
}

class ClipAssets : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("stampede-wav-" + std::to_string(::getpid()));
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
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // Binary mode keeps the bytes unchanged on platforms that translate line ends, and the
        // temporary stream is closed before the loader reads the file.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    fs::path dir;
    std::string oldRoot;
};

TEST_F(ClipAssets, AssetPathLoadsTheWavOnceAndSharesIt) {
    // 4410 values are 2205 stereo frames, or 0.1 s at 22050 Hz. The clip's samples() is checked
    // against the frames, not the values.
    std::vector<int16_t> samples(2205 * 2, 1000);
    Write("sounds/coin.wav", WavFile::Encode(samples, 2, 22050));
    auto a = LoadAsset<AudioClip>("sounds/coin");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "coin");
    EXPECT_EQ(a->channels(), 2);
    EXPECT_EQ(a->frequency(), 22050);
    EXPECT_EQ(a->samples(), 2205);
    EXPECT_FLOAT_EQ(a->length(), 0.1f);
    // Compares pointers: the second load must return the same clip, not an equal copy.
    EXPECT_EQ(LoadAsset<AudioClip>("sounds/coin"), a);
}

TEST_F(ClipAssets, BadOrMissingFilesGiveAnErrorAndNoClip) {
    // The RIFF header is complete, but the bytes stop after three letters of the format tag, so
    // there is no whole chunk to read.
    Write("sounds/broken.wav", {'R', 'I', 'F', 'F', 1, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't'});
    LogCapture log;
    LoadContext ctx("Scene.json");
    EXPECT_EQ(LoadAsset<AudioClip>("sounds/broken", ctx), nullptr);
    EXPECT_EQ(LoadAsset<AudioClip>("sounds/missing", ctx), nullptr);
    // Stops the test here if the count is wrong, because both entries are indexed below. Errors
    // are expected in the order of the loads.
    ASSERT_EQ(ctx.errors().size(), 2u);
    EXPECT_NE(ctx.errors()[0].find("sounds/broken"), std::string::npos);
    EXPECT_NE(ctx.errors()[0].find("no format chunk"), std::string::npos) << ctx.errors()[0];
    EXPECT_NE(ctx.errors()[1].find("cannot open"), std::string::npos) << ctx.errors()[1];
}

// The committed sounds are what the game ships: all of them must load as the engine expects.
TEST(ShippedSounds, EveryWavInContentLoads) {
    const fs::path sounds = fs::path(STAMPEDE_TEST_DIR) / ".." / "content" / "sounds";
    const char* expected[] = {"foot_1", "foot_2", "foot_3", "jump", "land", "impact",
                              "punch",  "coin",   "pop",    "win",  "fail", "music_loop"};
    for (const char* name : expected) {
        std::string error;
        auto clip = AudioClip::LoadWav((sounds / (std::string(name) + ".wav")).string(), error);
        ASSERT_NE(clip, nullptr) << name << ": " << error;
        EXPECT_TRUE(clip->frequency() == 22050 || clip->frequency() == 44100) << name;
        EXPECT_GT(clip->length(), 0.05f) << name;
        EXPECT_LT(clip->length(), 10.0f) << name;
        int peak = 0;
        // samples() counts frames, so multiplying by the channels covers every interleaved value.
        for (int i = 0; i < clip->samples() * clip->channels(); ++i)
            peak = std::max(peak, std::abs(int(clip->pcm()[i])));
        EXPECT_GT(peak, 8000) << name << " is nearly silent";
        // A peak of 32767 or 32768 means a sample reached full scale. Together with the lower
        // bound, the loudest sample must lie between about a quarter of full scale and just below
        // it.
        EXPECT_LT(peak, 32767) << name << " clips";
    }
}

} // namespace
