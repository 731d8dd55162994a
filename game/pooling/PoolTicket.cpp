/*
 * Builds pool descriptions in code, with or without a template.
 */
#include "game/pooling/PoolTicket.h"

#include "game/pooling/Poolable.h"

namespace stampede {

PoolTicket::PoolTicket(engine::GameObject* objectToPool_, Pool::poolType type_, int poolAmount_,
                       Pool::emptyPoolBehavior emptyBehavior_)
    : type(type_), poolAmount(poolAmount_), emptyBehavior(emptyBehavior_) {
    // Done on the template itself, so copies made from it already carry a Poolable and
    // InitializeInstance need not add one.
    if (objectToPool_ && !objectToPool_->GetComponent<Poolable>()) objectToPool_->AddComponent<Poolable>();
    objectToPool = objectToPool_;
}

PoolTicket::PoolTicket(Pool::poolType type_, int poolAmount_, Pool::emptyPoolBehavior emptyBehavior_)
    : type(type_), poolAmount(poolAmount_), emptyBehavior(emptyBehavior_) {}

} // namespace stampede
