/*
 * Emits, ages, moves and draws the particles of one emitter. The live particles are the first
 * count_ entries of particles_; the rest is spare room, and billboards_ is sized to match. Step
 * ages the existing particles first, then emits new ones already advanced to the end of the step,
 * and last tests them against the trigger volumes. Births, motion and billboards read the
 * emitter's matrices from CacheTransform, which must have run before them. Random draws go through
 * rng(), so their number and order decide whether a fixed seed repeats a run.
 */
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/particles/ParticleSimulation.h"
#include "engine/particles/ParticleSystemForceField.h"
#include "engine/particles/ParticleTriggerVolume.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(ParticleSystem);

namespace {
// Keeps a cycle from having no length, so each pass of the loop in EmitOverTime can use up time.
constexpr float kMinDuration = 0.05f;
// Keeps repeat times moving forward, so a burst with endless cycles still reaches the end of the
// segment and leaves its loop.
constexpr float kMinBurstInterval = 0.001f;

// Reused by the withChildren forms (main thread only; none of them nests).
std::vector<ParticleSystem*>& TreeScratch() {
    static std::vector<ParticleSystem*> v;
    return v;
}
// Seeds automatic runs when no simulation is alive to hand one out.
uint32_t fallbackSeed = 1;
} // namespace

// Uses Current, not Get, so that teardown does not create a simulation. The serial check skips an
// index that belongs to an earlier one.
ParticleSystem::~ParticleSystem() {
    ParticleSimulation* sim = ParticleSimulation::Current();
    if (sim && registrySerial_ == sim->serial()) sim->Unregister(this);
}

// f runs while the shared scratch list is being read, so it must not start another tree call,
// which would clear that list.
template <class F> void ParticleSystem::ForTree(bool withChildren, F f) {
    auto& tree = TreeScratch();
    tree.clear();
    if (withChildren && gameObject()) gameObject()->GetComponentsInChildren<ParticleSystem>(tree);
    if (tree.empty()) tree.push_back(this); // an inactive object still answers for itself
    for (ParticleSystem* ps : tree)
        f(*ps);
    tree.clear();
}

// Asks this system first, which often settles the answer without walking the children.
template <class F> bool ParticleSystem::AnyInTree(bool withChildren, F f) const {
    if (f(*this)) return true;
    if (!withChildren || !gameObject()) return false;
    auto& tree = TreeScratch();
    tree.clear();
    gameObject()->GetComponentsInChildren<ParticleSystem>(tree);
    bool any = false;
    for (ParticleSystem* ps : tree)
        any = any || f(*ps);
    tree.clear();
    return any;
}

// ---- control ----

void ParticleSystem::OnEnable() {
    if (ParticleSimulation* sim = ParticleSimulation::Get()) sim->Register(this);
    ReservePeak(); // played later or now, it finds its arrays sized
    if (main.playOnAwake) PlayOne();
}

void ParticleSystem::OnDisable() {
    ParticleSimulation* sim = ParticleSimulation::Current();
    if (sim && registrySerial_ == sim->serial()) sim->Unregister(this);
    // A hidden effect is gone; showing it again starts it afresh.
    count_ = 0;
    billboardCount_ = 0;
    playing_ = emitting_ = paused_ = false;
}

void ParticleSystem::Play(bool withChildren) {
    ForTree(withChildren, [](ParticleSystem& ps) { ps.PlayOne(); });
}

// Resumes a paused run where it stopped, or starts a new one if nothing is playing. A run in
// progress is left alone, and that includes a non-looping one that has finished emitting but still
// has live particles.
void ParticleSystem::PlayOne() {
    if (paused_) {
        paused_ = false;
        if (playing_) return;
    }
    if (!playing_) Restart();
}

