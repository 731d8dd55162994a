#pragma once
// A simulated body. Colliders on its object and on its children (down to the next body) make its shape.
// Dynamic bodies write their pose to the Transform after each physics step; kinematic bodies follow
// their Transform (or MovePosition/MoveRotation). Changing a dynamic body's Transform teleports it.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"

namespace stampede::engine {

enum class ForceMode {
    Force,          // N, over the next physics step
    Acceleration,   // m/s², over the next step, whatever the mass
    Impulse,        // N·s, at once
    VelocityChange, // m/s, at once, whatever the mass
};

// Bit values as the authored data knows them; freezes are in world axes.
enum class RigidbodyConstraints : int {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return RigidbodyConstraints(int(a) | int(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return RigidbodyConstraints(int(a) & int(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) {
    return RigidbodyConstraints(~int(a) & 126);
}
constexpr RigidbodyConstraints& operator|=(RigidbodyConstraints& a, RigidbodyConstraints b) {
    return a = a | b;
}
constexpr bool HasAny(RigidbodyConstraints set, RigidbodyConstraints bits) {
    return (int(set) & int(bits)) != 0;
}
// JSON: an integer or an array of names (["FreezeRotation", "FreezePositionY"]).
void from_json(const nlohmann::json& j, RigidbodyConstraints& c);
void to_json(nlohmann::json& j, const RigidbodyConstraints& c);

enum class CollisionDetectionMode { Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative };
enum class RigidbodyInterpolation { None, Interpolate };

class Rigidbody final : public Component {
public:
    glm::vec3 velocity() const;
    void SetVelocity(const glm::vec3& v); // frozen axes stay at zero
    glm::vec3 angularVelocity() const;    // radians per second
    void SetAngularVelocity(const glm::vec3& w);

    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool on);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    float mass() const { return mass_; }
    void SetMass(float m);
    float drag() const { return drag_; }
    void SetDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);
    // Sliding friction of the body's surfaces; a contact uses the product of both sides' values, so
    // 0 makes the body slide along everything (characters that push against walls need that).
    float friction() const { return friction_; }
    void SetFriction(float f);
    // Seconds the body has to stay below the sleeping speeds before it may fall asleep (with everything
    // it touches); 0 keeps the world's own delay. Debris that would otherwise twitch forever uses less.
    float sleepDelay() const { return sleepDelay_; }
    void SetSleepDelay(float seconds);
    RigidbodyConstraints constraints() const { return constraints_; }
    void SetConstraints(RigidbodyConstraints c);
    CollisionDetectionMode collisionDetectionMode() const { return detection_; }
    void SetCollisionDetectionMode(CollisionDetectionMode m);
    // Interpolate: the Transform shows the pose blended between the last two steps during the frame.
    RigidbodyInterpolation interpolation() const { return interpolation_; }
    void SetInterpolation(RigidbodyInterpolation i) { interpolation_ = i; }

    // The body's pose (its object's pose; the Transform may show an interpolated one).
    glm::vec3 position() const;
    glm::quat rotation() const;
    // Teleports now (body and Transform).
    void SetPosition(const glm::vec3& p);
    void SetRotation(const glm::quat& q);
    // Moves there during the next physics step: a kinematic body sweeps with the matching velocity
    // (and pushes what is in its way); a dynamic body is teleported and keeps its velocity.
    void MovePosition(const glm::vec3& p);
    void MoveRotation(const glm::quat& q);

    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint,
                            ForceMode mode = ForceMode::Force);
    // Pushes the body away from explosionPosition, through its centre of mass. The push weakens
    // linearly to nothing at explosionRadius (a radius of 0 pushes fully at any distance; a body
    // beyond the radius is not pushed). upwardsModifier lowers the apparent centre by that much
    // for the direction only, so bodies are lifted.
    void AddExplosionForce(float explosionForce, const glm::vec3& explosionPosition, float explosionRadius,
                           float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

    glm::vec3 worldCenterOfMass() const;
    glm::vec3 GetPointVelocity(const glm::vec3& worldPoint) const;
    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    template <class V> void Reflect(V& v) {
        v("mass", mass_);
        v("drag", drag_);
        v("angularDrag", angularDrag_);
        v("friction", friction_);
        v("sleepDelay", sleepDelay_);
        v("useGravity", useGravity_);
        v("isKinematic", isKinematic_);
        v("constraints", constraints_);
        v("collisionDetectionMode", detection_);
        v("interpolation", interpolation_);
    }

    void OnEnable() override;
    void OnDisable() override;
    ~Rigidbody() override;

    // Physics world bookkeeping (not for game code).
    int physicsSlot() const { return slot_; }
    void SetPhysicsSlot(int s) { slot_ = s; }
    glm::vec3 pendingVelocity_{0.0f};
    glm::vec3 pendingAngularVelocity_{0.0f};

private:
    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    float friction_ = 0.5f;
    float sleepDelay_ = 0.0f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
    CollisionDetectionMode detection_ = CollisionDetectionMode::Discrete;
    RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
    int slot_ = -1;
};

} // namespace stampede::engine
