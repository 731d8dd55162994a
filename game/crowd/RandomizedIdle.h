#pragma once
// Hook on the idle state of a character's animation state machine: picks one of the idle variations.
// Stand-in: remembers the index it would write to "idleRandomIndex" until the idle clips exist.
#include "engine/core/Component.h"

namespace stampede {

class RandomizedIdle : public engine::Component {
public:
    int idleRandomIndex = 0;

    template <class V> void Reflect(V&) {}

    // Called when the idle state is entered: an index in [0, n - 1) for n idle names.
    void OnStateEnter();
};

} // namespace stampede
