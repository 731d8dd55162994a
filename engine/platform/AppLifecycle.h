#pragma once
// Application-level moments the app reports and services react to: pause (minimised, focus lost, quitting)
// and resume. Main thread only.
#include <functional>

namespace stampede::engine {

class AppLifecycle {
public:
    using PauseListener = std::function<void(bool paused)>;

    // Returns an id for RemovePauseListener.
    static int AddPauseListener(PauseListener listener);
    static void RemovePauseListener(int id);
    static void ClearListeners();

    // Called by the app; every listener hears every call, repeated states included (a minimise followed
    // by quit pauses twice). Listeners may add or remove listeners; changes apply from the next call.
    static void OnApplicationPause(bool paused);
    static bool IsPaused();
};

} // namespace stampede::engine
