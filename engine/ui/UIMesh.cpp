/*
 * Collects vertices and indices for drawing, with each batch covering a contiguous range of
 * indices. UseTexture chooses the run that later triangles extend, so it must come before them;
 * vertices belong to no run.
 */
#include "engine/ui/UIMesh.h"

#include <cmath>

namespace stampede::engine {
namespace {
uint8_t Byte(float v) {
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return uint8_t(std::lround(v * 255.0f));
}
} // namespace

void UIMesh::UseTexture(const Texture* t) {
    if (!batches.empty() && batches.back().texture == t) return;
    // A run that has no triangles yet is given the new texture, which avoids leaving an empty
    // batch behind.
    if (!batches.empty() && batches.back().indexCount == 0) {
        batches.back().texture = t;
        return;
    }
    batches.push_back({t, uint32_t(indices.size()), 0});
}

uint32_t UIMesh::AddVertex(Vector2 p, Vector2 uv, const Color& c) {
    vertices.push_back({p, uv, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)});
    return uint32_t(vertices.size() - 1);
}

void UIMesh::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    // Triangles added before any UseTexture go into a run with a null texture.
    if (batches.empty()) batches.push_back({nullptr, uint32_t(indices.size()), 0});
    indices.insert(indices.end(), {a, b, c});
    batches.back().indexCount += 3;
}

void UIMesh::AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    AddTriangle(a, b, c);
    AddTriangle(a, c, d);
}

float UIMesh::Area() const {
    float sum = 0.0f;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const Vector2 a = vertices[indices[i]].position, b = vertices[indices[i + 1]].position,
                      c = vertices[indices[i + 2]].position;
        // Half the cross product of two edges, made positive so winding does not matter: (0,0),
        // (4,0), (4,3) gives 6. Overlapping triangles are counted separately.
        sum += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return sum;
}

} // namespace stampede::engine
