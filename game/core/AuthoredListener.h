#pragma once
// Event lists authored on templates: each entry names a component (a "#Path:Type" reference) and one of
// its methods. Run-time listeners are kept apart, so removing them leaves the authored entries in place.
//
// Methods are found by name in a table the listening classes fill at start-up (STAMPEDE_LISTENER_METHOD).
// An entry is resolved on its first call and the result kept, so raising an event allocates nothing.
#include <functional>
#include <map>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace stampede {

// The methods listeners may name, per argument list.
template <class... Args> struct ListenerMethods {
    using Fn = void (*)(engine::Component&, Args&...);
    using Key = std::pair<std::type_index, std::string>;
    static std::map<Key, Fn>& Table() {
        static std::map<Key, Fn> table;
        return table;
    }
    static bool Register(std::type_index type, std::string name, Fn fn) {
        Table()[Key{type, std::move(name)}] = fn;
        return true;
    }
    static Fn Find(const engine::Component& c, const std::string& name) {
        auto it = Table().find(Key{std::type_index(typeid(c)), name});
        return it == Table().end() ? nullptr : it->second;
    }
};

struct AuthoredListener {
    engine::Ref<engine::Component> target;
    std::string method;

    template <class V> void Reflect(V& v) {
        v("target", target);
        v("method", method);
    }

    // Resolution cache, not authored.
    using AnyFn = void (*)();
    AnyFn resolved = nullptr;
    const engine::Component* resolvedFor = nullptr;
};

// A multicast list whose listeners take `Args&...`.
template <class... Args> class AuthoredEvent {
public:
    using Methods = ListenerMethods<Args...>;
    using RuntimeFn = std::function<void(Args&...)>;

    std::vector<AuthoredListener> listeners;

    template <class V> void Reflect(V& v) { v("listeners", listeners); }

    void AddListener(RuntimeFn fn) {
        if (fn) runtime_.push_back(std::move(fn));
    }
    // Run-time listeners only; the authored entries stay.
    void RemoveAllListeners() { runtime_.clear(); }
    size_t runtimeCount() const { return runtime_.size(); }
    bool empty() const { return listeners.empty() && runtime_.empty(); }

    // Authored entries in order, then run-time listeners in the order added. A listener added while
    // the list is raised is called from the next raise on.
    void Invoke(Args&... args) {
        for (size_t k = 0, n = listeners.size(); k < n && k < listeners.size(); ++k)
            CallAuthored(listeners[k], args...);
        for (size_t k = 0, n = runtime_.size(); k < n && k < runtime_.size(); ++k)
            runtime_[k](args...);
    }

private:
    static void CallAuthored(AuthoredListener& l, Args&... args) {
        engine::Component* c = l.target.get();
        if (!c || !c->isActiveAndEnabled()) return;
        if (l.resolvedFor != c) {
            l.resolvedFor = c;
            l.resolved = reinterpret_cast<AuthoredListener::AnyFn>(Methods::Find(*c, l.method));
            if (!l.resolved)
                engine::Log::Warning("Event listener: \"" + c->gameObject()->name + "\" has no method \"" +
                                     l.method + "\"");
        }
        if (!l.resolved) return;
        reinterpret_cast<typename Methods::Fn>(l.resolved)(*c, args...);
    }

    std::vector<RuntimeFn> runtime_;
};

} // namespace stampede

// Makes `Type::Method(args...)` callable by name from authored lists whose listeners take `Args&...`.
#define STAMPEDE_LISTENER_METHOD(Type, Method, ...)                                                      \
    static const bool stampede_listener_##Type##_##Method [[maybe_unused]] =                             \
        ::stampede::ListenerMethods<__VA_ARGS__>::Register(                                              \
            typeid(Type), #Method, [](::stampede::engine::Component& c, auto&... a) {                    \
                static_cast<Type&>(c).Method(a...);                                                      \
            })
