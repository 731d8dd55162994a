#pragma once
// What the renderer needs to draw particles, rebuilt once per frame by ParticleSimulation: one entry
// per emitter with live particles, each particle already in world space with its current size and
// colour. The pointers stay valid until the next rebuild.
#include "engine/math/Color.h"
#include "engine/math/MathTypes.h"

namespace stampede::engine {

class ParticleSystem;
struct ParticleRendererModule;

struct ParticleBillboard {
    Vector3 position{0.0f}; // world
    float size = 1.0f;      // world units, the full width
    Color color = Color::white;
    float rotation = 0.0f;  // degrees about the view axis
    Vector3 velocity{0.0f}; // world, for stretched billboards
};

struct ParticleRenderData {
    const ParticleSystem* system = nullptr;
    const ParticleRendererModule* renderer = nullptr; // mode, material, mesh, stretch, sorting order
    const ParticleBillboard* particles = nullptr;
    int count = 0;
    int layer = 0; // the emitter's GameObject layer, for camera culling masks
};

} // namespace stampede::engine
