/*
 * Gives the pull and drag of a point field at a world position, and keeps the field registered
 * with the particle simulation while enabled, using the stored serial to unregister only from the
 * simulation it joined.
 */
#include "engine/particles/ParticleSystemForceField.h"

#include "engine/core/Transform.h"
#include "engine/particles/ParticleSimulation.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(ParticleSystemForceField);

ParticleSystemForceField::~ParticleSystemForceField() {
    OnDisable();
}

void ParticleSystemForceField::OnEnable() {
    if (ParticleSimulation* sim = ParticleSimulation::Get()) {
        sim->Register(this);
        registrySerial_ = sim->serial();
    }
}

void ParticleSystemForceField::OnDisable() {
    ParticleSimulation* sim = ParticleSimulation::Current();
    if (sim && registrySerial_ == sim->serial()) sim->Unregister(this);
    registrySerial_ = 0;
}

Vector3 ParticleSystemForceField::AccelerationAt(const Vector3& worldPosition, float& dragRate) const {
    return AccelerationAt(transform()->position(), worldPosition, dragRate);
}

Vector3 ParticleSystemForceField::AccelerationAt(const Vector3& fieldPosition, const Vector3& worldPosition,
                                                 float& dragRate) const {
    dragRate = 0.0f;
    const Vector3 d = fieldPosition - worldPosition;
    const float dist = glm::length(d);
    if (endRange > 0.0f && dist > endRange) return Vector3(0.0f);
    dragRate = drag;
    // At the centre there is no direction to pull in and the division below would fail; the drag
    // set above still applies.
    if (dist < 1e-5f) return Vector3(0.0f);
    // Dividing by the distance leaves a unit direction, so the pull does not fade: gravity 10 and
    // d (3, 0, 4) give (6, 0, 8).
    return d * (gravity / dist);
}

} // namespace stampede::engine
