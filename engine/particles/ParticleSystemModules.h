#pragma once
// The authored settings of a ParticleSystem, grouped into modules the way artists think of them
// (main, emission, shape, colour over lifetime, ...). Every module is a plain record with its own
// Reflect, so a template lists them as nested objects:
//   {"type": "ParticleSystem", "main": {"startLifetime": [0.4, 0.8]}, "emission": {"bursts": [...]}}
// Numbers that may be random are MinMaxCurve: 3 (constant) or [1, 3] / {"min": 1, "max": 3} (a
// uniform draw per particle). Colours that may be random are MinMaxGradient: any colour form, or
// {"min": colour, "max": colour}. Enumerations are written by name ("World") or by number.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Color.h"
#include "engine/math/Gradient.h"
#include "engine/math/MathTypes.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

enum class ParticleSystemSimulationSpace { Local, World };
enum class ParticleSystemShapeType { Sphere, Hemisphere, Cone, Box };
enum class ParticleSystemStopBehavior { StopEmitting, StopEmittingAndClear };
enum class ParticleSystemOverlapAction { Ignore, Kill, Callback };
enum class ParticleSystemTriggerEventType { Inside, Outside };
enum class ParticleSystemRenderMode { Billboard, Stretch, Mesh };
enum class ParticleSystemCurveMode { Constant, TwoConstants };
enum class ParticleSystemGradientMode { Color, TwoColors };

void from_json(const Json& j, ParticleSystemSimulationSpace& e);
void from_json(const Json& j, ParticleSystemShapeType& e);
void from_json(const Json& j, ParticleSystemOverlapAction& e);
void from_json(const Json& j, ParticleSystemRenderMode& e);

// A number that is either constant or drawn uniformly between two constants.
struct MinMaxCurve {
    ParticleSystemCurveMode mode = ParticleSystemCurveMode::Constant;
    float constantMin = 0.0f;
    float constantMax = 0.0f;

    MinMaxCurve() = default;
    MinMaxCurve(float constant) : constantMin(constant), constantMax(constant) {}
    MinMaxCurve(float min, float max)
        : mode(ParticleSystemCurveMode::TwoConstants), constantMin(min), constantMax(max) {}

    float constant() const { return constantMax; }
    // random01 picks the point between the two constants.
    float Evaluate(float random01) const {
        return mode == ParticleSystemCurveMode::Constant
                   ? constantMax
                   : constantMin + (constantMax - constantMin) * random01;
    }
    float Max() const {
        return mode == ParticleSystemCurveMode::Constant ? constantMax : std::max(constantMin, constantMax);
    }
    bool operator==(const MinMaxCurve&) const = default;
};
void from_json(const Json& j, MinMaxCurve& c);
void to_json(Json& j, const MinMaxCurve& c);

// A colour that is either constant or blended at random between two colours.
struct MinMaxGradient {
    ParticleSystemGradientMode mode = ParticleSystemGradientMode::Color;
    Color colorMin = Color::white;
    Color colorMax = Color::white;

    MinMaxGradient() = default;
    MinMaxGradient(const Color& c) : colorMin(c), colorMax(c) {}
    MinMaxGradient(const Color& a, const Color& b)
        : mode(ParticleSystemGradientMode::TwoColors), colorMin(a), colorMax(b) {}

    Color color() const { return colorMax; }
    Color Evaluate(float random01) const {
        return mode == ParticleSystemGradientMode::Color ? colorMax
                                                         : Color::LerpUnclamped(colorMin, colorMax, random01);
    }
    bool operator==(const MinMaxGradient&) const = default;
};
void from_json(const Json& j, MinMaxGradient& g);
void to_json(Json& j, const MinMaxGradient& g);

// `count` particles at `time` seconds into each cycle of the system, repeated `cycleCount` times
// (0: every `repeatInterval` for the rest of the cycle), each firing kept with `probability`.
struct ParticleBurst {
    float time = 0.0f;
    MinMaxCurve count = 30.0f;
    int cycleCount = 1;
    float repeatInterval = 0.01f;
    float probability = 1.0f;

    template <class V> void Reflect(V& v) {
        v("time", time);
        v("count", count);
        v("cycleCount", cycleCount);
        v("repeatInterval", repeatInterval);
        v("probability", probability);
    }
};

struct ParticleMainModule {
    float duration = 5.0f; // seconds of one emission cycle (at least 0.05)
    bool loop = true;
    float startDelay = 0.0f;
    MinMaxCurve startLifetime = 5.0f;
    MinMaxCurve startSpeed = 5.0f;
    MinMaxCurve startSize = 1.0f;
    MinMaxCurve startRotation = 0.0f; // degrees about the view axis
    MinMaxGradient startColor;
    float gravityModifier = 0.0f; // times ParticleSimulation::gravity
    ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
    float simulationSpeed = 1.0f;
    bool useUnscaledTime = false;  // UI effects that must not slow down with the time scale
    bool playOnAwake = true;       // plays whenever the component becomes enabled
    int maxParticles = 1000;       // further particles are not emitted
    bool useAutoRandomSeed = true; // otherwise every play repeats the draws of `randomSeed`
    int randomSeed = 0;

