#pragma once
// Carried by every pooled copy: knows its pool and sends the copy back.
#include "engine/core/Component.h"

namespace stampede {

class Pool;

class Poolable : public engine::Component {
public:
    // Set when a pool takes the copy in.
    bool isPooled = false;

    // Stores the pool, marks the copy pooled and deactivates it.
    void Initialize(Pool* poolToReturn);
    // Activates the copy.
    virtual void OnSpawn();
    // Back to the owning pool, then reset; does nothing for a copy no pool took in.
    void ReturnToPool();
    // Deactivates the copy and puts its pose back to zero position, identity rotation, unit scale.
    virtual void ResetPoolable();

    Pool* owningPool() const { return poolToReturn; }

    template <class V> void Reflect(V&) {}

protected:
    Pool* poolToReturn = nullptr; // non-owning; the pool clears it when it goes away

private:
    friend class Pool;
};

} // namespace stampede
