#include "game/particles/ParticlePlayerPool.h"

#include "engine/core/GameObject.h"
#include "engine/particles/ParticleSystem.h"
#include "game/particles/ParticlePlayer.h"

namespace stampede {

ParticlePlayerPoolTicket::ParticlePlayerPoolTicket(ParticleType poolParticle,
                                                   engine::GameObject* objectToPool_, int poolAmount_,
                                                   Pool::poolType type_,
                                                   Pool::emptyPoolBehavior emptyBehavior_)
    : PoolTicket(objectToPool_, type_, poolAmount_, emptyBehavior_), particleType(poolParticle) {}

ParticlePlayerPool::ParticlePlayerPool(ParticleType poolParticle_, engine::GameObject* templateObject_,
                                       int poolAmount_, poolType type_, emptyPoolBehavior emptyBehavior_)
    : Pool(templateObject_, poolAmount_, type_, emptyBehavior_), poolParticle(poolParticle_) {}

ParticlePlayerPool::ParticlePlayerPool(const ParticlePlayerPoolTicket& ticket)
    : Pool(static_cast<const PoolTicket&>(ticket)), poolParticle(ticket.particleType) {}

void ParticlePlayerPool::InitializeInstance(engine::GameObject* instance) {
    Pool::InitializeInstance(instance);
    auto* player = instance->GetComponent<ParticlePlayer>();
    engine::ParticleSystem* ps = player ? player->particleSystem.get() : nullptr;
    if (!ps) return;
    instance->SetActive(true);
    ps->Play();
    ps->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
    instance->SetActive(false);
}

} // namespace stampede
