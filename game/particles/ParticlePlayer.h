#pragma once
// A pooled copy that plays its particle emitter when spawned and, when taken back, stops emitting and
// deactivates only once its last particle has died out.
#include "engine/particles/ParticleSystem.h"
#include "game/pooling/Poolable.h"

namespace stampede {

class ParticlePlayer : public Poolable {
public:
    engine::Ref<engine::ParticleSystem> particleSystem; // the template provides it

    template <class V> void Reflect(V& v) { v("particleSystem", particleSystem); }

    void OnSpawn() override;
    void ResetPoolable() override;
    void Update() override;
    void OnDisable() override;

    // Waiting for the last particles before the reset.
    bool resetPending() const { return resetPending_; }

private:
    engine::ParticleSystem* System();
    // A player handed out again while it waits is not deactivated by that earlier return: the new spawn
    // cancels the wait.
    bool resetPending_ = false;
};

} // namespace stampede
