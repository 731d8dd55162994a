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
}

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
        if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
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
    int ok = stbi_write_png(file.c_str(), w, h, 4, rgba, w * 4);
    stbi_flip_vertically_on_write(0);
    if (!ok) Log::Error(Str("Cannot write the picture \"", file, "\""));
    return ok != 0;
}

} // namespace stampede::engine
