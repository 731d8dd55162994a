/*
 * Keeps a process-wide list of pause listeners and the last reported pause state.
 * OnApplicationPause stores the state first, then calls the listeners in the order they were
 * added.
 */
#include "engine/platform/AppLifecycle.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace stampede::engine {
namespace {
struct LifecycleState {
    std::vector<std::pair<int, AppLifecycle::PauseListener>> listeners;
    int nextId = 1;
    bool paused = false;
};
LifecycleState& State() {
    static LifecycleState s;
    return s;
}
} // namespace

int AppLifecycle::AddPauseListener(PauseListener listener) {
    auto& s = State();
    s.listeners.emplace_back(s.nextId, std::move(listener));
    // Ids run 1, 2, 3 and do not start again after ClearListeners, so a stale id does not remove a
    // newer listener.
    return s.nextId++;
}

void AppLifecycle::RemovePauseListener(int id) {
    std::erase_if(State().listeners, [id](auto& p) { return p.first == id; });
}

void AppLifecycle::ClearListeners() {
    State().listeners.clear();
}

void AppLifecycle::OnApplicationPause(bool paused) {
    auto& s = State();
    s.paused = paused;
    // A copy, so listeners can change the list while it is being called.
    auto listeners = s.listeners;
    // A listener removed by an earlier one in this loop is still called, so what it captured must
    // stay alive until the loop ends.
    for (auto& [id, listener] : listeners)
        if (listener) listener(paused);
}

bool AppLifecycle::IsPaused() {
    return State().paused;
}

} // namespace stampede::engine
