/*
 * Picks the store behind the static calls: the current one when set, else a memory store made on
 * first use and kept until Close.
 */
#include "engine/platform/PlayerPrefs.h"

#include <memory>

namespace stampede::engine {
namespace {
struct PrefsState {
    std::unique_ptr<SaveStore> owned;
    std::unique_ptr<SaveStore> memory;
    SaveStore* current = nullptr;
};
PrefsState& State() {
    static PrefsState s;
    return s;
}
} // namespace

bool PlayerPrefs::Open(const std::string& dir) {
    auto& s = State();
    // Cleared first because the assignment below destroys the previously owned store, which
    // current may still point at.
    s.current = nullptr;
    s.owned = SaveStore::Open(dir);
    s.current = s.owned.get();
    return s.current->IsPersistent();
}

void PlayerPrefs::SetStore(SaveStore* store) {
    auto& s = State();
    s.current = store;
    // Passing the owned store back in keeps it alive.
    if (s.owned.get() != store) s.owned.reset();
}

void PlayerPrefs::Close() {
    auto& s = State();
    s.current = nullptr;
    s.owned.reset();
    s.memory.reset();
}

SaveStore& PlayerPrefs::Store() {
    auto& s = State();
    if (s.current) return *s.current;
    if (!s.memory) s.memory = SaveStore::InMemory();
    return *s.memory;
}

} // namespace stampede::engine
