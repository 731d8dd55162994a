#pragma once
// Which GL context GPU objects belong to. Meshes and textures are shared assets that may outlive the
// context (the asset cache is static); they only free GL names made in the context that is still alive.
#include <cstdint>

namespace stampede::engine {

class GpuContext {
public:
    static bool alive() { return alive_; }
    static uint32_t epoch() { return epoch_; }
    static bool gles() { return gles_; }
    static void Created(bool gles) {
        ++epoch_;
        alive_ = true;
        gles_ = gles;
    }
    static void Destroyed() {
        ++epoch_;
        alive_ = false;
    }
    // True when a name made at `madeIn` can still be used or deleted.
    static bool Owns(uint32_t madeIn) { return alive_ && madeIn == epoch_; }

private:
    static inline bool alive_ = false;
    static inline bool gles_ = false;
    static inline uint32_t epoch_ = 0;
};

} // namespace stampede::engine
