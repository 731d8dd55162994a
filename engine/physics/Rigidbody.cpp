/*
 * Keeps a body's settings and passes them, along with velocities, poses and forces, to the Bullet
 * body that the physics world holds for it. Setters that take numbers refuse non-finite or
 * out-of-range values with a warning and leave the old state. Settings live in the component's own
 * fields, so they can change while there is no world or Bullet body; velocity and force calls then
 * do nothing, and velocity reads give zero. OnEnable repairs bad settings before it registers with
 * the world, and OnDisable or the destructor unregisters.
 */
#include "engine/physics/Rigidbody.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorldImpl.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {
namespace {

// Gives null while there is no physics world, so each caller tests the result before using it.
PhysicsWorld::Impl* World() {
    PhysicsWorld* w = PhysicsWorld::Get();
    return w ? &w->impl() : nullptr;
}

bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
// Besides NaN and infinity, this turns away quaternions no longer than about 1e-6 (squared length
// 1e-12), which have no usable direction to normalise.
bool Finite(const glm::quat& q) {
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
           glm::dot(q, q) > 1e-12f;
}

struct NamedConstraint {
    const char* name;
    RigidbodyConstraints value;
};
// Names are matched exactly, case included. The combined names are entries of their own, so
// "FreezePosition" sets 2 | 4 | 8 = 14 in one go.
constexpr NamedConstraint kConstraintNames[] = {
    {"None", RigidbodyConstraints::None},
    {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
    {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
    {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
    {"FreezePosition", RigidbodyConstraints::FreezePosition},
    {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
    {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
    {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
    {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
    {"FreezeAll", RigidbodyConstraints::FreezeAll},
};

// Builds a factor per axis, 1 for free and 0 for frozen, to multiply a velocity by:
// FreezePositionY alone gives (1, 0, 1).
glm::vec3 LinearMask(RigidbodyConstraints c) {
    using RC = RigidbodyConstraints;
    return glm::vec3(HasAny(c, RC::FreezePositionX) ? 0 : 1, HasAny(c, RC::FreezePositionY) ? 0 : 1,
                     HasAny(c, RC::FreezePositionZ) ? 0 : 1);
}
glm::vec3 AngularMask(RigidbodyConstraints c) {
    using RC = RigidbodyConstraints;
    return glm::vec3(HasAny(c, RC::FreezeRotationX) ? 0 : 1, HasAny(c, RC::FreezeRotationY) ? 0 : 1,
                     HasAny(c, RC::FreezeRotationZ) ? 0 : 1);
}

} // namespace

// Throws std::invalid_argument on bad input and assigns c only on success, so a refused value
// leaves it as it was. An empty array gives None, and repeated names do no harm because the bits
// are ORed.
void from_json(const nlohmann::json& j, RigidbodyConstraints& c) {
    if (j.is_number_integer()) {
        const int v = j.get<int>();
        // 126 is the sum of the six freeze bits, 2 to 64. So 80 passes as 16 + 64 (rotation X and
        // Z), while 1 and 128 lie outside the mask and are refused.
        if (v & ~126) throw std::invalid_argument("constraint bits out of range");
        c = RigidbodyConstraints(v);
        return;
    }
    if (!j.is_array()) throw std::invalid_argument("expected constraints as an integer or an array of names");
    RigidbodyConstraints v = RigidbodyConstraints::None;
    for (const auto& e : j) {
        bool found = false;
        if (e.is_string())
            for (const auto& n : kConstraintNames)
                if (e.get<std::string>() == n.name) {
                    v |= n.value;
                    found = true;
                }
        if (!found) throw std::invalid_argument("unknown constraint " + e.dump());
    }
    c = v;
}

void to_json(nlohmann::json& j, const RigidbodyConstraints& c) {
    // The names are not kept: ["FreezeRotation", "FreezePositionY"] is read as 112 | 4 and written
    // back as 116, which from_json also accepts.
    j = int(c);
}

// ---- lifecycle ----

void Rigidbody::OnEnable() {
    // Reflect gives direct access to the fields, past the setters' checks, so they are checked
    // here before Register hands the body to the world. The form !(x > 0) also catches NaN, for
    // which x > 0 is false.
    if (!(mass_ > 0) || !std::isfinite(mass_)) {
        Log::Warning(
            Str("Rigidbody on \"", gameObject()->name, "\": mass ", mass_, " is not positive; using 1"));
        mass_ = 1.0f;
    }
    // The remaining values go back to their fields' defaults without a warning.
    if (!(drag_ >= 0) || !std::isfinite(drag_)) drag_ = 0.0f;
    if (!(angularDrag_ >= 0) || !std::isfinite(angularDrag_)) angularDrag_ = 0.05f;
    if (!(friction_ >= 0) || !std::isfinite(friction_)) friction_ = 0.5f;
    if (!(sleepDelay_ >= 0) || !std::isfinite(sleepDelay_)) sleepDelay_ = 0.0f;
    if (auto* w = World()) w->Register(this);
}

void Rigidbody::OnDisable() {
    if (auto* w = World()) w->Unregister(this);
}

Rigidbody::~Rigidbody() {
    // A slot of 0 or more marks a body that the world still lists; it has to be taken off before
    // this object's memory goes.
    if (slot_ >= 0)
        if (auto* w = World()) w->Unregister(this);
}

// ---- state ----

glm::vec3 Rigidbody::velocity() const {
    auto* w = World();
    btRigidBody* b = w ? w->BuiltBody(this) : nullptr;
    return b ? ToGlm(b->getLinearVelocity()) : glm::vec3(0.0f);
}

void Rigidbody::SetVelocity(const glm::vec3& v) {
    if (!Finite(v)) {
        Log::Warning(
            Str("Rigidbody.SetVelocity on \"", gameObject()->name, "\": not a finite vector; refused"));
        return;
    }
    auto* w = World();
    btRigidBody* b = w ? w->BuiltBody(this) : nullptr;
    if (!b || isKinematic_) return; // a kinematic body's velocity comes from its moves
    // Bullet's setLinearVelocity does not apply the linear factor, so frozen axes are zeroed here:
    // with FreezePositionY, (3, 5, 0) becomes (3, 0, 0).
    b->setLinearVelocity(ToBt(v * LinearMask(constraints_)));
    // Bullet does not move a sleeping body, so a non-zero velocity has to wake it. Setting zero
    // lets a sleeping body sleep on.
    if (glm::dot(v, v) > 0) b->activate(true);
}

glm::vec3 Rigidbody::angularVelocity() const {
    auto* w = World();
    btRigidBody* b = w ? w->BuiltBody(this) : nullptr;
    return b ? ToGlm(b->getAngularVelocity()) : glm::vec3(0.0f);
}

void Rigidbody::SetAngularVelocity(const glm::vec3& av) {
    if (!Finite(av)) {
        Log::Warning(Str("Rigidbody.SetAngularVelocity on \"", gameObject()->name,
                         "\": not a finite vector; refused"));
        return;
    }
    auto* w = World();
    btRigidBody* b = w ? w->BuiltBody(this) : nullptr;
    if (!b || isKinematic_) return;
    b->setAngularVelocity(ToBt(av * AngularMask(constraints_)));
    if (glm::dot(av, av) > 0) b->activate(true);
}

void Rigidbody::SetIsKinematic(bool on) {
    // A real change marks the body for a rebuild, so setting the same value again must not get
    // that far.
    if (isKinematic_ == on) return;
    isKinematic_ = on;
    if (auto* w = World()) w->MarkRebuild(this);
}

void Rigidbody::SetUseGravity(bool on) {
    if (useGravity_ == on) return;
    useGravity_ = on;
    auto* w = World();
    if (!w || slot_ < 0) return;
    w->ApplyMotionSettings(this);
    // A sleeping body would not respond to the change: one at rest without gravity would go on
    // hanging there after gravity is turned on.
    if (btRigidBody* b = w->BuiltBody(this); b && !isKinematic_) b->activate(true);
}

void Rigidbody::SetMass(float m) {
    // NaN fails the first test and infinity the second. Zero is refused too, while drag, friction
    // and sleep delay accept it.
    if (!(m > 0) || !std::isfinite(m)) {
        Log::Warning(
            Str("Rigidbody.SetMass on \"", gameObject()->name, "\": ", m, " is not positive; refused"));
        return;
    }
    mass_ = m;
    if (auto* w = World()) w->ApplyMassProps(this);
}

void Rigidbody::SetDrag(float d) {
    if (!(d >= 0) || !std::isfinite(d)) {
        Log::Warning(Str("Rigidbody.SetDrag on \"", gameObject()->name, "\": ", d, " is negative; refused"));
        return;
    }
    drag_ = d;
    if (auto* w = World()) w->ApplyMotionSettings(this);
}

void Rigidbody::SetFriction(float f) {
    if (!(f >= 0) || !std::isfinite(f)) {
        Log::Warning(Str("Rigidbody.SetFriction on \"", gameObject()->name, "\": ", f, " is negative; refused"));
        return;
    }
    friction_ = f;
    if (auto* w = World()) w->ApplyMotionSettings(this);
}

void Rigidbody::SetSleepDelay(float seconds) {
    if (!(seconds >= 0) || !std::isfinite(seconds)) {
        Log::Warning(Str("Rigidbody.SetSleepDelay on \"", gameObject()->name, "\": ", seconds,
                         " is negative; refused"));
        return;
    }
    sleepDelay_ = seconds;
    if (auto* w = World()) w->ApplyMotionSettings(this);
}

void Rigidbody::SetAngularDrag(float d) {
    if (!(d >= 0) || !std::isfinite(d)) {
        Log::Warning(
            Str("Rigidbody.SetAngularDrag on \"", gameObject()->name, "\": ", d, " is negative; refused"));
        return;
    }
    angularDrag_ = d;
    if (auto* w = World()) w->ApplyMotionSettings(this);
}

void Rigidbody::SetConstraints(RigidbodyConstraints c) {
    // Drops bits outside the six freezes, so a stray 1 becomes None here, where from_json would
    // throw.
    constraints_ = c & RigidbodyConstraints::FreezeAll;
    auto* w = World();
    if (!w || slot_ < 0) return;
    w->ApplyMotionSettings(this);
    if (btRigidBody* b = w->BuiltBody(this)) {
        // The factors are read after ApplyMotionSettings so that they match the new constraints.
        // Motion already built up on a newly frozen axis is removed: a factor of (1, 0, 1) turns
        // (3, -2, 0) into (3, 0, 0).
        b->setLinearVelocity(b->getLinearVelocity() * b->getLinearFactor());
        b->setAngularVelocity(b->getAngularVelocity() * b->getAngularFactor());
    }
}

void Rigidbody::SetCollisionDetectionMode(CollisionDetectionMode m) {
    detection_ = m;
    if (auto* w = World()) w->ApplyMotionSettings(this);
}

// ---- pose ----

glm::vec3 Rigidbody::position() const {
    auto* w = World();
    btRigidBody* b = w ? w->BuiltBody(this) : nullptr;
    if (!b) return transform()->position();
    // The Bullet body's pose is the object's pose times BodyOffset, so multiplying by the inverse
    // offset on the right gives back the object's pose.
    return ToGlm((b->getWorldTransform() * w->BodyOffset(this).inverse()).getOrigin());
}

glm::quat Rigidbody::rotation() const {
    auto* w = World();
    btRigidBody* b = w ? w->BuiltBody(this) : nullptr;
    if (!b) return transform()->rotation();
    return ToGlm((b->getWorldTransform() * w->BodyOffset(this).inverse()).getRotation());
}

void Rigidbody::SetPosition(const glm::vec3& p) {
    if (!Finite(p)) {
        Log::Warning(
            Str("Rigidbody.SetPosition on \"", gameObject()->name, "\": not a finite position; refused"));
        return;
    }
    // The rotation to keep comes from the body through rotation(), since the Transform may show an
    // interpolated one. With no world, just the Transform is written.
    if (auto* w = World())
        w->TeleportBody(this, p, rotation());
    else
        transform()->SetPosition(p);
}

void Rigidbody::SetRotation(const glm::quat& q) {
    if (!Finite(q)) {
        Log::Warning(
            Str("Rigidbody.SetRotation on \"", gameObject()->name, "\": not a finite rotation; refused"));
        return;
    }
    // Finite accepts lengths other than 1, so the world is handed a normalised copy.
    if (auto* w = World())
        w->TurnBody(this, glm::normalize(q));
    else
        transform()->SetRotation(q);
}

void Rigidbody::MovePosition(const glm::vec3& p) {
    if (!Finite(p)) {
        Log::Warning(
            Str("Rigidbody.MovePosition on \"", gameObject()->name, "\": not a finite position; refused"));
        return;
    }
    // The null stands for the rotation, which this call leaves open; MoveRotation passes null for
    // the position instead. With no world the request is dropped.
    if (auto* w = World()) w->SetMove(this, &p, nullptr);
}

void Rigidbody::MoveRotation(const glm::quat& q) {
    if (!Finite(q)) {
        Log::Warning(
            Str("Rigidbody.MoveRotation on \"", gameObject()->name, "\": not a finite rotation; refused"));
        return;
    }
    const glm::quat n = glm::normalize(q);
    if (auto* w = World()) w->SetMove(this, nullptr, &n);
}

// ---- forces ----

void Rigidbody::AddForce(const glm::vec3& f, ForceMode mode) {
    if (!Finite(f)) {
        Log::Warning(Str("Rigidbody.AddForce on \"", gameObject()->name, "\": not a finite vector; refused"));
        return;
    }
    auto* w = World();
    btRigidBody* b = w ? w->BuiltBody(this) : nullptr;
    if (!b || isKinematic_) return;
    const btVector3 v = ToBt(f);
    switch (mode) {
    case ForceMode::Force:
        b->applyCentralForce(v);
        break;
    case ForceMode::Acceleration:
        // Bullet divides a force by the mass, so multiplying first cancels it: 3 m/s² on a mass of
        // 4 is applied as 12 N.
        b->applyCentralForce(v * mass_);
        break;
    case ForceMode::Impulse:
        b->applyCentralImpulse(v);
        break;
    case ForceMode::VelocityChange:
        // Bullet's force and impulse calls apply the linear factor themselves, but setting the
        // velocity does not, so frozen axes are masked here.
        b->setLinearVelocity(b->getLinearVelocity() + v * b->getLinearFactor());
        break;
    }
    // Unlike SetVelocity, this wakes the body even when the vector is zero.
    b->activate(true);
}

void Rigidbody::AddTorque(const glm::vec3& t, ForceMode mode) {
    if (!Finite(t)) {
        Log::Warning(
            Str("Rigidbody.AddTorque on \"", gameObject()->name, "\": not a finite vector; refused"));
        return;
    }
    auto* w = World();
    btRigidBody* b = w ? w->BuiltBody(this) : nullptr;
    if (!b || isKinematic_) return;
    const btVector3 v = ToBt(t);
    switch (mode) {
    case ForceMode::Force:
        b->applyTorque(v);
        break;
    case ForceMode::Impulse:
        b->applyTorqueImpulse(v);
        break;
    case ForceMode::Acceleration:
        // Per unit of inertia: scale by the inertia tensor.
        b->applyTorque(b->getInvInertiaTensorWorld().inverse() * v);
        break;
    case ForceMode::VelocityChange:
        // As in AddForce, the factor has to be applied by hand to keep frozen axes from turning.
        b->setAngularVelocity(b->getAngularVelocity() + v * b->getAngularFactor());
        break;
    }
    b->activate(true);
}

void Rigidbody::AddForceAtPosition(const glm::vec3& f, const glm::vec3& p, ForceMode mode) {
    if (!Finite(f) || !Finite(p)) {
        Log::Warning(
            Str("Rigidbody.AddForceAtPosition on \"", gameObject()->name, "\": not finite; refused"));
        return;
    }
    auto* w = World();
    btRigidBody* b = w ? w->BuiltBody(this) : nullptr;
    if (!b || isKinematic_) return;
    // Bullet takes the point of attack as an offset from the centre of mass in world axes, not as
    // a world position.
    const btVector3 rel = ToBt(p) - b->getCenterOfMassPosition();
    btVector3 v = ToBt(f);
    // Cancels Bullet's division by mass for the straight-line part: 2 m/s on a mass of 4 becomes
    // an impulse of 8. The spin it causes still depends on the inertia.
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) v *= mass_;
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
        b->applyForce(v, rel);
    else
        b->applyImpulse(v, rel);
    b->activate(true);
}

void Rigidbody::AddExplosionForce(float force, const glm::vec3& centre, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!std::isfinite(force) || !Finite(centre) || !std::isfinite(radius) ||
        !std::isfinite(upwardsModifier)) {
        Log::Warning(Str("Rigidbody.AddExplosionForce on \"", gameObject()->name, "\": not finite; refused"));
        return;
    }
    const glm::vec3 com = worldCenterOfMass();
    // The falloff uses the distance to the true centre; the lowered centre below affects the
    // direction alone.
    const float dist = glm::length(com - centre);
    if (radius > 0 && dist > radius) return;
    // With radius 10, force 100 and a body 4 away, the scale is 0.6 and the push 60. If the body
    // lies along +x and upwardsModifier is 3, the direction is (4, 3, 0) / 5, giving (48, 36, 0).
    const float scale = radius > 0 ? 1.0f - dist / radius : 1.0f;
    glm::vec3 dir = com - (centre - glm::vec3(0, upwardsModifier, 0));
    const float len = glm::length(dir);
    // A body right at the apparent centre has no direction to be pushed in, so it goes straight up
    // instead of dividing by zero.
    dir = len > 1e-6f ? dir / len : glm::vec3(0, 1, 0);
    // AddForce skips kinematic bodies and those without a Bullet body, so that is not tested
    // above.
    AddForce(dir * (force * scale), mode);
}

glm::vec3 Rigidbody::worldCenterOfMass() const {
    auto* w = World();
    btRigidBody* b = w ? w->BuiltBody(this) : nullptr;
    return b ? ToGlm(b->getCenterOfMassPosition()) : transform()->position();
}

glm::vec3 Rigidbody::GetPointVelocity(const glm::vec3& p) const {
    auto* w = World();
    btRigidBody* b = w ? w->BuiltBody(this) : nullptr;
    // Adds angular velocity × offset to the linear velocity; the offset is in world axes despite
    // Bullet's "local". Spinning at 2 rad/s about y, a point 3 along x gains (0, 0, -6).
    return b ? ToGlm(b->getVelocityInLocalPoint(ToBt(p) - b->getCenterOfMassPosition())) : glm::vec3(0.0f);
}

bool Rigidbody::IsSleeping() const {
    auto* w = World();
    btRigidBody* b = w ? w->BuiltBody(this) : nullptr;
    return b && !isKinematic_ && b->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
    auto* w = World();
    if (btRigidBody* b = w ? w->BuiltBody(this) : nullptr; b && !isKinematic_) b->activate(true);
}

void Rigidbody::Sleep() {
    auto* w = World();
    btRigidBody* b = w ? w->BuiltBody(this) : nullptr;
    if (!b || isKinematic_) return;
    // The velocities are cleared first, or the body would resume its old motion when something
    // wakes it.
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->setActivationState(ISLAND_SLEEPING);
}

STAMPEDE_REGISTER_COMPONENT(Rigidbody);

} // namespace stampede::engine
