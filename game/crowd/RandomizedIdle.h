#pragma once
// Hook on the idle state of a runner's animation state machine: each entry picks one of the idle
// variations through "idleRandomIndex".
#include "engine/anim/StateMachineBehaviour.h"

namespace stampede {

class RandomizedIdle : public engine::StateMachineBehaviour {
public:
    // The index the last entry wrote.
    int idleRandomIndex = 0;

    template <class V> void Reflect(V&) {}

    // An index in [0, n - 1) for n idle names.
    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& stateInfo,
                      int layerIndex) override;
};

} // namespace stampede
