#pragma once
// Base of the collider shapes. A collider joins the nearest Rigidbody up its hierarchy, or is static
// when there is none. Its GameObject's layer decides what it collides with and which queries find it.
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/physics/RaycastHit.h"
#include "engine/math/Bounds.h" // the engine's axis-aligned box

namespace stampede::engine {

class Rigidbody;

enum class ColliderShape { Box, Sphere, Capsule };

// Sizes in world units after the object's scale; capsule along its local y axis.
struct ColliderDims {
    ColliderShape shape = ColliderShape::Box;
    glm::vec3 halfExtents{0.5f}; // box
    float radius = 0.5f;         // sphere, capsule
    float height = 2.0f;         // capsule: full length, caps included
    float halfSegment = 0.5f;    // capsule: half the distance between the two cap centres
};

class Collider : public Component {
public:
    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool on);
    // Centre of the shape in the object's local space.
    glm::vec3 center() const { return center_; }
    void SetCenter(const glm::vec3& c);

    // The nearest enabled Rigidbody on this object or above it; null for a static collider.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the shape, from the current Transform.
    Bounds bounds() const;
    // The point of the shape nearest to p (p itself when inside).
    glm::vec3 ClosestPoint(const glm::vec3& p) const;
    // Ray against this collider alone (it need not be in the world).
    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                 float maxDistance) const;

    virtual ColliderShape shapeType() const = 0;
    // Shape sizes scaled by the object's lossy scale (tiny minimum so nothing degenerate reaches the world).
    ColliderDims WorldDims() const;
    // World pose of the shape's centre.
    glm::vec3 WorldCenter() const;
    glm::quat WorldRotation() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~Collider() override;

    // Physics world bookkeeping (not for game code).
    int physicsSlot() const { return slot_; }
    void SetPhysicsSlot(int s) { slot_ = s; }
    uint32_t physicsId() const { return id_; }
    void SetPhysicsId(uint32_t id, uint32_t world) {
        id_ = id;
        idWorld_ = world;
    }
    uint32_t physicsIdWorld() const { return idWorld_; }

    // "BoxCollider", "SphereCollider" or "CapsuleCollider", for messages.
    const char* KindName() const;

protected:
    // Local (unscaled) sizes; the setters validate before calling this.
    virtual ColliderDims LocalDims() const = 0;
    // Replaces bad authored sizes with the defaults (logs a warning); true when something was fixed.
    virtual bool FixAuthoredSize() = 0;
    void ShapeChanged();
    bool RefuseVector(const char* what, const glm::vec3& v, bool mustBePositive) const;
    bool RefuseFloat(const char* what, float v, bool allowZero) const;

    bool isTrigger_ = false;
    glm::vec3 center_{0.0f};

private:
    int slot_ = -1;
    uint32_t id_ = 0;
    uint32_t idWorld_ = 0;
};

} // namespace stampede::engine
