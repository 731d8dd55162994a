#pragma once
// A multicast callback list: authored calls (a target object and a method name, delivered through
// SendMessage, so scene bindings need no code) followed by listeners added at run time. Removing the
// run-time listeners leaves the authored calls. Copies (instantiation) carry only the authored calls.
// JSON: {"calls": [{"target": "#GameManager", "method": "BeforeGameStartButton"}]}; a call may carry one
// argument: {"target": "#GameManager", "method": "ChangeCanPlay", "argument": false}.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"

namespace stampede::engine {

struct PersistentCall {
    Ref<GameObject> target;
    std::string method;
    MessageArgument argument;
    template <class V> void Reflect(V& v) {
        v("target", target);
        v("method", method);
        v("argument", argument);
    }
};

class UIEvent {
public:
    UIEvent() = default;
    UIEvent(const UIEvent& o) : calls(o.calls) {}
    UIEvent& operator=(const UIEvent& o) {
        calls = o.calls;
        return *this;
    }

    std::vector<PersistentCall> calls;

    // Returns an id for RemoveListener.
    int AddListener(std::function<void()> listener);
    void RemoveListener(int id);
    void RemoveAllListeners();
    int listenerCount() const { return int(listeners_.size()); }
    // Authored calls in order, then run-time listeners in the order added. Listeners may add or remove
    // listeners; the change applies from the next call.
    void Invoke();

    template <class V> void Reflect(V& v) { v("calls", calls); }

private:
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextId_ = 1;
};

} // namespace stampede::engine
