#pragma once
// A soft dark disc on the ground under a character: the cheap shadow of a crowd. All blobs are drawn in
// one instanced call. The engine does not know where the ground is; the game may set `groundProbe`
// (a ray cast downwards) so blobs sit on slopes and shrink while their owner is in the air; without it a
// blob lies flat at its object's feet.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/MathTypes.h"

namespace stampede::engine {

class BlobShadow : public Component {
public:
    float radius = 0.5f;
    float opacity = 0.35f;
    Vector3 offset{0.0f, 0.02f, 0.0f}; // from the object's position, in world units
    float maxHeight = 4.0f;            // with a probe: fades out this far above the ground

    // from: a point above the feet; returns true with the hit point and surface normal within maxDistance.
    using GroundProbe = std::function<bool(const Vector3& from, float maxDistance, Vector3& point, Vector3& normal)>;
    static inline GroundProbe groundProbe;

    // Where and how strongly to draw: false when it should not be drawn this frame.
    bool Placement(Vector3& point, Vector3& normal, float& strength) const;

    static const std::vector<BlobShadow*>& Live();
    void OnEnable() override;
    void OnDisable() override;

    template <class V> void Reflect(V& v) {
        v("radius", radius);
        v("opacity", opacity);
        v("offset", offset);
        v("maxHeight", maxHeight);
    }
};

} // namespace stampede::engine
