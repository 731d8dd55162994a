#pragma once
// Pixels in memory (RGBA8 or single-channel coverage), uploaded to the GPU when first drawn.
// Rows run bottom-up, as GL samples them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace stampede::engine {

enum class TextureFormat { RGBA8, R8 };

class Texture {
public:
    Texture(int width, int height, TextureFormat format = TextureFormat::RGBA8);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    TextureFormat format() const { return format_; }
    int bytesPerPixel() const { return format_ == TextureFormat::RGBA8 ? 4 : 1; }
    std::vector<uint8_t>& pixels() { return pixels_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // Call after changing pixels.
    void MarkModified() { ++version_; }
    bool linearFilter = true;
    bool repeat = false;
    bool mipmaps = false;

    // A PNG from disk (rows flipped to bottom-up); nullptr with the reason logged when it cannot be read.
    static std::shared_ptr<Texture> LoadPng(const std::string& file);
    // One opaque white pixel: the texture of plain-coloured quads.
    static const std::shared_ptr<Texture>& White();

    // GL name, uploading first if needed; 0 without a live context.
    uint32_t Bind(int unit = 0) const;
    // Makes the upload's CPU work (the mip chain) ahead, on any thread, so Bind only hands it over.
    // Call again after changing pixels; no other call on this texture meanwhile.
    void PrepareUpload() const;

    uint32_t id() const { return id_; }

private:
    int width_, height_;
    TextureFormat format_;
    std::vector<uint8_t> pixels_;
    uint32_t version_ = 1;
    uint32_t id_;
    mutable uint32_t glName_ = 0;
    mutable uint32_t glEpoch_ = 0;
    mutable uint32_t glVersion_ = 0;
    mutable std::vector<std::vector<uint8_t>> prepared_; // the levels to upload
    mutable uint32_t preparedVersion_ = 0;
    mutable bool preparedCoverage_ = false;
};

// Writes top-down RGBA rows (or bottom-up ones when flip is set) as a PNG file.
bool WritePng(const std::string& file, int width, int height, const uint8_t* rgba, bool flipRows);
// The same without logging, for a thread of its own (one at a time: stb's writer settings are global).
bool WritePngFile(const std::string& file, int width, int height, const uint8_t* rgba, bool flipRows);

} // namespace stampede::engine
