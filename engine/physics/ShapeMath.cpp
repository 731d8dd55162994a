/*
 * Answers ray, overlap, closest-point and bounds queries for a sphere, box or capsule placed by a
 * pose. Each public function branches on the shape. Ray, box and segment-against-box work is moved
 * into a box's or capsule's own frame, where the shape is centred and axis-aligned, and directions
 * or points are rotated back afterwards. Capsules reduce to a segment plus a radius, so they share
 * ClosestOnSegment. No state is kept between calls, and the pose rotations must be unit
 * quaternions for distances to survive the change of frame.
 */
#include "engine/physics/ShapeMath.h"

#include <algorithm>
#include <cmath>

namespace stampede::engine::ShapeMath {
namespace {

// Ray against a sphere from outside; false when the origin is inside.
bool RaySphere(const glm::vec3& c, float r, const glm::vec3& o, const glm::vec3& d, float maxT, float& t,
               glm::vec3& n) {
    const glm::vec3 oc = o - c;
    const float b = glm::dot(oc, d);
    const float cc = glm::dot(oc, oc) - r * r;
    if (cc < 0.0f) return false; // inside
    if (b > 0.0f) return false;  // outside and pointing away
    const float disc = b * b - cc;
    if (disc < 0.0f) return false;
    // With a unit direction the quadratic reduces to this near root. A ray from (0,0,-3) along +z
    // at a unit sphere on the origin has b = -3, cc = 8, disc = 1, so it hits at 2 with normal
    // (0,0,-1).
    const float hit = -b - std::sqrt(disc);
    if (hit > maxT) return false;
    // The tests above make the root non-negative in exact arithmetic; the clamp removes a tiny
    // negative left by rounding.
    t = std::max(hit, 0.0f);
    n = (o + d * t - c) / r;
    return true;
}

// Ray against a box centred at the origin (local space).
bool RayBoxLocal(const glm::vec3& he, const glm::vec3& o, const glm::vec3& d, float maxT, float& t,
                 glm::vec3& n) {
    // Slab method: the ray is inside the box between its latest entry and earliest exit over the
    // three axes. The axis of the latest entry supplies the normal.
    float tEnter = -INFINITY, tExit = INFINITY;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces never crosses them, so it either misses outright or
        // the axis sets no limit. Dividing here would give infinities or NaN.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < -he[i] || o[i] > he[i]) return false;
            continue;
        }
        float t1 = (-he[i] - o[i]) / d[i];
        float t2 = (he[i] - o[i]) / d[i];
        float s = -1.0f; // entering through the negative face
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1.0f;
        }
        if (t1 > tEnter) {
            tEnter = t1;
            axis = i;
            sign = s;
        }
        tExit = std::min(tExit, t2);
        if (tEnter > tExit) return false;
    }
    if (axis < 0 || tEnter < 0.0f || tEnter > maxT) return false; // inside, behind, or too far
    t = tEnter;
    n = glm::vec3(0.0f);
    n[axis] = sign;
    return true;
}

// Takes the nearest hit among the cylinder side and the two end spheres. t and n are written only
// for a hit.
bool RayCapsuleLocal(float r, float h, const glm::vec3& o, const glm::vec3& d, float maxT, float& t,
                     glm::vec3& n) {
    const glm::vec3 a(0, -h, 0), b(0, h, 0);
    if (glm::length(o - ClosestOnSegment(a, b, o)) < r) return false; // inside
    bool found = false;
    // best doubles as the range limit, so later candidates are cut off at the closest hit so far.
    float best = maxT;
    // Side of the infinite cylinder, kept where it lies between the caps.
    const float qa = d.x * d.x + d.z * d.z;
    if (qa > 1e-12f) {
        const float qb = o.x * d.x + o.z * d.z;
        const float qc = o.x * o.x + o.z * o.z - r * r;
        const float disc = qb * qb - qa * qc;
        if (disc >= 0.0f) {
            // Only the near root matters: an origin outside the capsule but within the infinite
            // cylinder lies beyond an end, and can enter only through a cap.
            const float hit = (-qb - std::sqrt(disc)) / qa;
            if (hit >= 0.0f && hit <= best) {
                const float y = o.y + d.y * hit;
                if (y >= -h && y <= h) {
                    best = hit;
                    n = glm::vec3(o.x + d.x * hit, 0, o.z + d.z * hit) / r;
                    found = true;
                }
            }
        }
    }
    float ts;
    glm::vec3 ns;
    for (const glm::vec3& c : {a, b}) {
        // Without the !found part, a cap hit at exactly maxT would be rejected, as best still
        // holds maxT then.
        if (RaySphere(c, r, o, d, best, ts, ns) && (!found || ts < best)) {
            best = ts;
            n = ns;
            found = true;
        }
    }
    if (found) t = best;
    return found;
}

