/*
 * Holds the radius of a sphere collider and exposes it to code, to reflection and to the base
 * class's size hooks.
 */
#pragma once
// A sphere collider.
#include "engine/physics/Collider.h"

namespace stampede::engine {

class SphereCollider final : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r); // refuses zero, negative or non-finite radii

    ColliderShape shapeType() const override { return ColliderShape::Sphere; }

    template <class V> void Reflect(V& v) {
        v("isTrigger", isTrigger_);
        v("center", center_);
        // Visitors get radius_ itself, not SetRadius, so a value written here skips that check and
        // relies on FixAuthoredSize.
        v("radius", radius_);
    }

protected:
    ColliderDims LocalDims() const override;
    bool FixAuthoredSize() override;

private:
    float radius_ = 0.5f;
};

} // namespace stampede::engine
