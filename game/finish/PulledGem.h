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
    bool OnMessage(std::string_view method) override;
    // The trigger callback's work: every particle inside pays once and dies.
    void OnParticleTrigger();
};

} // namespace stampede
