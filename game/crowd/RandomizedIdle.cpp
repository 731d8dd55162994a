#include "game/crowd/RandomizedIdle.h"

#include "engine/anim/Animator.h"
#include "engine/anim/StateMachineBehaviourRegistry.h"
#include "game/core/GameControl.h"
#include "game/crowd/AgentAnimationController.h"

namespace stampede {

STAMPEDE_REGISTER_STATE_BEHAVIOUR(RandomizedIdle);

void RandomizedIdle::OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&, int) {
    static const int kIdleRandomIndex = engine::Animator::StringToHash("idleRandomIndex");
    const GameControl* control = GameControl::I();
    const int n = control ? int(control->idleStateStrings.size()) : 0;
    // The last name's index is never drawn; with fewer than two names the index stays 0.
    idleRandomIndex = n > 1 ? AgentAnimationController::AnimationRandom().Range(0, n - 1) : 0;
    animator.SetInteger(kIdleRandomIndex, idleRandomIndex);
}

} // namespace stampede
