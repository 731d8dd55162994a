/*
 * Holds a box's edge lengths, checks them when set from code or authored, and hands them on as
 * half extents.
 */
#include "engine/physics/BoxCollider.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

void BoxCollider::SetSize(const glm::vec3& s) {
    // A refused size leaves the old one in place and skips ShapeChanged.
    if (RefuseVector("SetSize", s, true)) return;
    size_ = s;
    ShapeChanged();
}

ColliderDims BoxCollider::LocalDims() const {
    ColliderDims d;
    d.shape = ColliderShape::Box;
    d.halfExtents = size_ * 0.5f;
    return d;
}

bool BoxCollider::FixAuthoredSize() {
    // Infinity would pass the > 0 tests, hence isfinite. One bad axis replaces all three.
    const bool ok = std::isfinite(size_.x) && std::isfinite(size_.y) && std::isfinite(size_.z) &&
                    size_.x > 0 && size_.y > 0 && size_.z > 0;
    if (ok) return false;
    Log::Warning(Str("BoxCollider on \"", gameObject()->name, "\": size (", size_.x, ", ", size_.y, ", ",
                     size_.z, ") is not positive; using (1, 1, 1)"));
    size_ = glm::vec3(1.0f);
    return true;
}

STAMPEDE_REGISTER_COMPONENT(BoxCollider);

} // namespace stampede::engine