glm::vec3 ClosestOnBoxLocal(const glm::vec3& he, const glm::vec3& p) {
    return glm::clamp(p, -he, he);
}

float SegmentBoxDistanceLocal(const glm::vec3& a, const glm::vec3& b, const glm::vec3& he) {
    // The distance from a point moving along the segment to a convex box is convex in the
    // parameter: golden-section search finds its minimum.
    auto f = [&](float s) {
        const glm::vec3 p = a + (b - a) * s;
        return glm::length(p - ClosestOnBoxLocal(he, p));
    };
    float lo = 0.0f, hi = 1.0f;
    const float g = 0.6180339887f;
    // The ratio g satisfies g * g = 1 - g, so one inner point is reused each round and only one
    // new evaluation is needed. From [0, 1] the points are 0.382 and 0.618; if the first is lower,
    // hi becomes 0.618, 0.382 becomes x2 and the new x1 is 0.236.
    float x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    float f1 = f(x1), f2 = f(x2);
    // Forty rounds shrink the interval to about 4e-9 of the segment.
    for (int i = 0; i < 40; ++i) {
        if (f1 < f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - g * (hi - lo);
            f1 = f(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + g * (hi - lo);
            f2 = f(x2);
        }
    }
    // The search samples only interior points, so the ends are evaluated separately for a minimum
    // that lies exactly on one.
    return std::min({f1, f2, f(0.0f), f(1.0f)});
}

// Separating-axis test of two oriented boxes.
bool BoxBox(const glm::vec3& ca, const glm::mat3& ra, const glm::vec3& ea, const glm::vec3& cb,
            const glm::mat3& rb, const glm::vec3& eb) {
    glm::mat3 r, absR;
    const glm::vec3 tw = cb - ca;
    // The centre offset is expressed in the first box's axes, and r[i][j] below is the dot product
    // of its axis i with the other box's axis j.
    const glm::vec3 t(glm::dot(tw, ra[0]), glm::dot(tw, ra[1]), glm::dot(tw, ra[2]));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = glm::dot(ra[i], rb[j]);
            // When two edges are nearly parallel their cross product is almost zero and both sides
            // of the edge test are rounding noise. The small addition keeps that noise from being
            // taken for a separation.
            absR[i][j] = std::fabs(r[i][j]) + 1e-6f;
        }
    for (int i = 0; i < 3; ++i) {
        const float rA = ea[i];
        const float rB = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
        if (std::fabs(t[i]) > rA + rB) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float rA = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
        const float rB = eb[j];
        const float tj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(tj) > rA + rB) return false;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The axis here is the cross product of edge i of the first box and edge j of the
            // second. It is not normalised, which is harmless because the offset and both radii
            // scale alike.
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float rA = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
            const float rB = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
            const float d = std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]);
            if (d > rA + rB) return false;
        }
    return true;
}

} // namespace

glm::vec3 ClosestOnSegment(const glm::vec3& a, const glm::vec3& b, const glm::vec3& p) {
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    // A segment of zero length has no direction to project on, and the division below would be by
    // zero.
    if (len2 <= 0.0f) return a;
    const float s = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
    return a + ab * s;
}

bool Ray(const ColliderDims& d, const Pose& pose, const glm::vec3& origin, const glm::vec3& dir, float maxT,
         float& t, glm::vec3& normal) {
    if (d.shape == ColliderShape::Sphere) return RaySphere(pose.p, d.radius, origin, dir, maxT, t, normal);
    const glm::quat inv = glm::inverse(pose.q);
    // Rotation and translation keep lengths, so the t found in the local frame is also the world
    // distance; only the normal has to be rotated back.
    const glm::vec3 o = inv * (origin - pose.p);
    const glm::vec3 dl = inv * dir;
    glm::vec3 n;
    const bool hit = d.shape == ColliderShape::Box
                         ? RayBoxLocal(d.halfExtents, o, dl, maxT, t, n)
                         : RayCapsuleLocal(d.radius, d.halfSegment, o, dl, maxT, t, n);
    if (hit) normal = glm::normalize(pose.q * n);
    return hit;
}

