/*
 * Maps a name to two plain functions per behaviour class: one builds an instance from JSON, the
 * other copies a finished instance. Register<T> generates both and passes them to Add, and the
 * macro at the end runs it during static initialisation under the class's own spelling. Both
 * generated functions return base-class pointers, so their callers need not know the concrete
 * type.
 */
#pragma once
// Behaviour classes by name, so controller assets can attach game code to states.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/anim/StateMachineBehaviour.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

class StateMachineBehaviourRegistry {
public:
    // Builds a behaviour from its JSON fields (errors to ctx).
    using Create = std::unique_ptr<StateMachineBehaviour> (*)(const Json& fields, LoadContext& ctx);
    // Copies a loaded behaviour for one more animator.
    using Clone = std::unique_ptr<StateMachineBehaviour> (*)(const StateMachineBehaviour& prototype);

    static void Add(std::string name, Create create, Clone clone);
    static bool Has(std::string_view name);
    // nullptr (error logged to ctx) for a name nobody registered.
    static std::unique_ptr<StateMachineBehaviour> Make(std::string_view name, const Json& fields,
                                                       LoadContext& ctx);
    // The prototype must have the type registered under this name, because the clone generated by
    // Register casts to that type without a check.
    static std::unique_ptr<StateMachineBehaviour> Copy(std::string_view name,
                                                       const StateMachineBehaviour& prototype);

    template <class T> static bool Register(const char* name) {
        static_assert(std::is_base_of_v<StateMachineBehaviour, T>,
                      "a state behaviour derives from StateMachineBehaviour");
        static_assert(std::is_copy_constructible_v<T>, "every animator gets a copy of the behaviour");
        Add(
            name,
            [](const Json& fields, LoadContext& ctx) -> std::unique_ptr<StateMachineBehaviour> {
                auto b = std::make_unique<T>();
                // A class without Reflect is only default-constructed: its fields are ignored and
                // unknown keys bring no warning.
                if constexpr (HasReflect<T>::value) {
                    JsonReader r(fields, ctx);
                    b->Reflect(r);
                    r.WarnUnknown({"type"});
                }
                return b;
            },
            [](const StateMachineBehaviour& p) -> std::unique_ptr<StateMachineBehaviour> {
                return std::make_unique<T>(static_cast<const T&>(p));
            });
        return true;
    }
};

} // namespace stampede::engine

// T is pasted into a variable name, so it must be a plain identifier. Use the macro inside the
// class's namespace instead of writing a qualified name.
#define STAMPEDE_REGISTER_STATE_BEHAVIOUR(T)                                                                 \
    static const bool stampede_state_behaviour_##T [[maybe_unused]] =                                        \
        ::stampede::engine::StateMachineBehaviourRegistry::Register<T>(#T)
