/*
 * Keeps a box as centre and half size, and grows it by way of its corners. min() and max() are
 * derived on each call; both Encapsulate forms merge corners and hand them to FromMinMax.
 */
#pragma once
// Axis-aligned box by centre and half extents.
#include <algorithm>

#include "engine/math/MathTypes.h"

namespace stampede::engine {

struct Bounds {
    Vector3 center{0.0f};
    Vector3 extents{0.0f};
    Bounds() = default;
    Bounds(const Vector3& c, const Vector3& size) : center(c), extents(size * 0.5f) {}
    static Bounds FromMinMax(const Vector3& mn, const Vector3& mx) { return Bounds((mn + mx) * 0.5f, mx - mn); }

    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    bool Contains(const Vector3& p) const {
        Vector3 d = glm::abs(p - center);
        return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
    }
    // A default box is a point at the origin, so growing one keeps the origin inside.
    void Encapsulate(const Vector3& p) { *this = FromMinMax(glm::min(min(), p), glm::max(max(), p)); }
    void Encapsulate(const Bounds& b) { *this = FromMinMax(glm::min(min(), b.min()), glm::max(max(), b.max())); }
    // The box around this box after a transform (eight corners).
    Bounds Transformed(const glm::mat4& m) const {
        Vector3 c = Vector3(m * glm::vec4(center, 1.0f));
        Vector3 e(0.0f);
        // m[k][i] is column k, row i. Absolute values add up the farthest reach along each axis: a
        // quarter turn about z takes extents (2, 1, 1) to (1, 2, 1).
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) e[i] += std::abs(m[k][i]) * extents[k];
        Bounds b;
        b.center = c;
        b.extents = e;
        return b;
    }
};

} // namespace stampede::engine
