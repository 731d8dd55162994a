#pragma once
// A capsule along the local y axis: height is the full length including both caps (a height below
// twice the radius makes a sphere). Radius, height and centre may change every step; the world
// resizes the shape in place.
#include "engine/physics/Collider.h"

namespace stampede::engine {

class CapsuleCollider final : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r); // refuses zero, negative or non-finite radii
    float height() const { return height_; }
    void SetHeight(float h);            // refuses negative or non-finite heights
    int direction() const { return 1; } // the y axis

    ColliderShape shapeType() const override { return ColliderShape::Capsule; }

    template <class V> void Reflect(V& v) {
        v("isTrigger", isTrigger_);
        v("center", center_);
        v("radius", radius_);
        v("height", height_);
    }

protected:
    ColliderDims LocalDims() const override;
    bool FixAuthoredSize() override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
};

} // namespace stampede::engine
