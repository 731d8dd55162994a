#pragma once
// A sound as 16-bit samples at its own rate; the mixer resamples it to the device rate while playing.
// Clips are shared assets: "asset:sounds/coin" loads content/sounds/coin.wav once.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/reflect/Reflect.h"

namespace stampede::engine {

class AudioClip {
public:
    std::string name;

    // Interleaved samples; channels 1 or 2. Empty result (logged) on unusable arguments.
    static std::shared_ptr<AudioClip> Create(std::string name, std::vector<int16_t> samples, int channels,
                                             int frequency);
    // Floats in -1..1 (clamped), for clips made in code.
    static std::shared_ptr<AudioClip> CreateFromFloats(std::string name, std::span<const float> samples,
                                                       int channels, int frequency);
    // Reads a 16-bit PCM WAV file; empty result and `error` set when it cannot.
    static std::shared_ptr<AudioClip> LoadWav(const std::string& file, std::string& error);
    static std::shared_ptr<AudioClip> FromWavBytes(std::string name, std::span<const uint8_t> bytes,
                                                   std::string& error);

    int frequency() const { return frequency_; }
    int channels() const { return channels_; }
    // Sample frames (one value per channel each).
    int samples() const { return frames_; }
    // Seconds at normal pitch.
    float length() const { return frequency_ > 0 ? float(frames_) / float(frequency_) : 0.0f; }
    const int16_t* pcm() const { return pcm_.data(); }

private:
    std::vector<int16_t> pcm_;
    int frequency_ = 0;
    int channels_ = 0;
    int frames_ = 0;
};

template <> struct AssetLoader<AudioClip> {
    static std::shared_ptr<AudioClip> Load(const std::string& path, LoadContext& ctx);
};
// Clips come from files only: an inline JSON value is reported as an error by the field reader.
void from_json(const Json& j, AudioClip& clip);

} // namespace stampede::engine
