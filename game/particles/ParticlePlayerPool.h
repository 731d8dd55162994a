#pragma once
// A pool of particle players for one particle type.
#include "game/particles/ParticleType.h"
#include "game/pooling/Pool.h"
#include "game/pooling/PoolTicket.h"

namespace stampede {

struct ParticlePlayerPoolTicket : PoolTicket {
    ParticleType particleType = ParticleType::test;

    // The base ticket (adding a Poolable to a template that has none) and the particle type.
    ParticlePlayerPoolTicket(ParticleType poolParticle, engine::GameObject* objectToPool, int poolAmount,
                             Pool::poolType type, Pool::emptyPoolBehavior emptyBehavior);
};

class ParticlePlayerPool : public Pool {
public:
    ParticlePlayerPool(ParticleType poolParticle, engine::GameObject* templateObject, int poolAmount,
                       poolType type, emptyPoolBehavior emptyBehavior);
    explicit ParticlePlayerPool(const ParticlePlayerPoolTicket& ticket);

    ParticleType poolParticle = ParticleType::test;
};

} // namespace stampede
