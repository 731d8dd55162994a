/*
 * Checks the mixer core in two ways: its output against a separately written resampler, and its
 * voice timing when rendering to no buffer against ordinary rendering. Both tests push one Start
 * command into a fresh 44100 Hz core and render blocks of 700 stereo frames. The command carries a
 * raw clip pointer, so the clip is created before the core and outlives it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixCore.h"

using namespace stampede::engine;

namespace {

// The mixer's resampling, sample by sample the plain way: linear between neighbours, the second tap
// wrapping on a loop and holding the last sample otherwise.
std::vector<float> Reference(const AudioClip& clip, double step, bool loop, float gain, int frames) {
    // Interleaved stereo, zeroed first, so everything after a one-shot ends stays silent once the
    // loop breaks off.
    std::vector<float> out(size_t(frames) * 2, 0.0f);
    const int64_t n = clip.samples();
    const int ch = clip.channels();
    double pos = 0;
    for (int i = 0; i < frames; ++i) {
        if (pos >= double(n)) {
            if (!loop) break;
            // Keeps the fraction when wrapping: with 97 samples and a step of 2.3, position 98.9
            // continues at 1.9. Resetting to 0 would drift from the true timeline.
            pos = std::fmod(pos, double(n));
        }
        const int64_t i0 = int64_t(pos);
        int64_t i1 = i0 + 1;
        if (i1 >= n) i1 = loop ? 0 : i0;
        const float f = float(pos - double(i0));
        for (int c = 0; c < 2; ++c) {
            // A mono clip feeds its single channel to both outputs.
            const int k = ch == 2 ? c : 0;
            const float a = clip.pcm()[i0 * ch + k], b = clip.pcm()[i1 * ch + k];
            out[size_t(2 * i + c)] = (a + (b - a) * f) * gain / 32768.0f;
        }
        pos += step;
    }
    return out;
}

TEST(AudioMixCore, ResamplesLikeThePlainFormulaAcrossClipEndsAndLoops) {
    struct Case {
        int rate, channels, length;
        float pitch;
        bool loop;
    };
    const Case cases[] = {
        {22050, 1, 301, 1.0f, true}, {22050, 1, 301, 0.37f, true}, {44100, 2, 97, 2.3f, true},
        {44100, 2, 97, 1.0f, false}, {11025, 1, 50, 0.9f, false},  {48000, 2, 1000, 1.7f, true},
        {22050, 1, 2, 1.0f, true},   {44100, 1, 1, 1.0f, true},
    };
    for (const Case& c : cases) {
        std::vector<float> s(size_t(c.length) * size_t(c.channels));
        // The wave runs across the interleaved array, so left and right differ and a channel
        // mix-up would show.
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = std::sin(float(i) * 0.7f) * 0.8f;
        auto clip = AudioClip::CreateFromFloats("wave", s, c.channels, c.rate);
        AudioMixCore core(44100);
        AudioCommand start;
        start.type = AudioCommand::Start;
        start.generation = 1;
        start.sequence = 1;
        start.clip = clip.get();
        start.gain = 0.5f;
        start.pitch = c.pitch;
        start.loop = c.loop;
        ASSERT_TRUE(core.Push(start));
        const int frames = 3 * 700;
        std::vector<float> mixed(size_t(frames) * 2);
        for (int b = 0; b < 3; ++b) // several blocks: the play position carries over
            core.Render(mixed.data() + size_t(b) * 700 * 2, 700);
        // Clip samples advanced per output frame: 22050 Hz at pitch 1 gives 0.5, so the 301-sample
        // loop comes round about three and a half times in 2100 frames.
        const double step = double(c.rate) * c.pitch / 44100.0;
        const std::vector<float> want = Reference(*clip, step, c.loop, 0.5f, frames);
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_NEAR(mixed[i], want[i], 2e-5f) << c.rate << " Hz x" << c.channels << " pitch " << c.pitch
                                                  << (c.loop ? " looped" : "") << " at sample " << i;
    }
}

TEST(AudioMixCore, AdvancingWithoutAnOutputKeepsEveryVoiceOnTheMixedTimeline) {
    // A silent device with nobody listening skips the samples; play positions and ends must match
    // mixing exactly, since players return to their pools when a voice ends.
    struct Case {
        int rate, length;
        float pitch;
        bool loop;
    };
    const Case cases[] = {{22050, 301, 0.37f, true}, {44100, 97, 1.0f, false}, {48000, 1000, 1.7f, true},
                          {11025, 50, 0.9f, false}, {44100, 1, 1.0f, true}};
    for (const Case& c : cases) {
        // A constant level is enough, as only positions and endings are compared here.
        std::vector<float> s(size_t(c.length), 0.25f);
        auto clip = AudioClip::CreateFromFloats("wave", s, 1, c.rate);
        AudioMixCore mixed(44100), advanced(44100);
        AudioCommand start;
        start.type = AudioCommand::Start;
        start.generation = 1;
        start.sequence = 1;
        start.clip = clip.get();
        start.pitch = c.pitch;
        start.loop = c.loop;
        ASSERT_TRUE(mixed.Push(start));
        ASSERT_TRUE(advanced.Push(start));
        std::vector<float> out(700 * 2);
        for (int block = 0; block < 4; ++block) {
            mixed.Render(out.data(), 700);
            advanced.Render(nullptr, 700);
            // Different starting values, so two positions that were never written could not pass
            // as equal.
            double a = -1, b = -2;
            ASSERT_TRUE(mixed.Position(0, 1, a));
            ASSERT_TRUE(advanced.Position(0, 1, b));
            // Exact equality on purpose: skipping samples must accumulate the same rounding as
            // mixing them. The position must also stay readable after a one-shot has ended, which
            // happens within the first block.
            EXPECT_EQ(a, b) << c.rate << " Hz pitch " << c.pitch << " block " << block;
            EXPECT_EQ(mixed.endedGeneration(0), advanced.endedGeneration(0)) << c.rate << " Hz block " << block;
        }
        // The value is the generation given in the Start command, 1, once that voice has ended,
        // and 0 until then.
        EXPECT_EQ(advanced.endedGeneration(0), c.loop ? 0u : 1u) << "a one-shot ends, a loop does not";
    }
}

} // namespace
