/*
 * Carries a particle type alongside the generic ticket and pool, whose base classes do the rest.
 */
#include "game/particles/ParticlePlayerPool.h"

namespace stampede {

// The base ticket takes type before amount, the reverse of this parameter order.
ParticlePlayerPoolTicket::ParticlePlayerPoolTicket(ParticleType poolParticle, engine::GameObject* objectToPool_,
                                                   int poolAmount_, Pool::poolType type_,
                                                   Pool::emptyPoolBehavior emptyBehavior_)
    : PoolTicket(objectToPool_, type_, poolAmount_, emptyBehavior_), particleType(poolParticle) {}

ParticlePlayerPool::ParticlePlayerPool(ParticleType poolParticle_, engine::GameObject* templateObject_,
                                       int poolAmount_, poolType type_, emptyPoolBehavior emptyBehavior_)
    : Pool(templateObject_, poolAmount_, type_, emptyBehavior_), poolParticle(poolParticle_) {}

// Pool reads only the base part of the ticket, so the particle type is copied separately here.
ParticlePlayerPool::ParticlePlayerPool(const ParticlePlayerPoolTicket& ticket)
    : Pool(static_cast<const PoolTicket&>(ticket)), poolParticle(ticket.particleType) {}

} // namespace stampede
