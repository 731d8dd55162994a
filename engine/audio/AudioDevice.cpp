/*
 * Opens an SDL output device and feeds it from a mixer core on SDL's audio thread. Open leaves the
 * device paused with the mix buffer sized, Start hands over the core and unpauses, and Close stops
 * the callback before it drops the core. The callback mixes in floats, copies them to the capture
 * ring if one is set, then converts to 16 bits.
 */
#include "engine/audio/AudioDevice.h"

#include <algorithm>
#include <cstring>

#include <SDL.h>

#include "engine/audio/AudioMixCore.h"
#include "engine/audio/SpscQueue.h"

namespace stampede::engine {

namespace {
constexpr int kBufferFrames = 1024; // about 23 ms at 44.1 kHz
}

AudioDevice::~AudioDevice() {
    Close();
}

bool AudioDevice::Open(int wantRate, std::string& error) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = wantRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = &AudioDevice::Callback;
    want.userdata = this;
    // The mixer resamples every clip to whatever rate the card runs at; format and channels stay ours.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        error = SDL_GetError();
        Close();
        return false;
    }
    rate_ = have.freq;
    // Two floats per frame. Sizing after the open works because SDL keeps a new device paused, so
    // the callback does not run yet.
    mix_.assign(size_t(std::max<int>(have.samples, kBufferFrames)) * 2, 0.0f);
    return true;
}

void AudioDevice::Start(AudioMixCore* core) {
    if (!device_) return;
    SDL_LockAudioDevice(device_); // once, before the callback runs: never on a frame path
    core_ = core;
    SDL_UnlockAudioDevice(device_);
    SDL_PauseAudioDevice(device_, 0);
}

void AudioDevice::Close() {
    if (device_) {
        SDL_CloseAudioDevice(device_); // waits for the callback to return
        device_ = 0;
    }
    // No lock is needed here: once the device is closed, no callback can be reading core_.
    core_ = nullptr;
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
}

void AudioDevice::Callback(void* self, uint8_t* stream, int len) {
    auto* d = static_cast<AudioDevice*>(self);
    auto* out = reinterpret_cast<int16_t*>(stream);
    int frames = len / int(2 * sizeof(int16_t));
    if (!d->core_) {
        std::memset(stream, 0, size_t(len));
        return;
    }
    // A request larger than the mix buffer is served in passes: 2500 frames with a 1024-frame
    // buffer go out as 1024, 1024 and 452.
    const int chunk = int(d->mix_.size() / 2);
    while (frames > 0) {
        const int n = std::min(frames, chunk);
        d->core_->Render(d->mix_.data(), n);
        // The ring receives the float mix before ToInt16 clamps it, so captured values can lie
        // outside -1..1.
        if (CaptureRing* ring = d->capture_.load(std::memory_order_acquire))
            for (int i = 0; i < n * 2; ++i)
                if (!ring->Push(d->mix_[size_t(i)])) break;
        AudioMixCore::ToInt16(d->mix_.data(), out, n * 2);
        out += n * 2;
        frames -= n;
    }
}

} // namespace stampede::engine
