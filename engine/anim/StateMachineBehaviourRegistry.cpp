/*
 * Maps behaviour names to a create and a clone function, so state hooks can be built from JSON by
 * type name and then duplicated. Add fills one program-wide table, which Make and Copy search by
 * name.
 */
#include "engine/anim/StateMachineBehaviourRegistry.h"

#include <deque>

namespace stampede::engine {

namespace {
struct Entry {
    std::string name;
    StateMachineBehaviourRegistry::Create create;
    StateMachineBehaviourRegistry::Clone clone;
};
// Filled during static initialisation, read afterwards.
std::deque<Entry>& Entries() {
    // Built on first use, so registrations in other source files can run in any order during
    // static initialisation.
    static std::deque<Entry> e;
    return e;
}
const Entry* Find(std::string_view name) {
    for (auto& e : Entries())
        if (e.name == name) return &e;
    return nullptr;
}
} // namespace

void StateMachineBehaviourRegistry::Add(std::string name, Create create, Clone clone) {
    // Adding a name again replaces its functions, which keeps names unique.
    for (auto& e : Entries())
        if (e.name == name) {
            e.create = create;
            e.clone = clone;
            return;
        }
    Entries().push_back({std::move(name), create, clone});
}

bool StateMachineBehaviourRegistry::Has(std::string_view name) {
    return Find(name) != nullptr;
}

std::unique_ptr<StateMachineBehaviour>
StateMachineBehaviourRegistry::Make(std::string_view name, const Json& fields, LoadContext& ctx) {
    const Entry* e = Find(name);
    if (!e) {
        ctx.Error("no state behaviour is registered as \"" + std::string(name) + "\"");
        return nullptr;
    }
    return e->create(fields, ctx);
}

std::unique_ptr<StateMachineBehaviour>
StateMachineBehaviourRegistry::Copy(std::string_view name, const StateMachineBehaviour& prototype) {
    const Entry* e = Find(name);
    // An unknown name gives null without a message, unlike in Make.
    return e ? e->clone(prototype) : nullptr;
}

} // namespace stampede::engine
