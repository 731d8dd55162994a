#pragma once
// What a component in a trigger collider slot covers, taken once per step. A physics Collider is
// its exact shape (box, sphere or capsule, through its closest point). Other components may report
// a sphere by implementing IParticleTriggerVolume, or through a resolver that another layer
// installs for its types. Anything else is a sphere of radius 0.5 × its largest scale at its
// transform's position (a unit-diameter sphere, scaled).
#include "engine/core/Component.h"
#include "engine/math/MathTypes.h"
#include "engine/physics/Collider.h"

namespace stampede::engine {

class IParticleTriggerVolume {
public:
    virtual ~IParticleTriggerVolume() = default;
    // The volume's world-space sphere; false when it has none right now.
    virtual bool ParticleTriggerSphere(Vector3& centre, float& radius) const = 0;
};

class ParticleTriggerVolume {
public:
    // A resolver answers for the components it knows (true) and declines the rest (false).
    using Resolver = bool (*)(const Component& component, Vector3& centre, float& radius);
    static void AddResolver(Resolver resolver);
    static void RemoveResolver(Resolver resolver);

    // False when the component covers nothing right now. A collider's world shape is taken here, once,
    // rather than for every particle.
    bool Resolve(const Component& component);
    // A particle of the given radius centred at p touches or is inside the volume.
    bool Contains(const Vector3& p, float particleRadius) const;

private:
    const Collider* collider_ = nullptr;
    ColliderDims dims_;
    glm::vec3 shapeCentre_{0.0f};
    glm::quat shapeRotation_{1, 0, 0, 0};
    Vector3 centre_{0.0f};
    float radius_ = 0.0f;
};

} // namespace stampede::engine
