#pragma once
// The software mixer that runs inside the device callback (or on the game thread for the silent
// device). The game thread talks to it only through a lock-free command ring and reads back
// per-voice atomics, so neither side ever waits for the other.
#include <atomic>
#include <cstdint>

#include "engine/audio/SpscQueue.h"

namespace stampede::engine {

class AudioClip;

struct AudioCommand {
    enum Type : uint8_t { Start, Stop, Pause, Resume, Set, Seek };
    Type type = Start;
    uint16_t voice = 0;
    uint32_t generation = 0; // which use of the voice slot this is for
    uint32_t sequence = 0;   // position commands (Start, Seek) carry it back in the reports
    const AudioClip* clip = nullptr;
    double position = 0; // sample frames of the clip
    float gain = 1;
    float pitch = 1;
    bool loop = false;
};

class AudioMixCore {
public:
    static constexpr int kMaxVoices = 64;

    explicit AudioMixCore(int outputRate) : rate_(outputRate) {}
    AudioMixCore(const AudioMixCore&) = delete;
    AudioMixCore& operator=(const AudioMixCore&) = delete;

    int outputRate() const { return rate_; }

    // Game thread. False when the ring is full.
    bool Push(const AudioCommand& c) { return commands_.Push(c); }

    // Audio thread: applies pending commands, then writes `frames` stereo frames (interleaved) into
    // `out`, overwriting it. A null `out` advances every voice exactly as mixing would, writing nothing.
    void Render(float* out, int frames);
    static void ToInt16(const float* in, int16_t* out, int count);

    // Read back from any thread. A voice's clip pointer is no longer used once releasedGeneration
    // equals the generation it was started with.
    uint32_t releasedGeneration(int v) const { return reports_[v].released.load(std::memory_order_acquire); }
    uint32_t endedGeneration(int v) const { return reports_[v].ended.load(std::memory_order_acquire); }
    // The play position (clip frames) once the command with `sequence` has been applied.
    bool Position(int v, uint32_t sequence, double& frames) const;

private:
    struct Voice {
        const AudioClip* clip = nullptr;
        uint32_t generation = 0;
        double position = 0;
        float gain = 0;
        float targetGain = 0;
        float pitch = 1;
        bool loop = false;
        bool paused = false;
        bool active = false;
    };
    struct alignas(64) Report {
        std::atomic<uint32_t> applied{0};
        std::atomic<double> position{0};
        std::atomic<uint32_t> ended{0};
        std::atomic<uint32_t> released{0};
    };
    void Apply(const AudioCommand& c);
    void Release(Voice& v, int index, bool ended);
    void MixVoice(Voice& v, int index, float* out, int frames);

    int rate_;
    SpscQueue<AudioCommand, 1024> commands_;
    Voice voices_[kMaxVoices];
    Report reports_[kMaxVoices];
};

} // namespace stampede::engine
