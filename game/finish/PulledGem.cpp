/*
 * Answers the particle system's trigger message by fetching the particles inside, reporting each
 * to the force field and killing it, even when no field exists.
 */
#include "game/finish/PulledGem.h"

#include "engine/reflect/Reflect.h"
#include "game/finish/GemParticleForceField.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(PulledGem);

bool PulledGem::OnMessage(std::string_view method) {
    if (method != "OnParticleTrigger") return false;
    OnParticleTrigger();
    return true;
}

void PulledGem::OnParticleTrigger() {
    engine::ParticleSystem* ps = psAffectedByForce.get();
    if (!ps) return;
    const int n = ps->GetTriggerParticles(engine::ParticleSystemTriggerEventType::Inside, insideP);
    if (n <= 0) return;
    GemParticleForceField* field = GemParticleForceField::I();
    for (int i = 0; i < n; ++i) {
        insideP[size_t(i)].remainingLifetime = -1.0f;
        if (field) field->ParticleInside();
    }
    // The lifetimes were changed in insideP only, so they must be handed back to take effect.
    ps->SetTriggerParticles(engine::ParticleSystemTriggerEventType::Inside, insideP);
}

} // namespace stampede
