#pragma once
// A character drawn as rigid pieces, one mesh per bone transform: scaling or mirroring a bone is a plain
// transform change, and the whole crowd instances well because every character shares the same meshes.
// Material slot 0 is the one that shows crowd membership; each segment names the slot it is drawn with.
// Blend-shape weights apply to every segment mesh that has blend shapes (the torso).
#include "engine/render/Renderer.h"

namespace stampede::engine {

struct BodySegment {
    Ref<Transform> bone;          // "#Hips/Spine" inside the character's template
    std::shared_ptr<Mesh> mesh;
    int materialIndex = 0;
    // Placement of the mesh relative to its bone.
    Vector3 position{0.0f};
    Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 scale{1.0f};

    template <class V> void Reflect(V& v) {
        v("bone", bone);
        v("mesh", mesh);
        v("materialIndex", materialIndex);
        v("position", position);
        v("rotation", rotation);
        v("scale", scale);
    }
};

class SegmentedCharacterRenderer : public Renderer {
public:
    std::vector<BodySegment> segments;

    Bounds bounds() const override;
    void CollectDraws(std::vector<DrawItem>& out) const override;

    template <class V> void Reflect(V& v) {
        v("segments", segments);
        ReflectRenderer(v);
    }
};

} // namespace stampede::engine
