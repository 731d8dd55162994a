#pragma once
// One live particle as the owner reads and writes it (GetParticles, GetTriggerParticles).
// Position and velocity are in the system's simulation space (world, or the emitter's local frame).
#include <cstdint>

#include "engine/math/Color.h"
#include "engine/math/MathTypes.h"

namespace stampede::engine {

struct Particle {
    Vector3 position{0.0f};
    Vector3 velocity{0.0f};
    float startLifetime = 1.0f;
    float remainingLifetime = 1.0f; // 0 or less: the particle dies at the next chance
    float startSize = 1.0f;
    Color startColor = Color::white;
    float rotation = 0.0f;        // degrees
    float angularVelocity = 0.0f; // degrees per second
    uint32_t randomSeed = 0;

    float age() const { return startLifetime - remainingLifetime; }
    // 0 at birth, 1 at death.
    float normalizedAge() const {
        return startLifetime > 0.0f ? Mathf::Clamp01(1.0f - remainingLifetime / startLifetime) : 1.0f;
    }
};

} // namespace stampede::engine