bool SphereOverlaps(const ColliderDims& d, const Pose& pose, const glm::vec3& c, float r) {
    switch (d.shape) {
    case ColliderShape::Sphere: {
        const float rr = r + d.radius;
        const glm::vec3 v = c - pose.p;
        // Comparing squares avoids a root, and <= makes shapes that just touch count as
        // overlapping.
        return glm::dot(v, v) <= rr * rr;
    }
    case ColliderShape::Capsule: {
        const glm::vec3 axis = pose.q * glm::vec3(0, d.halfSegment, 0);
        const glm::vec3 v = c - ClosestOnSegment(pose.p - axis, pose.p + axis, c);
        const float rr = r + d.radius;
        return glm::dot(v, v) <= rr * rr;
    }
    case ColliderShape::Box: {
        // In the box frame the closest point is a clamp. A centre inside the box clamps to itself,
        // giving distance zero and an overlap.
        const glm::vec3 l = glm::inverse(pose.q) * (c - pose.p);
        const glm::vec3 v = l - ClosestOnBoxLocal(d.halfExtents, l);
        return glm::dot(v, v) <= r * r;
    }
    }
    return false;
}

bool BoxOverlaps(const ColliderDims& d, const Pose& pose, const glm::vec3& c, const glm::vec3& he,
                 const glm::quat& q) {
    const Pose box{c, q};
    switch (d.shape) {
    case ColliderShape::Sphere: {
        // The roles are swapped: the query box becomes the collider and the sphere collider
        // becomes the query sphere, which is why the box gets a pose above.
        ColliderDims b;
        b.shape = ColliderShape::Box;
        b.halfExtents = he;
        return SphereOverlaps(b, box, pose.p, d.radius);
    }
    case ColliderShape::Capsule: {
        const glm::quat inv = glm::inverse(q);
        const glm::vec3 axis = pose.q * glm::vec3(0, d.halfSegment, 0);
        // The capsule's core segment is taken into the query box's frame; the shapes overlap when
        // it comes within the radius of the box.
        const glm::vec3 a = inv * (pose.p - axis - c), b = inv * (pose.p + axis - c);
        return SegmentBoxDistanceLocal(a, b, he) <= d.radius;
    }
    case ColliderShape::Box:
        return BoxBox(pose.p, glm::mat3_cast(pose.q), d.halfExtents, c, glm::mat3_cast(q), he);
    }
    return false;
}

glm::vec3 ClosestPoint(const ColliderDims& d, const Pose& pose, const glm::vec3& p) {
    switch (d.shape) {
    case ColliderShape::Sphere: {
        const glm::vec3 v = p - pose.p;
        const float len = glm::length(v);
        // A point inside the sphere is its own closest point. Outside, the offset is scaled to the
        // radius: radius 2 and an offset of (6,0,0) give (2,0,0). The early return also keeps a
        // zero len out of the division.
        return len <= d.radius ? p : pose.p + v * (d.radius / len);
    }
    case ColliderShape::Capsule: {
        const glm::vec3 axis = pose.q * glm::vec3(0, d.halfSegment, 0);
        const glm::vec3 s = ClosestOnSegment(pose.p - axis, pose.p + axis, p);
        const glm::vec3 v = p - s;
        const float len = glm::length(v);
        return len <= d.radius ? p : s + v * (d.radius / len);
    }
    case ColliderShape::Box: {
        const glm::vec3 l = glm::inverse(pose.q) * (p - pose.p);
        return pose.p + pose.q * ClosestOnBoxLocal(d.halfExtents, l);
    }
    }
    return p;
}

Bounds ShapeBounds(const ColliderDims& d, const Pose& pose) {
    Bounds b;
    b.center = pose.p;
    switch (d.shape) {
    case ColliderShape::Sphere:
        b.extents = glm::vec3(d.radius);
        break;
    case ColliderShape::Capsule: {
        // The two segment ends are mirror images about the centre, so the absolute value of one
        // gives the reach of both; the radius then adds equally on each world axis.
        const glm::vec3 axis = glm::abs(pose.q * glm::vec3(0, d.halfSegment, 0));
        b.extents = axis + glm::vec3(d.radius);
        break;
    }
    case ColliderShape::Box: {
        const glm::mat3 m = glm::mat3_cast(pose.q);
        // Column k of m is the box's local axis k in world space, so each world extent sums the
        // absolute contributions of the three half extents. Half extents (2,1,1) turned 90 degrees
        // about z give (1,2,1).
        for (int i = 0; i < 3; ++i)
            b.extents[i] = std::fabs(m[0][i]) * d.halfExtents.x + std::fabs(m[1][i]) * d.halfExtents.y +
                           std::fabs(m[2][i]) * d.halfExtents.z;
        break;
    }
    }
    return b;
}

} // namespace stampede::engine::ShapeMath
