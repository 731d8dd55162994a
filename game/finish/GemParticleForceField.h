#pragma once
// Draws the reward gems to the fly screen's coin counter and pays for each one that arrives. The
// canvas is drawn over the view, so the field sits on the camera ray through the counter, a little way
// in front of the camera.
#include "engine/core/Component.h"
#include "game/core/Singleton.h"

namespace stampede {

class LevelScript;

class GemParticleForceField : public Singleton<GemParticleForceField> {
public:
    engine::Ref<LevelScript> lvl;
    float distanceFromCamera = 6.0f;
    engine::Ref<engine::Component> triggerCollider;

    template <class V> void Reflect(V& v) {
        v("distanceFromCamera", distanceFromCamera);
        v("triggerCollider", triggerCollider);
    }

    void Start() override;
    void Update() override;
    void ParticleInside();
    int paidGems() const { return paid_; }

private:
    int paid_ = 0;
};

} // namespace stampede
