/*
 * Runs each delayed call as a coroutine owned by this component, which is why StopAll can cancel
 * them together.
 */
#include "game/core/UtilityRoutines.h"

#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(UtilityRoutines);

engine::RoutineHandle UtilityRoutines::DelayedCall(float delay, CustomDelegate customDelegate) {
    return StartRoutine(DelayedCallRoutine(delay, std::move(customDelegate)));
}

// The delegate is taken by value so it survives the wait.
engine::Routine UtilityRoutines::DelayedCallRoutine(float delay, CustomDelegate customDelegate) {
    co_await engine::WaitForSeconds(delay);
    if (customDelegate) customDelegate();
}

void UtilityRoutines::StopAll() { StopAllRoutines(); }

} // namespace stampede
