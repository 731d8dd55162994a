#pragma once
// Base of everything that draws meshes: the shared material array (one slot per sub-mesh or segment),
// blend-shape weights by index (0..100), and the live list the render system walks.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Bounds.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace stampede::engine {

// One mesh draw: the render system groups these by mesh and material and draws each group instanced.
struct DrawItem {
    const Mesh* mesh = nullptr;
    int submesh = 0;
    const Material* material = nullptr;
    glm::mat4 model{1.0f};
    glm::vec4 weights{0.0f}; // first four blend-shape weights, 0..1
    int layer = 0;
};

class Renderer : public Component {
public:
    // Shared: assigning a slot changes which asset is drawn; changing the asset changes everyone using it.
    std::vector<std::shared_ptr<Material>> sharedMaterials;
    std::vector<float> blendShapeWeights;

    std::shared_ptr<Material> sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0]; }
    void SetSharedMaterial(std::shared_ptr<Material> m) { SetSharedMaterial(0, std::move(m)); }
    // Grows the array when the slot is past its end.
    void SetSharedMaterial(int slot, std::shared_ptr<Material> m);
    // This renderer's own copy of a slot, made on first use (recolouring it affects nobody else).
    Material* material(int slot = 0);

    void SetBlendShapeWeight(int index, float weight);
    float GetBlendShapeWeight(int index) const;

    // World-space box around what this renderer draws.
    virtual Bounds bounds() const = 0;
    virtual void CollectDraws(std::vector<DrawItem>& out) const = 0;

    void OnEnable() override;
    void OnDisable() override;
    static const std::vector<Renderer*>& Live();

protected:
    template <class V> void ReflectRenderer(V& v) {
        v("sharedMaterials", sharedMaterials);
        v("blendShapeWeights", blendShapeWeights);
    }
    glm::vec4 GpuWeights() const;

private:
    int liveIndex_ = -1;
    std::vector<bool> ownCopy_;
};

} // namespace stampede::engine
