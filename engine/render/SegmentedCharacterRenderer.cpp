/*
 * Draws a character made of separate meshes, each placed by a bone and its own local offset. The
 * bounds and the draw items take their matrices from the same function, so both place a segment
 * alike.
 */
#include "engine/render/SegmentedCharacterRenderer.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(SegmentedCharacterRenderer);

namespace {
// A point is scaled, then rotated, then moved, and last carried by the bone's matrix. Without a
// bone the segment follows the fallback transform.
glm::mat4 SegmentMatrix(const BodySegment& s, const Transform* fallback) {
    const Transform* t = s.bone.get();
    if (!t) t = fallback;
    glm::mat4 m = t->localToWorldMatrix();
    if (s.position != Vector3(0.0f)) m = glm::translate(m, s.position);
    if (s.rotation != Quaternion(1.0f, 0.0f, 0.0f, 0.0f)) m = m * glm::mat4_cast(s.rotation);
    if (s.scale != Vector3(1.0f)) m = glm::scale(m, s.scale);
    return m;
}
} // namespace

Bounds SegmentedCharacterRenderer::bounds() const {
    Bounds b(transform()->position(), Vector3(0.0f));
    bool first = true;
    for (const auto& s : segments) {
        if (!s.mesh) continue;
        Bounds sb = s.mesh->bounds().Transformed(SegmentMatrix(s, transform()));
        // The first mesh replaces the starting box, so the object's position does not stretch the
        // result; it remains, with zero size, only when no segment has a mesh.
        if (first) b = sb;
        else b.Encapsulate(sb);
        first = false;
    }
    return b;
}

void SegmentedCharacterRenderer::CollectDraws(std::vector<DrawItem>& out) const {
    const glm::vec4 w = GpuWeights();
    const int layer = gameObject()->layer;
    for (const auto& s : segments) {
        if (!s.mesh || s.mesh->indices.empty()) continue;
        if (s.materialIndex < 0 || size_t(s.materialIndex) >= sharedMaterials.size()) continue;
        const Material* m = sharedMaterials[size_t(s.materialIndex)].get();
        if (!m) continue;
        // A bone on an inactive object (a hidden accessory) hides its segment.
        if (const Transform* t = s.bone.get(); t && !t->gameObject()->activeInHierarchy()) continue;
        out.push_back({s.mesh.get(), 0, m, SegmentMatrix(s, transform()),
                       s.mesh->blendShapeCount() > 0 ? w : glm::vec4(0.0f), layer});
    }
}

} // namespace stampede::engine
