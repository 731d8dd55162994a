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

// The mip chain on the CPU: each level the mean of 2x2 texels of the one above (edge texels repeat on
// odd sizes). glGenerateMipmap on a software driver compiles a blit pipeline first, tens of
// milliseconds on the first frame; this is about one for a font atlas.
void UploadMipChain(int w, int h, int bpp, const std::vector<uint8_t>& base, GLenum internal, GLenum format) {
    std::vector<uint8_t> above(base), below;
    for (int level = 1; w > 1 || h > 1; ++level) {
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        below.assign(size_t(nw) * size_t(nh) * size_t(bpp), 0);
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
        glTexImage2D(GL_TEXTURE_2D, level, GLint(internal), nw, nh, 0, format, GL_UNSIGNED_BYTE, below.data());
        above.swap(below);
        w = nw;
        h = nh;
    }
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
        auto t = std::make_shared<Texture>(1, 1);
        t->pixels_.assign(4, 255);
        return t;
    }();
    return white;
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
        if (format_ == TextureFormat::RGBA8) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width_, height_, 0, GL_RED, GL_UNSIGNED_BYTE, pixels_.data());
            // Coverage reads as white with alpha, so text and sprites share one shader.
            const GLint swz[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, swz[0]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, swz[1]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, swz[2]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, swz[3]);
        }
        const GLint filter = linearFilter ? GL_LINEAR : GL_NEAREST;
        if (mipmaps)
            UploadMipChain(width_, height_, bytesPerPixel(), pixels_, format_ == TextureFormat::RGBA8 ? GL_RGBA8 : GL_R8,
                           format_ == TextureFormat::RGBA8 ? GL_RGBA : GL_RED);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        glVersion_ = version_;
    }
    return glName_;
}

bool WritePng(const std::string& file, int w, int h, const uint8_t* rgba, bool flip) {
    if (w <= 0 || h <= 0 || !rgba) return false;
    stbi_flip_vertically_on_write(flip ? 1 : 0);
    // Flat-shaded pictures pack as small unfiltered at stb's lowest level, in half the time of its
    // defaults (every filter tried per row, longer match search).
    stbi_write_png_compression_level = 5;
    stbi_write_force_png_filter = 0;
    int ok = stbi_write_png(file.c_str(), w, h, 4, rgba, w * 4);
    stbi_flip_vertically_on_write(0);
    if (!ok) Log::Error(Str("Cannot write the picture \"", file, "\""));
    return ok != 0;
}

} // namespace stampede::engine
