/*
 * Plays one animator state on entry and another on exit. With triggerOnce each direction latches
 * separately, so a used entry still leaves the exit playable.
 */
#include "game/obstacles/TrapScript.h"

#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(TrapScript);

void TrapScript::EnterTrigger() {
    if (enterTriggered) return;
    if (engine::Animator* a = anim.get()) a->Play(triggerEnterStateName);
    if (triggerOnce) enterTriggered = true;
}

void TrapScript::ExitTrigger() {
    if (exitTriggered) return;
    if (engine::Animator* a = anim.get()) a->Play(triggerExitStateName);
    if (triggerOnce) exitTriggered = true;
}

} // namespace stampede
