/*
 * Keeps run-time listeners under rising ids and fires them after the authored calls. Ids are not
 * reused, so removing an old one twice does nothing.
 */
#include "engine/ui/UIEvent.h"

#include "engine/core/Log.h"

namespace stampede::engine {

int UIEvent::AddListener(std::function<void()> listener) {
    listeners_.emplace_back(nextId_, std::move(listener));
    return nextId_++;
}

void UIEvent::RemoveListener(int id) {
    std::erase_if(listeners_, [id](auto& p) { return p.first == id; });
}

void UIEvent::RemoveAllListeners() { listeners_.clear(); }

void UIEvent::Invoke() {
    for (const PersistentCall& c : calls) {
        GameObject* go = c.target.get();
        if (!go) {
            Log::Warning(Str("UI event: the target of \"", c.method, "\" is gone"));
            continue;
        }
        if (!go->SendMessage(c.method, c.argument))
            Log::Warning(Str("UI event: nothing on \"", go->name, "\" handles \"", c.method, "\""));
    }
    // Iterating over a copy keeps the loop valid while listeners edit the list; one removed midway
    // still runs this time.
    auto copy = listeners_;
    for (auto& [id, fn] : copy)
        if (fn) fn();
}

} // namespace stampede::engine
