/*
 * Keeps the list of registered particle systems and force fields, steps the systems and gathers
 * their billboards for drawing. Animate advances the particles; BuildRenderData later turns those
 * still alive into draw entries that point into each system's own arrays. A system stores its
 * place in the list as registryIndex_, paired with this simulation's serial, so both must be kept
 * in step with the list. While Animate loops, a removed system leaves a null slot that is squeezed
 * out afterwards.
 */
#include "engine/particles/ParticleSimulation.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemForceField.h"
#include "engine/time/Time.h"

namespace stampede::engine {

ParticleSimulation::ParticleSimulation() : serial_(nextSerial_++) {
    order = -10; // before the renderer (0), so its Render hook has this frame's particles ready
    current_ = this;
    systems_.reserve(64);
    renderData_.reserve(64);
    volumes_.reserve(8);
}

ParticleSimulation::~ParticleSimulation() {
    // A newer simulation may already have taken over current_, and it must stay.
    if (current_ == this) current_ = nullptr;
}

ParticleSimulation* ParticleSimulation::Get() {
    Engine* e = Engine::Get();
    if (!e) return nullptr;
    return &e->GetOrCreateSystem<ParticleSimulation>();
}

void ParticleSimulation::Register(ParticleSystem* ps) {
    // An index left by an earlier simulation carries another serial, so it does not count as
    // registered here.
    if (ps->registryIndex_ >= 0 && ps->registrySerial_ == serial_) return;
    ps->registryIndex_ = int(systems_.size());
    ps->registrySerial_ = serial_;
    const size_t existing = size_t(ParticleSystem::Counted::existing);
    if (systems_.capacity() < existing) systems_.reserve(std::max(existing, 2 * systems_.capacity()));
    systems_.push_back(ps);
}

void ParticleSimulation::Unregister(ParticleSystem* ps) {
    const int i = ps->registryIndex_;
    ps->registryIndex_ = -1;
    ps->registrySerial_ = 0;
    // The slot must really hold ps, or another system would be dropped.
    if (i < 0 || i >= int(systems_.size()) || systems_[size_t(i)] != ps) return;
    if (iterating_) {
        // A trigger callback may switch emitters off mid-step; the slot is dropped after the loop.
        systems_[size_t(i)] = nullptr;
        needsCompact_ = true;
        return;
    }
    // The last entry fills the hole, so list order is not kept. If ps is itself last, the next
    // line gives it back index i; its zero serial still marks it unregistered, since serials start
    // at 1.
    systems_[size_t(i)] = systems_.back();
    systems_[size_t(i)]->registryIndex_ = i;
    systems_.pop_back();
}

void ParticleSimulation::Register(ParticleSystemForceField* f) {
    if (std::find(fields_.begin(), fields_.end(), f) == fields_.end()) fields_.push_back(f);
    fieldPositions_.reserve(fields_.size()); // now, so stepping never allocates
}
void ParticleSimulation::Unregister(ParticleSystemForceField* f) {
    std::erase(fields_, f);
}

void ParticleSimulation::RefreshFieldPositions() {
    fieldPositions_.resize(fields_.size()); // grows only when a field is added
    for (size_t i = 0; i < fields_.size(); ++i) fieldPositions_[i] = fields_[i]->transform()->position();
}

int ParticleSimulation::systemCount() const {
    int n = 0;
    for (auto* s : systems_)
        n += s != nullptr;
    return n;
}

bool ParticleSimulation::ResolveVolume(const Component& component, ParticleTriggerVolume& out) {
    for (const ResolvedVolume& r : volumes_)
        if (r.component == &component) {
            out = r.volume;
            return r.covers;
        }
    const bool covers = out.Resolve(component);
    // Once the reserved room is used up, further components are simply resolved again on each
    // request.
    if (volumes_.size() < volumes_.capacity()) volumes_.push_back({&component, covers, out});
    return covers;
}

void ParticleSimulation::Animate(float dt) {
    volumes_.clear(); // the scene has run since the last pass
    iterating_ = true;
    const size_t n = systems_.size(); // systems enabled during the loop start next frame
    for (size_t i = 0; i < n; ++i) {
        ParticleSystem* ps = systems_[i];
        if (!ps || ps->idle()) continue;
        // A negative speed becomes 0, and Step ignores a zero step. With dt 0.02 and speed 2 the
        // system advances 0.04.
        const float step = ps->main.useUnscaledTime ? Time::unscaledDeltaTime : dt;
        ps->Step(step * std::max(ps->main.simulationSpeed, 0.0f));
    }
    iterating_ = false;
    volumes_.clear();
    if (!needsCompact_) return;
    needsCompact_ = false;
    // Erasing shifts the later entries down, so their stored indices are rewritten.
    std::erase(systems_, nullptr);
    for (size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->registryIndex_ = int(i);
}

const std::vector<ParticleRenderData>& ParticleSimulation::BuildRenderData() {
    renderData_.clear();
    for (ParticleSystem* ps : systems_) {
        if (!ps) continue;
        const int count = ps->BuildBillboards();
        if (count == 0 || !ps->renderer.enabled) continue;
        ParticleRenderData d;
        d.system = ps;
        d.renderer = &ps->renderer;
        d.particles = ps->billboards_.data();
        d.count = count;
        d.layer = ps->gameObject()->layer;
        renderData_.push_back(d);
    }
    return renderData_;
}

} // namespace stampede::engine
