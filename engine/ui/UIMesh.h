#pragma once
// The triangles of one canvas for one frame, in screen pixels, split into runs that share a texture.
#include <cstdint>
#include <vector>

#include "engine/math/Color.h"

namespace stampede::engine {

class Texture;

struct UIVertex {
    Vector2 position{0.0f}; // pixels, origin bottom left
    Vector2 uv{0.0f};
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct UIBatch {
    const Texture* texture = nullptr;
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
};

class UIMesh {
public:
    std::vector<UIVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UIBatch> batches;

    void Clear() {
        vertices.clear();
        indices.clear();
        batches.clear();
    }
    // Starts a new run when the texture differs from the current one.
    void UseTexture(const Texture* t);
    uint32_t AddVertex(Vector2 position, Vector2 uv, const Color& c);
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    // Corners in order around the quad.
    void AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    // Sum of the triangles' areas in pixels (tests and coverage checks).
    float Area() const;
};

} // namespace stampede::engine
