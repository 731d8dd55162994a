#pragma once
// A description of a pool to build: template, kind, capacity and what to do when every copy is in use.
#include "engine/core/GameObject.h"
#include "game/pooling/Pool.h"

namespace stampede {

struct PoolTicket {
    engine::Ref<engine::GameObject> objectToPool;
    Pool::poolType type = Pool::poolType::Dynamic;
    int poolAmount = 20;
    Pool::emptyPoolBehavior emptyBehavior = Pool::emptyPoolBehavior::Expand;

    PoolTicket() = default;
    // Type comes before the amount here, unlike the pool's constructor. Adds a Poolable to the template.
    PoolTicket(engine::GameObject* objectToPool, Pool::poolType type, int poolAmount,
               Pool::emptyPoolBehavior emptyBehavior);
    // For subclasses that fill the template in their own way.
    PoolTicket(Pool::poolType type, int poolAmount, Pool::emptyPoolBehavior emptyBehavior);
    virtual ~PoolTicket() = default;

    template <class V> void Reflect(V& v) {
        v("objectToPool", objectToPool);
        v("type", type);
        v("poolAmount", poolAmount);
        v("emptyBehavior", emptyBehavior);
    }
    void OnLoaded(engine::LoadContext& ctx) { Pool::CheckPoolAmount(poolAmount, ctx); }
};

} // namespace stampede
