#pragma once
// A half-line from an origin along a unit direction (screen rays, ray casts).
#include "engine/math/MathTypes.h"

namespace stampede::engine {

struct Ray {
    Vector3 origin{0.0f};
    Vector3 direction{0.0f, 0.0f, 1.0f};
    Ray() = default;
    Ray(const Vector3& o, const Vector3& d) : origin(o), direction(Normalized(d)) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

} // namespace stampede::engine
