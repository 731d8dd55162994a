#pragma once
// An animated trap (spikes, a falling block, a swinging arm): trap triggers ask it to play its enter
// or exit state. Killing is left to the "Kill"/"Lava" volumes that the animation carries along.
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"

namespace stampede {

class TrapScript : public engine::Component {
public:
    engine::Ref<engine::Animator> anim;
    bool triggerOnce = false;
    bool enterTriggered = false;
    bool exitTriggered = false;
    std::string triggerEnterStateName = "TrapEnter";
    std::string triggerExitStateName = "TrapExit";

    template <class V> void Reflect(V& v) {
        v("anim", anim);
        v("triggerOnce", triggerOnce);
        v("triggerEnterStateName", triggerEnterStateName);
        v("triggerExitStateName", triggerExitStateName);
    }

    void EnterTrigger();
    void ExitTrigger();
};

} // namespace stampede
