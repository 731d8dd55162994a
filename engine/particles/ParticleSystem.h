#pragma once
// A CPU particle emitter: bursts and a steady rate, per-particle start values, gravity, colour and
// size over lifetime, an emission shape, world or local simulation, a trigger module and the data
// the renderer draws. Simulated once per frame (scaled time, or unscaled for UI effects) by
// ParticleSimulation; particles live in arrays that grow to the emitter's need (never past
// main.maxParticles) and are then reused, so a running effect does not allocate.
//
// Lifecycle: with main.playOnAwake the system plays whenever it becomes enabled (so deactivating
// and reactivating an effect restarts it); disabling it clears it. A non-looping system stops
// emitting after main.duration and stops playing once its last particle has died.
#include <functional>
#include <span>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Random.h"
#include "engine/particles/Particle.h"
#include "engine/particles/ParticleRenderData.h"
#include "engine/particles/ParticleSystemModules.h"
#include "engine/particles/ParticleTriggerVolume.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

class ParticleSimulation;

class ParticleSystem : public Component {
public:
    ParticleMainModule main;
    ParticleEmissionModule emission;
    ParticleShapeModule shape;
    ParticleColorOverLifetimeModule colorOverLifetime;
    ParticleSizeOverLifetimeModule sizeOverLifetime;
    ParticleRotationOverLifetimeModule rotationOverLifetime;
    ParticleExternalForcesModule externalForces;
    ParticleTriggerModule trigger;
    ParticleRendererModule renderer;

    template <class V> void Reflect(V& v) {
        v("main", main);
        v("emission", emission);
        v("shape", shape);
        v("colorOverLifetime", colorOverLifetime);
        v("sizeOverLifetime", sizeOverLifetime);
        v("rotationOverLifetime", rotationOverLifetime);
        v("externalForces", externalForces);
        v("trigger", trigger);
        v("renderer", renderer);
    }

    // Called (with "OnParticleTrigger" sent to this object's components as well) when the trigger
    // module has particles for a Callback action. Set in code; not copied with the object.
    std::function<void(ParticleSystem&)> onParticleTrigger;

    ~ParticleSystem() override;

    // The `withChildren` forms act on every active ParticleSystem below this object as well.
    // Play starts a stopped system from time 0 (live particles stay) and resumes a paused one; it
    // does nothing to a playing one.
    void Play(bool withChildren = true);
    // Sizes the particle storage for the effect's peak now (pools call it when they make a copy), so the
    // first play in a level allocates nothing.
    void Prewarm();
    // No new particles; the live ones finish their lives (or vanish, with StopEmittingAndClear).
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    // Freezes the system where it is.
    void Pause(bool withChildren = true);
    // Removes every live particle; the playing state is unchanged.
    void Clear(bool withChildren = true);
    // Playing and not done emitting, or particles still alive.
    bool IsAlive(bool withChildren = true) const;
    // Emits `count` particles now, playing or not.
    void Emit(int count);

    bool isPlaying() const { return playing_ && !paused_; }
    bool isEmitting() const { return playing_ && !paused_ && emitting_; }
    bool isPaused() const { return paused_; }
    bool isStopped() const { return !playing_ && !paused_; }
    // Stopped with no particles left: a step would change nothing (most trails, most of the time).
    bool idle() const { return !playing_ && count_ == 0; }
    int particleCount() const { return count_; }
    // Seconds into the current cycle.
    float time() const { return time_; }

    // Copies of the live particles. The vector form resizes `out` (reusing its capacity).
    int GetParticles(std::vector<Particle>& out) const;
    int GetParticles(std::span<Particle> out) const;
    // Replaces the live particles (up to main.maxParticles); ones with no lifetime left are dropped.
    void SetParticles(std::span<const Particle> particles);

    // Inside the trigger callback only: the particles inside (or outside) every collider of the
    // trigger module, and writing them back in the same order. Elsewhere they report none.
    int GetTriggerParticles(ParticleSystemTriggerEventType type, std::vector<Particle>& out) const;
    void SetTriggerParticles(ParticleSystemTriggerEventType type, std::span<const Particle> particles);

    // The particle's current colour and size (start values shaped by the lifetime modules); the size
    // is in simulation units.
    Color GetCurrentColor(const Particle& p) const;
    float GetCurrentSize(const Particle& p) const;
    // Where a particle is in the world, whatever the simulation space.
    Vector3 WorldPosition(const Particle& p) const;

    // World-space particles as of the last ParticleSimulation::BuildRenderData.
    std::span<const ParticleBillboard> billboards() const {
        return {billboards_.data(), size_t(billboardCount_)};
    }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ParticleSimulation;
    void Step(float dt);
    int BuildBillboards();
    void PlayOne();
    void StopOne(ParticleSystemStopBehavior behavior);
    void Restart();
    void CacheTransform();
    void Age(float dt, bool move); // kills what ran out of life; moves the rest unless `move` is off
    void EmitOverTime(float dt);
    void EmitAt(int count, float age);
    bool Reserve(int count);
    void ReservePeak();
    void SampleShape(Vector3& position, Vector3& direction);
    // World gravity and force fields in simulation space, and the drag rate they add.
    Vector3 Acceleration(const Vector3& simPosition, float& dragRate) const;
    void Integrate(Particle& p, float dt) const;
    void RunTrigger();
    Rng& rng(); // this run's generator, seeded on first use
    void RemoveDead();
    void KillAt(int i);
    template <class F> void ForTree(bool withChildren, F f);
    template <class F> bool AnyInTree(bool withChildren, F f) const;

    std::vector<Particle> particles_;
    int count_ = 0;
    std::vector<ParticleBillboard> billboards_;
    int billboardCount_ = 0;
    std::vector<int> burstCycles_;
    std::vector<int> insideIndices_, outsideIndices_;
    std::vector<ParticleTriggerVolume> triggerVolumes_;
    bool inTriggerCallback_ = false;
    bool still_ = false; // this step skips motion (see ParticleSimulation::skipUnseenMotion)

    bool playing_ = false;
    bool emitting_ = false;
    bool paused_ = false;
    float time_ = 0.0f;
    float delayLeft_ = 0.0f;
    float rateCarry_ = 0.0f;
    Rng rng_;
    bool seedPending_ = false; // an automatic seed not drawn yet (see rng())

    // Emitter frame, refreshed every step.
    glm::mat4 toWorld_{1.0f};
    glm::mat3 toWorldVec_{1.0f};
    glm::mat3 toLocalVec_{1.0f};
    float scale_ = 1.0f;

    // Systems in existence, live or not: the simulation's list of live systems is sized for all of them
    // when one goes live, so a pooled effect enabled in play never grows it.
    struct Counted {
        static inline int existing = 0;
        Counted() { ++existing; }
        Counted(const Counted&) { ++existing; }
        Counted& operator=(const Counted&) { return *this; }
        ~Counted() { --existing; }
    } counted_;

    int registryIndex_ = -1;
    uint64_t registrySerial_ = 0;
};

} // namespace stampede::engine
