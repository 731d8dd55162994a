/*
 * Converts between WAV file images and arrays of 16-bit samples. Decode walks the chunks in order,
 * remembers the fields of the format chunk and finishes at the first data chunk, so the format has
 * to come before it. Numbers are put together and taken apart byte by byte, lowest first, which
 * makes the code independent of the host's byte order and alignment.
 */
#include "engine/audio/WavFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace stampede::engine {

namespace {
// The bytes 44 AC 00 00 (hex) give 0x0000AC44, which is 44100.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
bool Tag(const uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutTag(std::vector<uint8_t>& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
} // namespace

bool WavFile::Decode(std::span<const uint8_t> bytes, Data& out, std::string& error) {
    // Samples are stored only after the checks have passed, so a failed decode leaves an empty
    // Data.
    out = Data{};
    if (bytes.size() < 12 || !Tag(bytes.data(), "RIFF") || !Tag(bytes.data() + 8, "WAVE")) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    uint16_t channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    size_t at = 12;
    // Fewer than eight bytes left cannot hold a chunk header and are ignored.
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const uint64_t size = U32(chunk + 4);
        const size_t body = at + 8;
        // The loop condition guarantees that body is within the file, so this subtraction cannot
        // wrap, whatever size the chunk claims.
        if (size > bytes.size() - body) {
            error = "chunk \"" + std::string(reinterpret_cast<const char*>(chunk), 4) +
                    "\" runs past the end of the file";
            return false;
        }
        if (Tag(chunk, "fmt ")) {
            // The fields read below end at byte 16; the longer extensible form is checked
            // separately.
            if (size < 16) {
                error = "format chunk too short";
                return false;
            }
            const uint8_t* f = bytes.data() + body;
            uint16_t format = U16(f);
            channels = U16(f + 2);
            rate = U32(f + 4);
            blockAlign = U16(f + 12);
            bits = U16(f + 14);
            // Extensible headers carry the real format in the first two bytes of the sub-format GUID.
            if (format == kFormatExtensible && size >= 40) format = U16(f + 24);
            if (format != kFormatPcm) {
                error = "unsupported encoding " + std::to_string(format) + " (only PCM)";
                return false;
            }
            haveFormat = true;
        } else if (Tag(chunk, "data")) {
            if (!haveFormat) {
                error = "data chunk before the format chunk";
                return false;
            }
            if (bits != 16) {
                error = std::to_string(bits) + "-bit samples (only 16-bit)";
                return false;
            }
            if (channels != 1 && channels != 2) {
                error = std::to_string(channels) + " channels (only mono or stereo)";
                return false;
            }
            if (rate < 1000 || rate > 192000) {
                error = "sample rate " + std::to_string(rate) + " out of range";
                return false;
            }
            // This leaves 2 for mono and 4 for stereo, so the division below never meets zero.
            if (blockAlign != channels * 2) {
                error = "block size " + std::to_string(blockAlign) + " does not match the channels";
                return false;
            }
            // An incomplete last frame is dropped: 10 bytes of stereo hold 2 frames.
            const size_t frames = size_t(size) / blockAlign;
            if (frames == 0) {
                error = "no samples";
                return false;
            }
            out.sampleRate = int(rate);
            out.channels = channels;
            out.samples.resize(frames * channels);
            const uint8_t* s = bytes.data() + body;
            for (size_t i = 0; i < out.samples.size(); ++i)
                out.samples[i] = int16_t(U16(s + 2 * i));
            return true;
        }
        // A 5-byte chunk at offset 12 has its body at 20 and the next chunk at 26.
        at = body + size_t(size) + (size & 1); // chunks are padded to even sizes
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

bool WavFile::ReadFile(const std::string& path, Data& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Decode(bytes, out, error);
}

std::vector<uint8_t> WavFile::Encode(std::span<const int16_t> samples, int channels, int sampleRate) {
    const uint32_t dataSize = uint32_t(samples.size() * 2);
    std::vector<uint8_t> b;
    b.reserve(44 + dataSize);
    PutTag(b, "RIFF");
    // The RIFF size leaves out its own tag and size field, so it is the 44-byte header less 8,
    // plus the data. For 100 stereo frames that is 36 + 400 = 436.
    Put32(b, 36 + dataSize);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, kFormatPcm);
    Put16(b, uint16_t(channels));
    Put32(b, uint32_t(sampleRate));
    // Bytes per second: 44100 Hz stereo gives 176400.
    Put32(b, uint32_t(sampleRate * channels * 2));
    Put16(b, uint16_t(channels * 2));
    Put16(b, 16);
    PutTag(b, "data");
    Put32(b, dataSize);
    for (int16_t s : samples)
        Put16(b, uint16_t(s));
    return b;
}

} // namespace stampede::engine
