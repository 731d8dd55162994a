#pragma once
// Base of the joints that tie this object's Rigidbody to connectedBody (or to the world when empty).
// The fields are read when the joint is created (enabled in a running scene, or its bodies rebuilt);
// the rest pose is the pose the two bodies have at that first moment.
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/physics/Rigidbody.h" // connectedBody

namespace stampede::engine {

class Joint : public Component {
public:
    Ref<Rigidbody> connectedBody;
    glm::vec3 anchor{0.0f};       // in this object's local space
    glm::vec3 axis{1.0f, 0, 0};   // main axis (twist or hinge), local space
    bool enableCollision = false; // whether the two bodies still collide with each other

    void OnEnable() override;
    void OnDisable() override;
    ~Joint() override;

    // Physics world bookkeeping (not for game code).
    int physicsSlot() const { return slot_; }
    void SetPhysicsSlot(int s) { slot_ = s; }

private:
    int slot_ = -1;
};

} // namespace stampede::engine
