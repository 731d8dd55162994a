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
    // A fallen piece that has lain still this long (seconds; 0: never) is held where it lies, kinematic,
    // until a moving body runs into it or what it rests on moves away. Bullet sleeps whole islands, and a
    // burst pile touching the rolling ragdoll is one island: without this no piece of it ever sleeps.
    float restHoldDelay = 0.0f;
    float restSpeed = 0.05f; // m/s, below it a piece counts as still
    float restSpin = 0.1f;   // rad/s

    template <class V> void Reflect(V& v) {
        v("rb", rb);
        v("restHoldDelay", restHoldDelay);
        v("restSpeed", restSpeed);
        v("restSpin", restSpin);
    }

    void InitHex(HexWallHolder* newHolder);
    void ActivateHex();
    // Once per physics step after the burst (from the holder): holds the piece once it rests.
    void CheckRest(float dt);
    bool isHeld() const { return held_; }
    // Lets a held piece fall again (something is about to push it).
    void Release();
    void OnCollisionEnter(engine::Collision& collision) override;
    void OnCollisionExit(engine::Collision& collision) override;

private:
    float stillFor_ = 0.0f;
    bool held_ = false;
};

} // namespace stampede
