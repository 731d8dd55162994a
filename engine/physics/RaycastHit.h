#pragma once
// What a ray cast found.
#include <glm/glm.hpp>

namespace stampede::engine {

class Collider;
class Rigidbody;
class Transform;

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;

    Rigidbody* rigidbody() const; // the collider's attached body, or null
    Transform* transform() const; // the body's transform if there is a body, else the collider's
};

} // namespace stampede::engine
