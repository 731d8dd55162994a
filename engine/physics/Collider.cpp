/*
 * Shared behaviour of the collider shapes. Setters refuse bad values, store good ones and then
 * mark the collider in the physics world if there is one. Enabling repairs authored values before
 * registering, while disabling, destroying and the destructor take the collider out again. The
 * geometric queries need no world: they derive scaled sizes and a pose from the current Transform
 * and hand both to ShapeMath.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorldImpl.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/ShapeMath.h"

namespace stampede::engine {
namespace {

// Null while no physics world exists, so callers test the result and a collider can still be
// edited without one.
PhysicsWorld::Impl* World() {
    PhysicsWorld* w = PhysicsWorld::Get();
    return w ? &w->impl() : nullptr;
}

// Sizes below this never reach the world (a zero scale would make a degenerate shape).
constexpr float kMinSize = 1e-4f;

} // namespace

const char* Collider::KindName() const {
    switch (shapeType()) {
    case ColliderShape::Box:
        return "BoxCollider";
    case ColliderShape::Sphere:
        return "SphereCollider";
    case ColliderShape::Capsule:
        return "CapsuleCollider";
    }
    return "Collider";
}

void Collider::SetIsTrigger(bool on) {
    if (isTrigger_ == on) return;
    isTrigger_ = on;
    if (auto* w = World()) w->MarkResolve(this);
}

void Collider::SetCenter(const glm::vec3& c) {
    if (RefuseVector("SetCenter", c, false)) return;
    center_ = c;
    ShapeChanged();
}

void Collider::ShapeChanged() {
    if (auto* w = World()) w->MarkDims(this);
}

// True means the value was refused and logged, so a setter must return before storing it.
bool Collider::RefuseVector(const char* what, const glm::vec3& v, bool mustBePositive) const {
    const bool finite = std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    if (finite && (!mustBePositive || (v.x > 0 && v.y > 0 && v.z > 0))) return false;
    Log::Warning(Str(KindName(), ".", what, " on \"", gameObject() ? gameObject()->name : "", "\": (", v.x,
                     ", ", v.y, ", ", v.z, ") refused (",
                     mustBePositive ? "must be positive and finite" : "must be finite", ")"));
    return true;
}

bool Collider::RefuseFloat(const char* what, float v, bool allowZero) const {
    if (std::isfinite(v) && (v > 0 || (allowZero && v == 0))) return false;
    Log::Warning(Str(KindName(), ".", what, " on \"", gameObject() ? gameObject()->name : "", "\": ", v,
                     " refused (must be ", allowZero ? "zero or more" : "positive", " and finite)"));
    return true;
}

Rigidbody* Collider::attachedRigidbody() const {
    // The walk starts at this object itself; a disabled body is passed over and the search goes on
    // upwards.
    for (const Transform* t = transform(); t; t = t->parent())
        if (auto* rb = t->gameObject()->GetComponent<Rigidbody>(); rb && rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

ColliderDims Collider::WorldDims() const {
    ColliderDims d = LocalDims();
    // The absolute value keeps sizes positive under a mirroring (negative) scale.
    const glm::vec3 s = glm::abs(transform()->lossyScale());
    switch (d.shape) {
    case ColliderShape::Box:
        d.halfExtents = glm::max(d.halfExtents * s, glm::vec3(kMinSize));
        break;
    case ColliderShape::Sphere:
        d.radius = std::max(d.radius * std::max({s.x, s.y, s.z}), kMinSize);
        break;
    case ColliderShape::Capsule:
        // The wider of x and z scales the radius, y the length. Radius 0.5 and height 2 under
        // scale (2, 1, 1) give radius 1 and halfSegment max(0, 1 - 1) = 0, a sphere; under (1, 2,
        // 1) they give 0.5 and 1.5.
        d.radius = std::max(d.radius * std::max(s.x, s.z), kMinSize);
        d.height = d.height * s.y;
        d.halfSegment = std::max(0.0f, d.height * 0.5f - d.radius);
        break;
    }
    return d;
}

glm::vec3 Collider::WorldCenter() const {
    return transform()->TransformPoint(center_);
}
glm::quat Collider::WorldRotation() const {
    return transform()->rotation();
}

Bounds Collider::bounds() const {
    return ShapeMath::ShapeBounds(WorldDims(), Pose{WorldCenter(), WorldRotation()});
}

glm::vec3 Collider::ClosestPoint(const glm::vec3& p) const {
    return ShapeMath::ClosestPoint(WorldDims(), Pose{WorldCenter(), WorldRotation()}, p);
}

bool Collider::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                       float maxDistance) const {
    const float len = glm::length(direction);
    // The negated comparisons also turn away NaN, and one non-finite component makes the origin's
    // sum non-finite.
    if (!(len > 1e-12f) || !(maxDistance > 0) || !std::isfinite(origin.x + origin.y + origin.z)) return false;
    const glm::vec3 d = direction / len;
    float t;
    glm::vec3 n;
    if (!ShapeMath::Ray(WorldDims(), Pose{WorldCenter(), WorldRotation()}, origin, d,
                        std::min(maxDistance, 1e5f), t, n))
        return false;
    hit.point = origin + d * t;
    hit.normal = n;
    hit.distance = t;
    hit.collider = const_cast<Collider*>(this);
    return true;
}

void Collider::OnEnable() {
    // Reflect reaches the fields without the setters' checks, so sizes and centre are repaired
    // before the world sees them.
    FixAuthoredSize();
    if (!std::isfinite(center_.x) || !std::isfinite(center_.y) || !std::isfinite(center_.z)) {
        Log::Warning(
            Str(KindName(), " on \"", gameObject()->name, "\": centre is not finite; using (0, 0, 0)"));
        center_ = glm::vec3(0.0f);
    }
    if (auto* w = World()) w->Register(this);
}

void Collider::OnDisable() {
    if (auto* w = World()) w->Unregister(this);
}

void Collider::OnDestroy() {
    if (auto* w = World()) w->ColliderDestroyed(this);
}

Collider::~Collider() {
    if (auto* w = World()) {
        // A slot of zero or more means still registered. The derived part is already gone here, so
        // nothing called may use shapeType() or LocalDims().
        if (slot_ >= 0) w->Unregister(this);
        w->ForgetCollider(this);
    }
}

} // namespace stampede::engine
