#pragma once
// Draws one mesh at its object's transform, sub-mesh i with material slot i.
#include "engine/render/Renderer.h"

namespace stampede::engine {

class MeshRenderer : public Renderer {
public:
    std::shared_ptr<Mesh> mesh; // "asset:primitives/Box", "asset:meshes/Name" or an inline mesh object

    Bounds bounds() const override;
    void CollectDraws(std::vector<DrawItem>& out) const override;

    template <class V> void Reflect(V& v) {
        v("mesh", mesh);
        ReflectRenderer(v);
    }
};

} // namespace stampede::engine
