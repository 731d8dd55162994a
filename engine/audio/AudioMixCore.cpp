/*
 * Mixes up to 64 voices into one stereo float buffer. Each Render first drains the command ring
 * through Apply, which changes the voices, then lets MixVoice add every active, unpaused voice to
 * the output. The voices belong to the rendering side alone; what other threads may know is
 * published in the per-voice reports. Generations tie commands and reports to one use of a slot,
 * and sequences tell a reader which Start or Seek a position belongs to.
 */
#include "engine/audio/AudioMixCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/AudioClip.h"

namespace stampede::engine {

void AudioMixCore::Apply(const AudioCommand& c) {
    if (c.voice >= kMaxVoices) return;
    Voice& v = voices_[c.voice];
    Report& r = reports_[c.voice];
    if (c.type == AudioCommand::Start) {
        v = Voice{};
        v.clip = c.clip;
        v.generation = c.generation;
        v.position = c.position;
        v.gain = v.targetGain = c.gain;
        v.pitch = c.pitch;
        v.loop = c.loop;
        v.active = c.clip != nullptr;
        // The position is written before the sequence, whose release store publishes it. A reader
        // that sees this sequence in Position therefore can't get a position from before the
        // command.
        r.position.store(c.position, std::memory_order_relaxed);
        r.applied.store(c.sequence, std::memory_order_release);
        // A Start without a clip finishes at once: it reports ended and released, so nobody waits
        // for a sound that never plays.
        if (!v.active) Release(v, c.voice, true);
        return;
    }
    // Commands for a voice that has finished, or for an earlier use of the slot, are dropped here,
    // so a late Stop can't silence the sound that now has the slot.
    if (!v.active || v.generation != c.generation) return;
    switch (c.type) {
    case AudioCommand::Stop:
        Release(v, c.voice, false);
        break;
    case AudioCommand::Pause:
        v.paused = true;
        break;
    case AudioCommand::Resume:
        v.paused = false;
        break;
    case AudioCommand::Set:
        v.targetGain = c.gain;
        v.pitch = c.pitch;
        v.loop = c.loop;
        break;
    case AudioCommand::Seek:
        v.position = std::clamp(c.position, 0.0, double(v.clip->samples()));
        r.position.store(v.position, std::memory_order_relaxed);
        r.applied.store(c.sequence, std::memory_order_release);
        break;
    case AudioCommand::Start:
        break;
    }
}

// The clip pointer is cleared before the released store, which tells other threads that the mixer
// is done with the clip. `ended` is stored earlier still, so whoever sees the release also sees
// whether the sound ran out; a Stop leaves `ended` alone.
void AudioMixCore::Release(Voice& v, int index, bool ended) {
    v.active = false;
    v.clip = nullptr;
    if (ended) reports_[index].ended.store(v.generation, std::memory_order_release);
    reports_[index].released.store(v.generation, std::memory_order_release);
}

bool AudioMixCore::Position(int v, uint32_t sequence, double& frames) const {
    if (reports_[v].applied.load(std::memory_order_acquire) != sequence) return false;
    frames = reports_[v].position.load(std::memory_order_relaxed);
    return true;
}

namespace {
// Mixes frames [i, i + count) where no read crosses the clip's end: no wrap test per sample.
template <int CH>
void MixRun(const int16_t* pcm, double& pos, double step, float g0, float dg, int i, int count, float* out) {
    constexpr float kScale = 1.0f / 32768.0f;
    // The step is added one frame at a time, not multiplied by count, so rounding leaves the
    // position exactly where audible mixing would.
    if (!out) { // nobody listens: the same steps, no taps
        for (int k = i; k < i + count; ++k) pos += step;
        return;
    }
    for (int k = i; k < i + count; ++k) {
        const int64_t i0 = int64_t(pos);
        const float f = float(pos - double(i0));
        // k counts from the start of the block, not of the run, so the gain ramp carries on
        // smoothly when a loop splits the block into several runs.
        const float g = (g0 + dg * float(k)) * kScale;
        const int16_t* a = pcm + i0 * CH;
        const float left = float(a[0]) + float(a[CH] - a[0]) * f;
        const float right = CH == 2 ? float(a[1]) + float(a[CH + 1] - a[1]) * f : left;
        out[2 * k] += left * g;
        out[2 * k + 1] += right * g;
        pos += step;
    }
}
} // namespace

void AudioMixCore::MixVoice(Voice& v, int index, float* out, int frames) {
    const AudioClip& clip = *v.clip;
    const int16_t* pcm = clip.pcm();
    const int ch = clip.channels();
    const int64_t n = clip.samples();
    // Clip frames to advance per output frame: a 22050 Hz clip at pitch 2 on a 44100 Hz device
    // steps by 1.0. Negative pitch counts as 0, which holds the position still.
    const double step = double(clip.frequency()) * double(std::max(v.pitch, 0.0f)) / double(rate_);
    // Ramp gain changes over the block so volume steps do not click.
    const float g0 = v.gain;
    const float dg = (v.targetGain - v.gain) / float(frames);
    constexpr float kScale = 1.0f / 32768.0f;
    double pos = v.position;
    bool ended = false;
    for (int i = 0; i < frames;) {
        if (pos >= double(n)) {
            if (!v.loop || n == 0) {
                ended = true;
                break;
            }
            // The remainder keeps the fractional overshoot, so loops stay in time: position 100.25
            // in a 100-frame clip continues at 0.25.
            pos = std::fmod(pos, double(n));
        }
        // The run of frames whose second tap (i0 + 1) is still inside the clip.
        int run = frames - i;
        const double last = double(n - 1);
        if (pos >= last) {
            run = 0;
        } else if (step > 0) {
            // Number of reads that start before the last frame. With 100 frames, position 97.5 and
            // step 0.5, ceil(1.5 / 0.5) = 3 reads at 97.5, 98 and 98.5; the one at 99 takes the
            // careful path.
            const double k = std::ceil((last - pos) / step);
            if (k < double(run)) run = int(k);
        }
        // Floating point can put the run's last read one past the edge: stop one short and let the
        // careful path below take it.
        if (run > 0 && pos + step * double(run - 1) >= last) --run;
        if (run > 0) {
            if (ch == 2)
                MixRun<2>(pcm, pos, step, g0, dg, i, run, out);
            else
                MixRun<1>(pcm, pos, step, g0, dg, i, run, out);
            i += run;
            continue;
        }
        // One frame at the clip's end: the second tap wraps (looping) or repeats the last sample.
        if (!out) {
            pos += step;
            ++i;
            continue;
        }
        const int64_t i0 = int64_t(pos);
        const float f = float(pos - double(i0));
        int64_t i1 = i0 + 1;
        // In a 4-frame clip at position 3.25, the second tap would be frame 4. A loop blends
        // towards frame 0 instead, while a one-shot holds frame 3.
        if (i1 >= n) i1 = v.loop ? 0 : i0;
        const float g = (g0 + dg * float(i)) * kScale;
        const float l0 = pcm[i0 * ch], l1 = pcm[i1 * ch];
        const float left = l0 + (l1 - l0) * f;
        float right = left;
        if (ch == 2) {
            const float r0 = pcm[i0 * ch + 1], r1 = pcm[i1 * ch + 1];
            right = r0 + (r1 - r0) * f;
        }
        out[2 * i] += left * g;
        out[2 * i + 1] += right * g;
        pos += step;
        ++i;
    }
    // A one-shot whose last frame falls exactly on the block's end is reported now instead of one
    // block later.
    if (!ended && !v.loop && pos >= double(n)) ended = true;
    // The ramp's last frame is one step short of the target, so the gain is set to it exactly and
    // no rounding error builds up.
    v.gain = v.targetGain;
    v.position = ended ? double(n) : pos;
    reports_[index].position.store(v.position, std::memory_order_relaxed);
    if (ended) Release(v, index, true);
}

void AudioMixCore::Render(float* out, int frames) {
    AudioCommand c;
    // Commands are applied even when no frames are asked for, so a call with 0 frames still
    // flushes the ring.
    while (commands_.Pop(c))
        Apply(c);
    if (frames <= 0) return;
    // MixVoice adds to the buffer, so it has to start from silence.
    if (out) std::memset(out, 0, sizeof(float) * size_t(frames) * 2);
    for (int i = 0; i < kMaxVoices; ++i) {
        Voice& v = voices_[i];
        if (v.active && !v.paused) MixVoice(v, i, out, frames);
    }
}

void AudioMixCore::ToInt16(const float* in, int16_t* out, int count) {
    for (int i = 0; i < count; ++i) {
        // Voices add up without a limit, so loud mixes pass 1.0 and must be clamped or the 16-bit
        // conversion would overflow.
        const float s = std::clamp(in[i], -1.0f, 1.0f);
        out[i] = int16_t(std::lrintf(s * 32767.0f));
    }
}

} // namespace stampede::engine
