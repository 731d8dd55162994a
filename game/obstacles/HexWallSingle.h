#pragma once
// One piece of a hexagon wall. A hit by the boss's ragdoll bursts the whole wall through its holder;
// when it falls it sends a gem flying to the fight's coin counter.
#include "engine/core/Component.h"

namespace stampede {

namespace engine {
class Rigidbody;
}
class HexWallHolder;

class HexWallSingle : public engine::Component {
public:
    engine::Ref<engine::Rigidbody> rb;
    engine::Ref<HexWallHolder> hexWallHolder;
    bool isActivated = false;

    template <class V> void Reflect(V& v) { v("rb", rb); }

    void InitHex(HexWallHolder* newHolder);
    void ActivateHex();
    void OnCollisionEnter(engine::Collision& collision) override;
};

} // namespace stampede
