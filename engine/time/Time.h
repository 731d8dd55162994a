#pragma once
// Frame timing, read by everything; written only by the frame loop (and by whoever changes scale or step).
#include <cstdint>

namespace stampede::engine {

struct Time {
    static inline float deltaTime = 0;          // scaled frame time; the fixed step inside physics steps
    static inline float unscaledDeltaTime = 0;  // frame time before scaling, capped
    static inline float fixedDeltaTime = 0.02f; // physics step, settable at run time
    static inline float fixedUnscaledDeltaTime = 0.02f;
    static inline float timeScale = 1;
    static inline float maximumDeltaTime = 1.0f / 3.0f;
    static inline double time = 0;         // scaled seconds since start
    static inline double unscaledTime = 0; // unscaled seconds since start
    static inline double fixedTime = 0;    // scaled time at the current/last physics step
    static inline double realtimeSinceStartup = 0;
    static inline int frameCount = 0;
    static inline uint64_t fixedStepCount = 0;
    static inline bool inFixedTimeStep = false;
    static inline int targetFrameRate = -1;
    static inline int vSyncCount = 1;

    static void Reset() {
        deltaTime = unscaledDeltaTime = 0;
        fixedDeltaTime = fixedUnscaledDeltaTime = 0.02f;
        timeScale = 1;
        maximumDeltaTime = 1.0f / 3.0f;
        time = unscaledTime = fixedTime = realtimeSinceStartup = 0;
        frameCount = 0;
        fixedStepCount = 0;
        inFixedTimeStep = false;
        targetFrameRate = -1;
        vSyncCount = 1;
    }
};

} // namespace stampede::engine
