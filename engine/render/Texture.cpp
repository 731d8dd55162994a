#include "engine/render/Texture.h"

#include <epoxy/gl.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/render/GpuContext.h"

namespace stampede::engine {
namespace {
std::atomic<uint32_t> g_nextTextureId{1};
// The largest level of detail of a picture without mipmaps: the next level adds at most this share.
constexpr float kFullSizeOnly = 1.0f / 256.0f;

// The mip chain on the CPU: each level the mean of 2x2 texels of the one above (edge texels repeat on
// odd sizes). glGenerateMipmap on a software driver compiles a blit pipeline first, tens of
// milliseconds on the first frame; this is about one for a font atlas.
void AppendMipChain(int w, int h, int bpp, std::vector<std::vector<uint8_t>>& levels) {
    while (w > 1 || h > 1) {
        const std::vector<uint8_t>& above = levels.back();
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        std::vector<uint8_t> below(size_t(nw) * size_t(nh) * size_t(bpp));
        for (int y = 0; y < nh; ++y) {
            const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            for (int x = 0; x < nw; ++x) {
                const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                for (int c = 0; c < bpp; ++c) {
                    const auto at = [&](int xx, int yy) { return unsigned(above[(size_t(yy) * size_t(w) + size_t(xx)) * size_t(bpp) + size_t(c)]); };
                    below[(size_t(y) * size_t(nw) + size_t(x)) * size_t(bpp) + size_t(c)] =
                        uint8_t((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
                }
            }
        }
        levels.push_back(std::move(below));
        w = nw;
        h = nh;
    }
}

int LastLevel(int w, int h) {
    int level = 0;
    for (int size = std::max(w, h); size > 1; size /= 2) ++level;
    return level;
}

// Pictures that are white wherever they are not transparent (every generated shape, the white pixel)
// carry only coverage: sent as one channel read back as white with alpha, like a font atlas.
bool WhiteCoverage(const std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if ((rgba[i] & rgba[i + 1] & rgba[i + 2]) != 255) return false;
    return true;
}
} // namespace

Texture::Texture(int w, int h, TextureFormat f)
    : width_(std::max(w, 1)), height_(std::max(h, 1)), format_(f), id_(g_nextTextureId++) {
    pixels_.assign(size_t(width_) * size_t(height_) * size_t(bytesPerPixel()), 0);
}

Texture::~Texture() {
    if (glName_ && GpuContext::Owns(glEpoch_)) glDeleteTextures(1, &glName_);
}

std::shared_ptr<Texture> Texture::LoadPng(const std::string& file) {
    int w = 0, h = 0, n = 0;
    stbi_set_flip_vertically_on_load(1);
    unsigned char* data = stbi_load(file.c_str(), &w, &h, &n, 4);
    stbi_set_flip_vertically_on_load(0);
    if (!data) {
        const char* why = stbi_failure_reason();
        Log::Error(Str("Cannot read the picture \"", file, "\": ", why ? why : "unknown reason"));
        return nullptr;
    }
    auto t = std::make_shared<Texture>(w, h, TextureFormat::RGBA8);
    std::memcpy(t->pixels_.data(), data, size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return t;
}

const std::shared_ptr<Texture>& Texture::White() {
    static const std::shared_ptr<Texture> white = [] {
        // Two by two, so it has a mip chain like every other picture (see Bind).
        auto t = std::make_shared<Texture>(2, 2);
        t->pixels_.assign(t->pixels_.size(), 255);
        return t;
    }();
    return white;
}

void Texture::PrepareUpload() const {
    if (preparedVersion_ == version_) return;
    prepared_.clear();
    // A software driver compiles a shader variant per texture format, swizzle and sampler state it
    // meets: font atlases and white shapes share one (coverage, mipmapped), so the canvases of a
    // first screen cost one compile, not one per kind of picture.
    preparedCoverage_ = format_ == TextureFormat::R8 || WhiteCoverage(pixels_);
    if (preparedCoverage_ && format_ == TextureFormat::RGBA8) {
        std::vector<uint8_t> alpha(pixels_.size() / 4);
        for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = pixels_[i * 4 + 3];
        prepared_.push_back(std::move(alpha));
    } else {
        prepared_.push_back(pixels_);
    }
    if (linearFilter) AppendMipChain(width_, height_, preparedCoverage_ ? 1 : 4, prepared_);
    preparedVersion_ = version_;
}

uint32_t Texture::Bind(int unit) const {
    if (!GpuContext::alive()) return 0;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    if (glName_ && !GpuContext::Owns(glEpoch_)) glName_ = 0; // made in a context that is gone
    const bool fresh = glName_ == 0;
    if (fresh) {
        glGenTextures(1, &glName_);
        glEpoch_ = GpuContext::epoch();
    }
    glBindTexture(GL_TEXTURE_2D, glName_);
    if (fresh || glVersion_ != version_) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        PrepareUpload();
        const bool coverage = preparedCoverage_;
        const GLenum internal = coverage ? GL_R8 : GL_RGBA8, layout = coverage ? GL_RED : GL_RGBA;
        int lw = width_, lh = height_;
        for (size_t level = 0; level < prepared_.size(); ++level) {
            glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(internal), lw, lh, 0, layout, GL_UNSIGNED_BYTE,
                         prepared_[level].data());
            lw = std::max(lw / 2, 1);
            lh = std::max(lh / 2, 1);
        }
        // Kept only until it is on the GPU.
        prepared_.clear();
        prepared_.shrink_to_fit();
        preparedVersion_ = 0;
        if (coverage) {
            // Coverage reads as white with alpha, so text and sprites share one shader.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
        } else if (!fresh) {
            for (GLenum sw : {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A})
                glTexParameteri(GL_TEXTURE_2D, sw, GLint(sw - GL_TEXTURE_SWIZZLE_R + GL_RED));
        }
        const GLint filter = linearFilter ? GL_LINEAR : GL_NEAREST;
        // Every smooth picture gets its mip chain and a trilinear sampler, which is one sampler state
        // for the driver; one drawn without mipmaps keeps to its full-size level by its largest level of
        // detail, just above zero (zero itself would be a sampler state of its own), and looks as
        // sampled bilinearly. The others end at their last level: an open-ended largest level is a state
        // of its own too.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, linearFilter ? 1000 : 0);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, mipmaps ? float(LastLevel(width_, height_)) : kFullSizeOnly);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linearFilter ? GL_LINEAR_MIPMAP_LINEAR : filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        glVersion_ = version_;
    }
    return glName_;
}

bool WritePngFile(const std::string& file, int w, int h, const uint8_t* rgba, bool flip) {
    if (w <= 0 || h <= 0 || !rgba) return false;
    stbi_flip_vertically_on_write(flip ? 1 : 0);
    // Flat-shaded pictures pack as small unfiltered at stb's lowest level, in half the time of its
    // defaults (every filter tried per row, longer match search).
    stbi_write_png_compression_level = 5;
    stbi_write_force_png_filter = 0;
    int ok = stbi_write_png(file.c_str(), w, h, 4, rgba, w * 4);
    stbi_flip_vertically_on_write(0);
    return ok != 0;
}

bool WritePng(const std::string& file, int w, int h, const uint8_t* rgba, bool flip) {
    const bool ok = WritePngFile(file, w, h, rgba, flip);
    if (!ok) Log::Error(Str("Cannot write the picture \"", file, "\""));
    return ok;
}

} // namespace stampede::engine