// Rewinds the clock, delay, bursts and random state but leaves count_ alone, so particles from an
// earlier run live on beside the new ones.
void ParticleSystem::Restart() {
    playing_ = emitting_ = true;
    paused_ = false;
    time_ = 0.0f;
    delayLeft_ = std::max(main.startDelay, 0.0f);
    rateCarry_ = 0.0f;
    burstCycles_.assign(emission.bursts.size(), 0);
    ReservePeak();
    // An automatic seed is drawn when the run first needs a random number, not here: a pooled copy
    // that is made (and so played) and put away at once then takes nothing from the shared stream,
    // so the seeds every other effect gets do not depend on how many copies a pool keeps.
    seedPending_ = main.useAutoRandomSeed;
    // A fixed seed starts the same sequence on each restart.
    if (!seedPending_) rng_.Seed(uint32_t(main.randomSeed));
}

// Seeds the generator on the first draw of a run if Restart left that pending. Draws must come
// through here, since using rng_ directly would skip the seeding.
Rng& ParticleSystem::rng() {
    if (seedPending_) {
        seedPending_ = false;
        ParticleSimulation* sim = ParticleSimulation::Current();
        rng_.Seed(sim ? sim->NextSeed() : fallbackSeed++);
    }
    return rng_;
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForTree(withChildren, [behavior](ParticleSystem& ps) { ps.StopOne(behavior); });
}

// Without the clear, live particles are kept and IsAlive stays true until they are gone.
void ParticleSystem::StopOne(ParticleSystemStopBehavior behavior) {
    playing_ = emitting_ = paused_ = false;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) count_ = 0;
}

