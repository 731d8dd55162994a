#include "game/crowd/RandomizedIdle.h"

#include "engine/math/Random.h"
#include "engine/reflect/Reflect.h"
#include "game/core/GameControl.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(RandomizedIdle);

void RandomizedIdle::OnStateEnter() {
    const GameControl* control = GameControl::I();
    const int n = control ? int(control->idleStateStrings.size()) : 0;
    // The last name's index is never drawn; with fewer than two names the index stays 0.
    idleRandomIndex = n > 1 ? engine::Random::Range(0, n - 1) : 0;
}

} // namespace stampede
