#pragma once
// RIFF/WAVE reading and writing for the game's clips: 16-bit PCM, mono or stereo.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace stampede::engine {

class WavFile {
public:
    struct Data {
        int sampleRate = 0;
        int channels = 0;
        std::vector<int16_t> samples; // interleaved, frames * channels values
        int frames() const { return channels > 0 ? int(samples.size() / size_t(channels)) : 0; }
    };

    // Parses a whole file image. On anything it cannot play it returns false and says why in `error`;
    // it never reads past the given bytes.
    static bool Decode(std::span<const uint8_t> bytes, Data& out, std::string& error);
    static bool ReadFile(const std::string& path, Data& out, std::string& error);

    // A canonical 44-byte-header file of interleaved 16-bit samples.
    static std::vector<uint8_t> Encode(std::span<const int16_t> samples, int channels, int sampleRate);
};

} // namespace stampede::engine
