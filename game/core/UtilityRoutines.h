#pragma once
// Delayed calls that outlive whoever asked for them: they run on this scene-long component.
#include "engine/time/Routine.h"
#include "game/core/CustomDelegate.h"
#include "game/core/Singleton.h"

namespace stampede {

class UtilityRoutines : public Singleton<UtilityRoutines> {
public:
    // Waits `delay` seconds of scaled time, then calls the delegate once (if it has targets).
    engine::RoutineHandle DelayedCall(float delay, CustomDelegate customDelegate);
    // The same routine, not yet started.
    static engine::Routine DelayedCallRoutine(float delay, CustomDelegate customDelegate);
    // Drops every pending delayed call.
    void StopAll();
};

} // namespace stampede