    template <class V> void Reflect(V& v) {
        v("duration", duration);
        v("loop", loop);
        v("startDelay", startDelay);
        v("startLifetime", startLifetime);
        v("startSpeed", startSpeed);
        v("startSize", startSize);
        v("startRotation", startRotation);
        v("startColor", startColor);
        v("gravityModifier", gravityModifier);
        v("simulationSpace", simulationSpace);
        v("simulationSpeed", simulationSpeed);
        v("useUnscaledTime", useUnscaledTime);
        v("playOnAwake", playOnAwake);
        v("maxParticles", maxParticles);
        v("useAutoRandomSeed", useAutoRandomSeed);
        v("randomSeed", randomSeed);
    }
};

struct ParticleEmissionModule {
    bool enabled = true;              // off: no rate or burst emission (live particles carry on)
    MinMaxCurve rateOverTime = 10.0f; // particles per second
    std::vector<ParticleBurst> bursts;

    template <class V> void Reflect(V& v) {
        v("enabled", enabled);
        v("rateOverTime", rateOverTime);
        v("bursts", bursts);
    }
};

// Where particles start and which way they fly, in the emitter's local frame (+Z forward).
// Sphere: anywhere inside `radius` (radiusThickness 0: on the surface), outwards. Hemisphere: the
// +Z half. Cone: from a disc of `radius`, along +Z, spread up to `angle` degrees towards the rim.
// Box: anywhere inside `scale`, along +Z. Disabled: from the centre along +Z.
struct ParticleShapeModule {
    bool enabled = true;
    ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
    float radius = 1.0f;
    float radiusThickness = 1.0f;
    float angle = 25.0f;
    Vector3 scale{1.0f};
    Vector3 position{0.0f};
    Vector3 rotation{0.0f};             // Euler degrees
    float randomDirectionAmount = 0.0f; // 0: shape direction, 1: any direction

    template <class V> void Reflect(V& v) {
        v("enabled", enabled);
        v("shapeType", shapeType);
        v("radius", radius);
        v("radiusThickness", radiusThickness);
        v("angle", angle);
        v("scale", scale);
        v("position", position);
        v("rotation", rotation);
        v("randomDirectionAmount", randomDirectionAmount);
    }
};

// Multiplies the start colour by the gradient at the particle's age / lifetime.
struct ParticleColorOverLifetimeModule {
    bool enabled = false;
    Gradient color;

    template <class V> void Reflect(V& v) {
        v("enabled", enabled);
        v("color", color);
    }
};

// Multiplies the start size by the curve at the particle's age / lifetime.
struct ParticleSizeOverLifetimeModule {
    bool enabled = false;
    AnimationCurve size = AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 0.0f);

    template <class V> void Reflect(V& v) {
        v("enabled", enabled);
        v("size", size);
    }
};

struct ParticleRotationOverLifetimeModule {
    bool enabled = false;
    MinMaxCurve angularVelocity = 45.0f; // degrees per second, drawn per particle

    template <class V> void Reflect(V& v) {
        v("enabled", enabled);
        v("angularVelocity", angularVelocity);
    }
};

// Lets the enabled ParticleSystemForceFields of the scene pull on this system's particles.
struct ParticleExternalForcesModule {
    bool enabled = false;
    float multiplier = 1.0f;

    template <class V> void Reflect(V& v) {
        v("enabled", enabled);
        v("multiplier", multiplier);
    }
};

// Tests live particles against trigger volumes. A collider slot holds any component: a physics
// Collider counts with its exact shape; other components are spheres (see ParticleTriggerVolume.h).
// A particle counts as inside when it touches the volume, its radius being half its size ×
// radiusScale. With the Callback action the system calls `onParticleTrigger` and sends
// "OnParticleTrigger" to its object's components, which read and change the particles with
// GetTriggerParticles / SetTriggerParticles; particles whose remaining lifetime they set to 0 or
// less die right after.
struct ParticleTriggerModule {
    bool enabled = false;
    ParticleSystemOverlapAction inside = ParticleSystemOverlapAction::Ignore;
    ParticleSystemOverlapAction outside = ParticleSystemOverlapAction::Ignore;
    float radiusScale = 1.0f;
    std::vector<Ref<Component>> colliders; // "#Path:SphereCollider"

    // Slot `index` takes `collider` (slots in between stay empty); nullptr empties the slot.
    void SetCollider(int index, Component* collider);
    Component* GetCollider(int index) const;
    int colliderCount() const { return int(colliders.size()); }

    template <class V> void Reflect(V& v) {
        v("enabled", enabled);
        v("inside", inside);
        v("outside", outside);
        v("radiusScale", radiusScale);
        v("colliders", colliders);
    }
};

// How the renderer draws the particles. `material` and `mesh` are names the renderer resolves
// (a material asset path, a procedural mesh name); the particle system does not draw.
struct ParticleRendererModule {
    bool enabled = true;
    ParticleSystemRenderMode renderMode = ParticleSystemRenderMode::Billboard;
    std::string material;
    std::string mesh;
    float lengthScale = 2.0f; // Stretch: length = size × lengthScale + speed × velocityScale
    float velocityScale = 0.0f;
    int sortingOrder = 0;

    template <class V> void Reflect(V& v) {
        v("enabled", enabled);
        v("renderMode", renderMode);
        v("material", material);
        v("mesh", mesh);
        v("lengthScale", lengthScale);
        v("velocityScale", velocityScale);
        v("sortingOrder", sortingOrder);
    }
};

} // namespace stampede::engine
