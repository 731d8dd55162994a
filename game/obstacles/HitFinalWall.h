#pragma once
// The arena's last wall: bursts its hexagon wall when the boss's ragdoll hits it. Contacts arrive
// through a forwarder's authored collision-entry list calling HitFinal.
#include "engine/core/Component.h"
#include "engine/physics/LayerMask.h"

namespace stampede {

class HexWallHolder;

class HitFinalWall : public engine::Component {
public:
    engine::LayerMask enemyRagdollLayer;
    engine::Ref<HexWallHolder> hexes;
    bool isDone = false;

    template <class V> void Reflect(V& v) {
        v("enemyRagdollLayer", enemyRagdollLayer);
        v("hexes", hexes);
    }

    void HitFinal(engine::Collision& collision);
};

} // namespace stampede
