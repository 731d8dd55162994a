/*
 * Gives the collider base a sphere to work with: the radius is checked whether it arrives from
 * code or from authored data, and LocalDims hands it on.
 */
#include "engine/physics/SphereCollider.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

void SphereCollider::SetRadius(float r) {
    if (RefuseFloat("SetRadius", r, false)) return;
    radius_ = r;
    // Must follow the assignment, so that dimensions read through LocalDims are already the new
    // ones.
    ShapeChanged();
}

ColliderDims SphereCollider::LocalDims() const {
    ColliderDims d;
    d.shape = ColliderShape::Sphere;
    d.radius = radius_;
    return d;
}

bool SphereCollider::FixAuthoredSize() {
    // The isfinite test is needed for infinity, which would pass the comparison; NaN fails both.
    if (std::isfinite(radius_) && radius_ > 0) return false;
    Log::Warning(Str("SphereCollider on \"", gameObject()->name, "\": radius ", radius_,
                     " is not positive; using 0.5"));
    radius_ = 0.5f;
    return true;
}

STAMPEDE_REGISTER_COMPONENT(SphereCollider);

} // namespace stampede::engine
