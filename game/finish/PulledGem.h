#pragma once
// On the pooled gem effect: gems that reach the coin counter's trigger die there and pay.
#include <vector>

#include "engine/core/Component.h"
#include "engine/particles/Particle.h"
#include "engine/particles/ParticleSystem.h"

namespace stampede {

class PulledGem : public engine::Component {
public:
    engine::Ref<engine::ParticleSystem> psAffectedByForce;
    std::vector<engine::Particle> insideP;

    template <class V> void Reflect(V& v) { v("psAffectedByForce", psAffectedByForce); }

    void Awake() override { insideP.reserve(32); }
    // A gem spawned at a screen point under the coin counter is put back where that point is in the
    // world: the canvas is drawn over the view, and the gems fly in the world towards the counter.
    void OnEnable() override;
    bool OnMessage(std::string_view method) override;
    // The trigger callback's work: every particle inside pays once and dies.
    void OnParticleTrigger();
};

} // namespace stampede
