#pragma once
// The sound card through SDL2: 16-bit stereo out, filled by our mixer from SDL's audio thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/SpscQueue.h"

namespace stampede::engine {

class AudioMixCore;

class AudioDevice {
public:
    AudioDevice() = default;
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Opens the default output near `wantRate`; false with `error` set when there is no usable device.
    bool Open(int wantRate, std::string& error);
    // The rate the device really runs at (valid after Open).
    int rate() const { return rate_; }
    // Starts the callback pulling from `core` (which must outlive Close).
    void Start(AudioMixCore* core);
    void Close();
    bool isOpen() const { return device_ != 0; }

    // A copy of every mixed sample goes into this ring (nullptr: none). Samples that find it full are
    // dropped; the game thread drains it.
    using CaptureRing = SpscQueue<float, size_t(1) << 18>;
    void SetCaptureRing(CaptureRing* ring) { capture_.store(ring, std::memory_order_release); }

private:
    static void Callback(void* self, uint8_t* stream, int len);
    uint32_t device_ = 0;
    int rate_ = 0;
    bool subsystem_ = false;
    AudioMixCore* core_ = nullptr;
    std::atomic<CaptureRing*> capture_{nullptr};
    std::vector<float> mix_; // sized at open; the callback never allocates
};

} // namespace stampede::engine
