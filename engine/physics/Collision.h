#pragma once
// A solid contact as seen from one of the two colliders: the other collider and body, the contact
// points and the relative velocity. Valid only during the callback it is passed to.
#include <span>

#include <glm/glm.hpp>

namespace stampede::engine {

class Collider;
class Rigidbody;
class GameObject;
class Transform;

struct ContactPoint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f}; // from the other collider towards this one
    float separation = 0;   // negative when penetrating
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

class Collision {
public:
    Collider* collider() const { return other_; }
    Rigidbody* rigidbody() const { return otherBody_; }
    // The other body's object when there is a body, else the other collider's object.
    GameObject* gameObject() const;
    Transform* transform() const;
    // The other body's velocity minus this body's (a static side counts as still).
    glm::vec3 relativeVelocity() const { return relativeVelocity_; }
    // Total impulse the solver applied at the contacts in the last step, on this side.
    glm::vec3 impulse() const { return impulse_; }
    Collider* thisCollider() const { return this_; }

    int contactCount() const { return int(contacts_.size()); }
    const ContactPoint& GetContact(int i) const { return contacts_[size_t(i)]; }
    std::span<const ContactPoint> contacts() const { return contacts_; }

    // Filled by the physics world before each delivery.
    void Set(Collider* self, Collider* other, Rigidbody* otherBody, const glm::vec3& relVel,
             const glm::vec3& impulse, std::span<const ContactPoint> contacts) {
        this_ = self;
        other_ = other;
        otherBody_ = otherBody;
        relativeVelocity_ = relVel;
        impulse_ = impulse;
        contacts_ = contacts;
    }

private:
    Collider* this_ = nullptr;
    Collider* other_ = nullptr;
    Rigidbody* otherBody_ = nullptr;
    glm::vec3 relativeVelocity_{0.0f};
    glm::vec3 impulse_{0.0f};
    std::span<const ContactPoint> contacts_;
};

} // namespace stampede::engine
