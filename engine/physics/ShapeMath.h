#pragma once
// Exact tests on the three collider shapes (box, sphere, capsule along local y), in world space.
// Queries use these instead of Bullet's margin-rounded convex tests: exact normals and no allocation.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/Collider.h"
#include "engine/math/Bounds.h" // the engine's axis-aligned box

namespace stampede::engine {

struct Pose {
    glm::vec3 p{0.0f};
    glm::quat q{1, 0, 0, 0};
};

namespace ShapeMath {

// Ray with a unit direction. False when it misses within maxT or starts inside the shape.
bool Ray(const ColliderDims& d, const Pose& pose, const glm::vec3& origin, const glm::vec3& dir, float maxT,
         float& t, glm::vec3& normal);
bool SphereOverlaps(const ColliderDims& d, const Pose& pose, const glm::vec3& c, float r);
bool BoxOverlaps(const ColliderDims& d, const Pose& pose, const glm::vec3& c, const glm::vec3& he,
                 const glm::quat& q);
glm::vec3 ClosestPoint(const ColliderDims& d, const Pose& pose, const glm::vec3& p);
Bounds ShapeBounds(const ColliderDims& d, const Pose& pose);

// Closest point of segment [a, b] to p.
glm::vec3 ClosestOnSegment(const glm::vec3& a, const glm::vec3& b, const glm::vec3& p);

} // namespace ShapeMath
} // namespace stampede::engine
