/*
 * Builds sound clips from raw samples, floats, WAV bytes or WAV files. Every route ends in Create,
 * which checks the format and fills the private fields, so a clip it returns holds at least one
 * whole frame. The asset loader turns a content path into a file name, calls LoadWav and passes
 * the reason for a failure to the load context.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/audio/WavFile.h"
#include "engine/core/Log.h"

namespace stampede::engine {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, std::vector<int16_t> samples, int channels,
                                             int frequency) {
    // The channel test comes first, so the remainder is never taken by zero. Seven samples in
    // stereo are refused, since 7 % 2 leaves half a frame.
    if ((channels != 1 && channels != 2) || frequency <= 0 || samples.empty() ||
        samples.size() % size_t(channels)) {
        Log::Error(Str("AudioClip \"", name, "\": needs 1 or 2 channels, a positive rate and whole frames"));
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    clip->frames_ = int(samples.size() / size_t(channels));
    clip->pcm_ = std::move(samples);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::CreateFromFloats(std::string name, std::span<const float> samples,
                                                       int channels, int frequency) {
    std::vector<int16_t> pcm(samples.size());
    // Clamping before scaling keeps the result within 16 bits: 1.0 gives 32767, 0.5 gives 16384
    // (16383.5 rounded away from zero) and -3.0 gives -32767.
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = int16_t(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return Create(std::move(name), std::move(pcm), channels, frequency);
}

std::shared_ptr<AudioClip> AudioClip::FromWavBytes(std::string name, std::span<const uint8_t> bytes,
                                                   std::string& error) {
    WavFile::Data data;
    if (!WavFile::Decode(bytes, data, error)) return nullptr;
    return Create(std::move(name), std::move(data.samples), data.channels, data.sampleRate);
}

std::shared_ptr<AudioClip> AudioClip::LoadWav(const std::string& file, std::string& error) {
    WavFile::Data data;
    if (!WavFile::ReadFile(file, data, error)) return nullptr;
    std::string name = file;
    // The directory is cut before the extension, so a dot in a folder name does no harm:
    // "content/v1.2/coin.wav" becomes "coin".
    if (auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(0, dot);
    return Create(std::move(name), std::move(data.samples), data.channels, data.sampleRate);
}

void from_json(const Json&, AudioClip&) {
    throw std::invalid_argument("a sound is written \"asset:sounds/NAME\" (a WAV file), not inline");
}

std::shared_ptr<AudioClip> AssetLoader<AudioClip>::Load(const std::string& path, LoadContext& ctx) {
    const std::string file = ContentPaths::File(path, ".wav");
    std::string error;
    auto clip = AudioClip::LoadWav(file, error);
    if (!clip) ctx.Error("cannot load sound \"" + path + "\": " + error);
    return clip;
}

} // namespace stampede::engine
