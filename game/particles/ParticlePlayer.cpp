#include "game/particles/ParticlePlayer.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(ParticlePlayer);

engine::ParticleSystem* ParticlePlayer::System() {
    if (!particleSystem) particleSystem.Reset(gameObject()->GetComponent<engine::ParticleSystem>());
    return particleSystem.get();
}

void ParticlePlayer::OnSpawn() {
    resetPending_ = false;
    Poolable::OnSpawn();
    if (engine::ParticleSystem* ps = System()) {
        // A copy still fading from its last use starts its effect afresh.
        ps->Stop(true, engine::ParticleSystemStopBehavior::StopEmitting);
        ps->Play();
    }
}

void ParticlePlayer::ResetPoolable() {
    engine::ParticleSystem* ps = System();
    if (ps) ps->Stop();
    if (ps && ps->IsAlive() && gameObject()->activeInHierarchy()) {
        resetPending_ = true;
        return;
    }
    resetPending_ = false;
    Poolable::ResetPoolable();
}

void ParticlePlayer::Update() {
    if (!resetPending_) return;
    engine::ParticleSystem* ps = System();
    if (ps && ps->IsAlive()) return;
    resetPending_ = false;
    Poolable::ResetPoolable();
}

void ParticlePlayer::OnDisable() {
    // Deactivated from outside: the wait ends with it, as a routine would.
    resetPending_ = false;
}

} // namespace stampede
