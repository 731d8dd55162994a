#pragma once
// Small helpers shared by the physics world's sources (stepping and sync, contacts, queries).
#include <cmath>
#include <cstring>

#include "engine/core/Transform.h"
#include "engine/physics/LaneMath.h"
#include "engine/physics/PhysicsWorldImpl.h"

namespace stampede::engine::worldinternal {

// Solid shapes closer than this count as touching, so a resting body does not flicker in and out.
inline constexpr float kContactOffset = 0.01f;
inline constexpr int kMaxContactsPerPair = 16;

inline bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool Finite(const btTransform& t) {
    const btVector3& o = t.getOrigin();
    const btQuaternion q = t.getRotation();
    return std::isfinite(o.x()) && std::isfinite(o.y()) && std::isfinite(o.z()) && std::isfinite(q.w()) &&
           std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z());
}

// Same bits, padding included: equal inputs give Bullet's sums the same results (a false "differs" only
// costs the work again).
inline bool SameBits(const btTransform& a, const btTransform& b) {
    return std::memcmp(&a, &b, sizeof(btTransform)) == 0;
}

inline bool SameBits(const btMatrix3x3& a, const btMatrix3x3& b) {
    return std::memcmp(&a, &b, sizeof(btMatrix3x3)) == 0;
}

inline int LayerBit(int layer) {
    return (layer >= 0 && layer < 32) ? int(1u << unsigned(layer)) : 0;
}

inline btTransform TransformPose(const Transform* t) {
    return ToBt(t->position(), t->rotation());
}

inline int Depth(const Transform* t) {
    int d = 0;
    for (const Transform* p = t->parent(); p; p = p->parent())
        ++d;
    return d;
}

inline bool IsTriggerEvent(int type) {
    return type <= 2;
}

} // namespace stampede::engine::worldinternal
