/*
 * Supplies a mesh's world-space box and a draw item for each sub-mesh that has a material.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/core/GameObject.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(MeshRenderer);

Bounds MeshRenderer::bounds() const {
    // Without a mesh the box shrinks to a point at the object's position.
    if (!mesh) return Bounds(transform()->position(), Vector3(0.0f));
    return mesh->bounds().Transformed(transform()->localToWorldMatrix());
}

void MeshRenderer::CollectDraws(std::vector<DrawItem>& out) const {
    if (!mesh || mesh->indices.empty()) return;
    const glm::mat4& model = transform()->localToWorldMatrix();
    const glm::vec4 w = GpuWeights();
    // Three sub-meshes with two slots give at most two draws.
    const int n = std::min(mesh->subMeshCount(), int(sharedMaterials.size()));
    for (int i = 0; i < n; ++i) {
        const Material* m = sharedMaterials[size_t(i)].get();
        if (!m) continue;
        out.push_back({mesh.get(), i, m, model, w, gameObject()->layer});
    }
}

} // namespace stampede::engine
