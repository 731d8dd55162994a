#pragma once
// A wall only the giant breaks: ordinary runners that reach it die frozen against it; the giant plays
// its smash animation and, after a delay, the wall's pieces are let go (and optionally blown apart).
// Contacts arrive through a forwarder's authored trigger-entry list calling TriggerEnter.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/physics/LayerMask.h"
#include "engine/time/Routine.h"

namespace stampede {

namespace engine {
class Rigidbody;
class Collider;
} // namespace engine

class GiantWallBreakTrigger : public engine::Component {
public:
    std::vector<engine::Ref<engine::Rigidbody>> brokenRbs;
    engine::Ref<engine::Transform> particlePos;
    bool animChange = true;
    std::string animStateName;
    float breakDelayAfterAnim = 0.0f;
    bool shouldExplode = false;
    float explodeForce = 30.0f;
    float explodeRadius = 30.0f;
    float upwardsModifier = 2.0f;
    engine::Ref<engine::Transform> explodeCenter;
    bool isWallBroken = false;
    engine::LayerMask characterLayerMask;

    template <class V> void Reflect(V& v) {
        v("brokenRbs", brokenRbs);
        v("particlePos", particlePos);
        v("animChange", animChange);
        v("animStateName", animStateName);
        v("breakDelayAfterAnim", breakDelayAfterAnim);
        v("shouldExplode", shouldExplode);
        v("explodeForce", explodeForce);
        v("explodeRadius", explodeRadius);
        v("upwardsModifier", upwardsModifier);
        v("explodeCenter", explodeCenter);
    }

    void Awake() override;
    void Start() override;
    void TriggerEnter(engine::Collider& other);
    void BreakWall();

private:
    engine::Routine BreakAfterDelay();
};

} // namespace stampede