void ParticleSystem::Pause(bool withChildren) {
    ForTree(withChildren, [](ParticleSystem& ps) {
        // A stopped system with particles left can be paused too; since it is not playing, Play
        // then restarts it instead of resuming.
        if (ps.playing_ || ps.count_ > 0) ps.paused_ = true;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForTree(withChildren, [](ParticleSystem& ps) {
        ps.count_ = 0;
        ps.billboardCount_ = 0;
    });
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    return AnyInTree(withChildren,
                     [](const ParticleSystem& ps) { return (ps.playing_ && ps.emitting_) || ps.count_ > 0; });
}

// Works whether or not the system is playing. The transform is cached here because no step may
// have done so since the emitter moved, and age 0 means the new particles are not moved yet.
void ParticleSystem::Emit(int count) {
    if (count <= 0 || !transform()) return;
    CacheTransform();
    EmitAt(count, 0.0f);
}

// ---- particle access ----

int ParticleSystem::GetParticles(std::vector<Particle>& out) const {
    out.resize(size_t(count_));
    std::copy_n(particles_.begin(), count_, out.begin());
    return count_;
}

int ParticleSystem::GetParticles(std::span<Particle> out) const {
    // A span that is too short gets the first particles that fit; the return value tells how many
    // were written.
    const int n = std::min(int(out.size()), count_);
    std::copy_n(particles_.begin(), n, out.begin());
    return n;
}

void ParticleSystem::SetParticles(std::span<const Particle> particles) {
    count_ = 0;
    for (const Particle& p : particles) {
        // Dead entries are dropped here, so the live range does not start out with particles due
        // for removal.
        if (p.remainingLifetime <= 0.0f) continue;
        // Reserve refuses once maxParticles is reached, and the rest of the input is ignored.
        if (!Reserve(1)) break;
        particles_[size_t(count_++)] = p;
    }
}

int ParticleSystem::GetTriggerParticles(ParticleSystemTriggerEventType type,
                                        std::vector<Particle>& out) const {
    const auto& indices = type == ParticleSystemTriggerEventType::Inside ? insideIndices_ : outsideIndices_;
    // The index lists describe particles_ just while RunTrigger's callback runs; outside it the
    // result is empty.
    if (!inTriggerCallback_) {
        out.clear();
        return 0;
    }
    out.resize(indices.size());
    for (size_t k = 0; k < indices.size(); ++k)
        out[k] = particles_[size_t(indices[k])];
    return int(out.size());
}

// Writes back by position: entry k goes to the particle that GetTriggerParticles returned as entry
// k, so the caller must keep the order. A particle returned with a remaining lifetime of 0 or less
// is removed after the callback.
void ParticleSystem::SetTriggerParticles(ParticleSystemTriggerEventType type,
                                         std::span<const Particle> particles) {
    if (!inTriggerCallback_) return;
    const auto& indices = type == ParticleSystemTriggerEventType::Inside ? insideIndices_ : outsideIndices_;
    const size_t n = std::min(indices.size(), particles.size());
    for (size_t k = 0; k < n; ++k)
        if (indices[k] < count_) particles_[size_t(indices[k])] = particles[k];
}

Color ParticleSystem::GetCurrentColor(const Particle& p) const {
    if (!colorOverLifetime.enabled) return p.startColor;
    return p.startColor * colorOverLifetime.color.Evaluate(p.normalizedAge());
}

// The curve scales the start size: a start size of 2 and a curve value of 0.5 give 1. The
// emitter's scale is not included here.
float ParticleSystem::GetCurrentSize(const Particle& p) const {
    if (!sizeOverLifetime.enabled) return p.startSize;
    return p.startSize * sizeOverLifetime.size.Evaluate(p.normalizedAge());
}

// Reads the transform as it is now, not the cached matrix.
Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
    if (main.simulationSpace == ParticleSystemSimulationSpace::World || !transform()) return p.position;
    return transform()->TransformPoint(p.position);
}

// ---- simulation ----

void ParticleSystem::CacheTransform() {
    const Transform* t = transform();
    toWorld_ = t->localToWorldMatrix();
    toWorldVec_ = glm::mat3(toWorld_);
    const float det = glm::determinant(toWorldVec_);
    // A flattened emitter has no inverse. The zero matrix turns accelerations in its local space
    // into zero instead of infinite or undefined values.
    toLocalVec_ = std::fabs(det) > 1e-12f ? glm::inverse(toWorldVec_) : glm::mat3(0.0f);
    const Vector3 s = glm::abs(t->lossyScale());
    // Sizes are single numbers, so an uneven scale is averaged: (1, 2, 3) gives 2. Mirrored axes
    // count as positive.
    scale_ = (s.x + s.y + s.z) / 3.0f;
}

void ParticleSystem::Prewarm() {
    ReservePeak();
    burstCycles_.reserve(emission.bursts.size());
}

// For example, rate 10, lifetime 2 and one single burst of 30 give a peak of 50, so want is
// ceil(62.5) + 4 = 67, unless maxParticles is lower.
void ParticleSystem::ReservePeak() {
    // What the effect can hold at once: its rate over one lifetime plus its bursts. Sized when it first
    // plays (for pooled effects: when the pool makes the copy), so emission in play finds room.
    float peak = std::max(emission.rateOverTime.Max(), 0.0f) * std::max(main.startLifetime.Max(), 0.0f);
    // Repeats count as at most 4 and endless bursts as 1. This is an estimate; Reserve grows the
    // arrays later if more is needed.
    for (const ParticleBurst& b : emission.bursts)
        peak += std::max(b.count.Max(), 0.0f) * float(std::clamp(b.cycleCount, 1, 4));
    const int want = std::min(std::max(main.maxParticles, 0), int(std::ceil(peak * 1.25f)) + 4);
    burstCycles_.reserve(emission.bursts.size());
    if (want > int(particles_.size())) Reserve(want);
}

// Makes room for count more particles on top of the live ones, or returns false and changes
// nothing if that would pass maxParticles. Growth may move the storage, so references into
// particles_ must be taken after this call.
bool ParticleSystem::Reserve(int count) {
    const int cap = std::max(main.maxParticles, 0);
    if (count_ + count > cap) return false;
    if (count_ + count <= int(particles_.size())) return true;
    // Grows while an effect warms up, then stays: steady emission reuses the same storage.
    const int grown = std::min(cap, std::max({count_ + count, 32, int(particles_.size()) * 2}));
    particles_.resize(size_t(grown));
    billboards_.resize(size_t(grown)); // grown alongside, so drawing never allocates either
    return true;
}

// Returns the acceleration in simulation space and the summed drag rate through dragRate. Field
// positions are matched to fields by index, so RefreshFieldPositions must have run since the last
// field was added.
Vector3 ParticleSystem::Acceleration(const Vector3& simPosition, float& dragRate) const {
    Vector3 a = ParticleSimulation::gravity * main.gravityModifier;
    dragRate = 0.0f;
    const bool world = main.simulationSpace == ParticleSystemSimulationSpace::World;
    const ParticleSimulation* sim = ParticleSimulation::Current();
    if (externalForces.enabled && sim && !sim->forceFields().empty()) {
        const Vector3 pw = world ? simPosition : Vector3(toWorld_ * glm::vec4(simPosition, 1.0f));
        const auto& fields = sim->forceFields();
        const auto& at = sim->fieldPositions();
        for (size_t i = 0; i < fields.size(); ++i) {
            float d = 0.0f;
            a += fields[i]->AccelerationAt(at[i], pw, d) * externalForces.multiplier;
            dragRate += d * externalForces.multiplier;
        }
    }
    // Forces are summed in world space. In local space they are divided by the emitter's scale as
    // well as rotated: at scale 2, a gravity of 9.81 becomes 4.905, which is 9.81 again once
    // drawn.
    return world ? a : toLocalVec_ * a;
}

// Velocity is updated before position, so the new speed already counts for this step.
void ParticleSystem::Integrate(Particle& p, float dt) const {
    float drag = 0.0f;
    const Vector3 a = Acceleration(p.position, drag);
    p.velocity += a * dt;
    // Drag 0.5 over 0.1 s leaves 95% of the speed. The floor at 0 stops strong drag from reversing
    // the motion.
    if (drag > 0.0f) p.velocity *= std::max(0.0f, 1.0f - drag * dt);
    p.position += p.velocity * dt;
    p.rotation += p.angularVelocity * dt;
}

// Moves the last live particle into slot i, so particle order is not kept and the caller must look
// at slot i again before moving on.
void ParticleSystem::KillAt(int i) {
    particles_[size_t(i)] = particles_[size_t(count_ - 1)];
    --count_;
}

// Particles that run out of time are removed before being moved, so no motion is spent on them.
void ParticleSystem::Age(float dt, bool move) {
    for (int i = 0; i < count_;) {
        Particle& p = particles_[size_t(i)];
        p.remainingLifetime -= dt;
        if (p.remainingLifetime <= 0.0f) {
            KillAt(i);
            continue;
        }
        if (move) Integrate(p, dt);
        ++i;
    }
}

void ParticleSystem::RemoveDead() {
    for (int i = 0; i < count_;) {
        if (particles_[size_t(i)].remainingLifetime <= 0.0f)
            KillAt(i);
        else
            ++i;
    }
}

// Gives a start position and direction in the emitter's own space. A disabled shape emits from the
// origin along +z and takes no random draws.
void ParticleSystem::SampleShape(Vector3& position, Vector3& direction) {
    position = Vector3(0.0f);
    direction = Vector3(0.0f, 0.0f, 1.0f);
    if (!shape.enabled) return;
    const float thickness = Mathf::Clamp01(shape.radiusThickness);
    switch (shape.shapeType) {
    case ParticleSystemShapeType::Sphere:
    case ParticleSystemShapeType::Hemisphere: {
        direction = rng().onUnitSphere();
        if (shape.shapeType == ParticleSystemShapeType::Hemisphere) direction.z = std::fabs(direction.z);
        // Thickness 1 fills the whole shape and 0 uses just the surface. Radius 2 with thickness
        // 0.5 places particles between 1 and 2 from the centre.
        const float inner = 1.0f - thickness;
        // Cube root keeps a volume fill uniform instead of crowding the centre.
        const float r = shape.radius * std::cbrt(Mathf::Lerp(inner * inner * inner, 1.0f, rng().value()));
        position = direction * r;
        break;
    }
    case ParticleSystemShapeType::Cone: {
        const float theta = rng().value() * 2.0f * Mathf::PI;
        const float inner = 1.0f - thickness;
        // The square root spreads particles evenly over the disc's area, as the cube root does for
        // the sphere's volume.
        const float rr = std::sqrt(Mathf::Lerp(inner * inner, 1.0f, rng().value()));
        const float c = std::cos(theta), s = std::sin(theta);
        position = Vector3(c, s, 0.0f) * (rr * shape.radius);
        // Particles lean outwards in proportion to how far out they start.
        const float tilt = Mathf::Clamp(shape.angle, 0.0f, 90.0f) * Mathf::Deg2Rad * rr;
        // With an angle of 30, a particle starting halfway out (rr 0.5) tilts 15 degrees from +z,
        // and one on the rim the full 30.
        direction = Vector3(c * std::sin(tilt), s * std::sin(tilt), std::cos(tilt));
        break;
    }
    case ParticleSystemShapeType::Box:
        // Centred on the origin: a scale of 2 in x spans -1 to 1. The direction stays +z.
        position = Vector3(rng().value() - 0.5f, rng().value() - 0.5f, rng().value() - 0.5f) * shape.scale;
        break;
    }
    if (shape.randomDirectionAmount > 0.0f) {
        const Vector3 mixed =
            glm::mix(direction, rng().onUnitSphere(), Mathf::Clamp01(shape.randomDirectionAmount));
        const float len = glm::length(mixed);
        // Two opposite directions can cancel out when mixed; the unmixed one is then kept rather
        // than dividing by almost zero.
        if (len > 1e-6f) direction = mixed / len;
    }
    // The rotation turns about the shape's own origin and must come before the offset, or
    // shape.position would be rotated too.
    if (shape.rotation != Vector3(0.0f)) {
        const Quaternion q = Euler(shape.rotation);
        position = q * position;
        direction = q * direction;
    }
    position += shape.position;
}

// Emits count particles that were born age seconds before the end of the step. A count of 0 or
// less emits nothing, and emission stops early once maxParticles is reached.
void ParticleSystem::EmitAt(int count, float age) {
    const bool world = main.simulationSpace == ParticleSystemSimulationSpace::World;
    for (int k = 0; k < count; ++k) {
        if (!Reserve(1)) return;
        Particle& p = particles_[size_t(count_)];
        p = Particle{};
        p.startLifetime = main.startLifetime.Evaluate(rng().value());
        const float speed = main.startSpeed.Evaluate(rng().value());
        p.startSize = main.startSize.Evaluate(rng().value());
        p.startColor = main.startColor.Evaluate(rng().value());
        p.rotation = main.startRotation.Evaluate(rng().value());
        p.angularVelocity =
            rotationOverLifetime.enabled ? rotationOverLifetime.angularVelocity.Evaluate(rng().value()) : 0.0f;
        p.randomSeed = rng().NextUInt();
        Vector3 pos, dir;
        SampleShape(pos, dir);
        if (world) {
            // In world space the emitter's transform is applied once, at birth, so the particle no
            // longer follows it. Its size takes the scale here too, while local particles are
            // scaled when drawn.
            p.position = Vector3(toWorld_ * glm::vec4(pos, 1.0f));
            p.velocity = toWorldVec_ * (dir * speed);
            p.startSize *= scale_;
        } else {
            p.position = pos;
            p.velocity = dir * speed;
        }
        p.remainingLifetime = p.startLifetime - age;
        // count_ has not been raised yet, so the next particle reuses this slot. The random draws
        // are spent all the same.
        if (p.remainingLifetime <= 0.0f) continue; // born and gone within this frame
        // Catches the particle up with the end of the step, so births within one long frame are
        // spread along their path instead of bunched at the emitter.
        if (age > 0.0f && !still_) Integrate(p, age);
        ++count_;
    }
}

// Splits the step at the ends of the cycle. With duration 1, time 0.9 and dt 0.3, a looping system
// runs 0.9 to 1 and then 0 to 0.2, and a particle born at 0.95 is 0.25 old at the end.
void ParticleSystem::EmitOverTime(float dt) {
    float remaining = dt;
    if (delayLeft_ > 0.0f) {
        // The delay uses up part of the step: 0.03 left of it and a dt of 0.05 leave 0.02 for
        // emission.
        const float d = std::min(delayLeft_, remaining);
        delayLeft_ -= d;
        remaining -= d;
    }
    if (burstCycles_.size() != emission.bursts.size()) burstCycles_.resize(emission.bursts.size(), 0);
    const float duration = std::max(main.duration, kMinDuration);
    // The guard bounds the work of one step when a huge dt meets a very short cycle.
    for (int guard = 0; remaining > 0.0f && emitting_ && guard < 64; ++guard) {
        const float segStart = time_;
        const float segEnd = std::min(time_ + remaining, duration);
        const float frameEnd = time_ + remaining; // particles born at t are frameEnd - t old now
        if (emission.enabled) {
            const float rate = emission.rateOverTime.Evaluate(rng().value());
            if (rate > 0.0f) {
                // With carry 0.4, rate 10 and a segment of 0 to 0.2, total is 2.4: two particles
                // are born, at 0.06 and 0.16, and 0.4 is carried on. The carry survives a loop, so
                // low rates still add up.
                const float total = rateCarry_ + rate * (segEnd - segStart);
                const int n = int(total);
                for (int k = 0; k < n; ++k) {
                    const float born = segStart + (float(k + 1) - rateCarry_) / rate;
                    EmitAt(1, std::max(frameEnd - born, 0.0f));
                }
                rateCarry_ = total - float(n);
            }
            for (size_t b = 0; b < emission.bursts.size(); ++b) {
                const ParticleBurst& burst = emission.bursts[b];
                int& cycle = burstCycles_[b];
                const float interval = std::max(burst.repeatInterval, kMinBurstInterval);
                while (burst.cycleCount <= 0 || cycle < burst.cycleCount) {
                    const float at = burst.time + float(cycle) * interval;
                    // Not due yet, so the cycle count stays and a later segment picks it up. The
                    // end is exclusive, so a burst at 0 belongs to the start of a cycle and is not
                    // fired twice.
                    if (at >= segEnd) break;
                    // Counted before the probability roll, so a failed roll uses up the repeat.
                    ++cycle;
                    if (burst.probability < 1.0f && !(rng().value() < burst.probability)) continue;
                    const int n = int(std::lround(burst.count.Evaluate(rng().value())));
                    // A burst time before the segment, such as a negative one, counts as born at
                    // the segment's start.
                    EmitAt(n, std::max(frameEnd - std::max(at, segStart), 0.0f));
                }
            }
        }
        remaining -= segEnd - segStart;
        time_ = segEnd;
        if (time_ < duration) break;
        if (main.loop) {
            time_ = 0.0f;
            std::fill(burstCycles_.begin(), burstCycles_.end(), 0);
        } else {
            emitting_ = false;
        }
    }
}

// Sorts the particles into inside and outside the trigger volumes and applies the action set for
// each. If no collider gives a volume, nothing happens, not even to the outside action.
void ParticleSystem::RunTrigger() {
    const bool wantInside = trigger.inside != ParticleSystemOverlapAction::Ignore;
    const bool wantOutside = trigger.outside != ParticleSystemOverlapAction::Ignore;
    if (!wantInside && !wantOutside) return;
    triggerVolumes_.clear();
    ParticleSimulation* sim = ParticleSimulation::Current();
    for (const Ref<Component>& slot : trigger.colliders) {
        const Component* c = slot.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        ParticleTriggerVolume v;
        if (sim ? sim->ResolveVolume(*c, v) : v.Resolve(*c)) triggerVolumes_.push_back(v);
    }
    if (triggerVolumes_.empty()) return;

    const bool local = main.simulationSpace == ParticleSystemSimulationSpace::Local;
    insideIndices_.clear();
    outsideIndices_.clear();
    bool anyDead = false;
    for (int i = 0; i < count_; ++i) {
        Particle& p = particles_[size_t(i)];
        const Vector3 pw = local ? Vector3(toWorld_ * glm::vec4(p.position, 1.0f)) : p.position;
        // Half the current size, in world units: size 0.4 in a local system at scale 2 gives a
        // radius of 0.4 before radiusScale.
        const float pr = 0.5f * GetCurrentSize(p) * (local ? scale_ : 1.0f) * trigger.radiusScale;
        bool inside = false;
        for (const ParticleTriggerVolume& v : triggerVolumes_) {
            if (v.Contains(pw, pr)) {
                inside = true;
                break;
            }
        }
        const ParticleSystemOverlapAction action = inside ? trigger.inside : trigger.outside;
        if (action == ParticleSystemOverlapAction::Kill) {
            // Marked now and removed at the end, because KillAt would move other particles and
            // spoil the indices being collected.
            p.remainingLifetime = -1.0f;
            anyDead = true;
        } else if (action == ParticleSystemOverlapAction::Callback) {
            (inside ? insideIndices_ : outsideIndices_).push_back(i);
        }
    }
    if (!insideIndices_.empty() || !outsideIndices_.empty()) {
        // Opens GetTriggerParticles and SetTriggerParticles for the handlers that follow.
        inTriggerCallback_ = true;
        if (onParticleTrigger) onParticleTrigger(*this);
        if (gameObject()) gameObject()->SendMessage("OnParticleTrigger");
        inTriggerCallback_ = false;
        if (sim) sim->ForgetVolumes();
        insideIndices_.clear();
        outsideIndices_.clear();
        anyDead = true; // the owner may have killed some
    }
    if (anyDead) RemoveDead();
}

// Existing particles age before new ones are emitted, since newborns already include their share
// of the step and would otherwise be aged twice.
void ParticleSystem::Step(float dt) {
    if (paused_ || dt <= 0.0f || idle() || !transform()) return;
    ParticleSimulation* sim = ParticleSimulation::Current();
    still_ = sim && sim->skipUnseenMotion && !trigger.enabled;
    // Must come before Age and EmitOverTime, as both can reach Acceleration, which reads these
    // positions.
    if (sim && externalForces.enabled && !still_) sim->RefreshFieldPositions();
    // The emitter's frame matters to particles about to be born, and to moving ones in its local space.
    const bool local = main.simulationSpace == ParticleSystemSimulationSpace::Local;
    if ((count_ > 0 && local && !still_) || (emitting_ && emission.enabled)) CacheTransform();
    Age(dt, !still_);
    if (playing_ && emitting_) EmitOverTime(dt);
    still_ = false;
    if (trigger.enabled && count_ > 0) RunTrigger();
    // A finished non-looping system stops by itself once its last particle is gone.
    if (playing_ && !emitting_ && count_ == 0) playing_ = false;
}

// Fills one billboard per live particle and returns their number. Reserve keeps billboards_ as
// long as particles_, so the index fits without a check.
int ParticleSystem::BuildBillboards() {
    billboardCount_ = 0;
    if (count_ == 0 || !transform()) return 0;
    CacheTransform(); // the emitter may have moved after the step (LateUpdate followers)
    const bool local = main.simulationSpace == ParticleSystemSimulationSpace::Local;
    for (int i = 0; i < count_; ++i) {
        const Particle& p = particles_[size_t(i)];
        ParticleBillboard& b = billboards_[size_t(i)];
        b.position = local ? Vector3(toWorld_ * glm::vec4(p.position, 1.0f)) : p.position;
        b.velocity = local ? toWorldVec_ * p.velocity : p.velocity;
        // World particles took the emitter's scale at birth, so applying it here would count it
        // twice.
        b.size = GetCurrentSize(p) * (local ? scale_ : 1.0f);
        b.color = GetCurrentColor(p);
        b.rotation = p.rotation;
    }
    billboardCount_ = count_;
    return count_;
}

} // namespace stampede::engine
