#pragma once
// Steps every enabled ParticleSystem once per frame (in the animation phase, before LateUpdate)
// and builds the list the renderer draws. Installed into the engine on first use.
#include <cstdint>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/math/MathTypes.h"
#include "engine/math/Random.h"
#include "engine/particles/ParticleRenderData.h"
#include "engine/particles/ParticleTriggerVolume.h"

namespace stampede::engine {

class ParticleSystem;
class ParticleSystemForceField;

class ParticleSimulation : public EngineSystem {
public:
    ParticleSimulation();
    ~ParticleSimulation() override;

    // The current engine's simulation, made on first use; nullptr without an engine.
    static ParticleSimulation* Get();
    // The live one, without making it (for teardown paths).
    static ParticleSimulation* Current() { return current_; }

    // World gravity the main module's gravityModifier scales.
    static inline Vector3 gravity{0.0f, -9.81f, 0.0f};

    // Set when nothing will draw or read particles' motion (a headless game): systems then keep their
    // particles where they were born, with their velocity and rotation as emitted. Everything else runs
    // as before: emission and its random draws, lifetimes, counts, playing and stopping, and the whole
    // simulation of systems with a trigger module, whose callbacks depend on where particles are. Off
    // by default, since tools and tests read positions.
    bool skipUnseenMotion = false;

    void Animate(float dt) override;
    // Rebuilds the render list just before the renderer draws (this system's order is lower).
    void Render() override { BuildRenderData(); }

    // One entry per enabled emitter with live particles and an enabled renderer module, in
    // registration order; valid until the next call.
    const std::vector<ParticleRenderData>& BuildRenderData();
    const std::vector<ParticleRenderData>& renderData() const { return renderData_; }

    int systemCount() const;
    const std::vector<ParticleSystemForceField*>& forceFields() const { return fields_; }
    // The fields' world positions, in forceFields() order, as of the last RefreshFieldPositions.
    const std::vector<Vector3>& fieldPositions() const { return fieldPositions_; }
    // Read once per system step: within one step's motion nothing can move a field.
    void RefreshFieldPositions();

    // Registration, done by the components as they are enabled and disabled.
    void Register(ParticleSystem* ps);
    void Unregister(ParticleSystem* ps);
    void Register(ParticleSystemForceField* f);
    void Unregister(ParticleSystemForceField* f);
    uint64_t serial() const { return serial_; }

    // A trigger slot's volume, resolved once for every system that has it in a slot: between two trigger
    // callbacks of a frame's pass nothing else runs, so no collider can move or change shape. False when
    // the component covers nothing.
    bool ResolveVolume(const Component& component, ParticleTriggerVolume& out);
    // After a trigger callback, which may have changed anything.
    void ForgetVolumes() { volumes_.clear(); }

    // Seeds for systems that draw their own; one stream so runs repeat.
    uint32_t NextSeed() { return seeds_.NextUInt(); }

private:
    std::vector<ParticleSystem*> systems_;
    std::vector<ParticleSystemForceField*> fields_;
    std::vector<Vector3> fieldPositions_;
    std::vector<ParticleRenderData> renderData_;
    struct ResolvedVolume {
        const Component* component;
        bool covers;
        ParticleTriggerVolume volume;
    };
    std::vector<ResolvedVolume> volumes_; // fixed room, never grown
    bool iterating_ = false;
    bool needsCompact_ = false;
    Rng seeds_{0x5eed};
    uint64_t serial_;
    static inline ParticleSimulation* current_ = nullptr;
    static inline uint64_t nextSerial_ = 1;
};

} // namespace stampede::engine
