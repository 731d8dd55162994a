/*
 * Holds a capsule's radius and full height, checks both when set or authored, and derives the
 * inner segment from them.
 */
#include "engine/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

void CapsuleCollider::SetRadius(float r) {
    if (RefuseFloat("SetRadius", r, false)) return;
    radius_ = r;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float h) {
    if (RefuseFloat("SetHeight", h, true)) return;
    height_ = h;
    ShapeChanged();
}

ColliderDims CapsuleCollider::LocalDims() const {
    ColliderDims d;
    d.shape = ColliderShape::Capsule;
    d.radius = radius_;
    d.height = height_;
    // The height includes both round caps. Height 2 and radius 0.5 give 0.5; height 0.5 with the
    // same radius would give -0.25, so it is clamped to 0 and the capsule becomes a sphere.
    d.halfSegment = std::max(0.0f, height_ * 0.5f - radius_);
    return d;
}

bool CapsuleCollider::FixAuthoredSize() {
    bool fixed = false;
    if (!std::isfinite(radius_) || radius_ <= 0) {
        Log::Warning(Str("CapsuleCollider on \"", gameObject()->name, "\": radius ", radius_,
                         " is not positive; using 0.5"));
        radius_ = 0.5f;
        fixed = true;
    }
    // Zero passes, since LocalDims clamps the segment. Radius and height are repaired separately,
    // so a good one survives a bad other.
    if (!std::isfinite(height_) || height_ < 0) {
        Log::Warning(Str("CapsuleCollider on \"", gameObject()->name, "\": height ", height_,
                         " is negative; using 2"));
        height_ = 2.0f;
        fixed = true;
    }
    return fixed;
}

STAMPEDE_REGISTER_COMPONENT(CapsuleCollider);

} // namespace stampede::engine
