/*
 * Lets one Reflect method per type drive loading, copying, reference remapping and describing, by
 * passing it a different visitor each time. JsonReader sends each listed field through ReadValue,
 * which recurses into vectors, nested records and assets and queues object references in the
 * LoadContext for later. A copy runs FieldCollector on the source and FieldAssigner on the target,
 * then RefRemapper points references at the copied objects. ComponentTypes::Ensure wraps these
 * steps for one component type as plain functions in a registry, and LoadAsset shares loaded data
 * through AssetCache.
 */
#pragma once
// Field reflection: a component lists its fields once in `template <class V> void Reflect(V& v)`,
// and the same list loads it from JSON, copies it (with references remapped) and describes it.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <limits>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/MathTypes.h"
#include "engine/reflect/LoadContext.h"

namespace stampede::engine {

using Json = nlohmann::json;

// False unless the specialisation below matches, that is, unless T has a Reflect member that
// accepts a visitor.
template <class T, class = void> struct HasReflect : std::false_type {};
// A visitor that takes any field and does nothing; it appears only inside decltype, so its call is
// not run.
struct ReflectProbe {
    template <class F> void operator()(const char*, F&) {}
};
template <class T>
struct HasReflect<T, std::void_t<decltype(std::declval<T&>().Reflect(std::declval<ReflectProbe&>()))>> : std::true_type {};

// A record may check its fields once they are read: void OnLoaded(LoadContext&), which reports bad
// values through the context (so errors name the file and the JSON path) and repairs them.
template <class T, class = void> struct HasOnLoaded : std::false_type {};
template <class T>
struct HasOnLoaded<T, std::void_t<decltype(std::declval<T&>().OnLoaded(std::declval<LoadContext&>()))>>
    : std::true_type {};

template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsSharedPtr : std::false_type {};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// ---- shared data assets ("asset:path"), loaded once per type and path ----

// Specialise for assets that are not JSON (sounds, pictures); the default reads content/<path>.json.
template <class T> struct AssetLoader;

class AssetCache {
public:
    // Returns null when nothing is stored under this pair of type and path; one path may hold a
    // separate asset for each type.
    static std::shared_ptr<void> Find(std::type_index t, const std::string& path);
    static void Store(std::type_index t, const std::string& path, std::shared_ptr<void> asset);
    // Drops only the cache's share: whoever still holds a shared_ptr keeps the asset, and the next
    // load of that path reads it afresh.
    static void Clear();
};

// Content root and safe names, shared by resources and assets.
class ContentPaths {
public:
    static const std::string& Root();
    // Cached assets are keyed without the root, so a path loaded earlier keeps its old asset until
    // AssetCache::Clear.
    static void SetRoot(std::string root);
    // Rejects absolute paths, "..", backslashes and odd characters.
    static bool IsSafeName(const std::string& name);
    static std::string File(const std::string& name, const std::string& ext) { return Root() + "/" + name + ext; }
};

// Returns false after reporting to ctx when the file cannot be opened or parsed. It checks syntax
// only, so out may hold any JSON value, not just an object.
bool ReadJsonFile(const std::string& file, Json& out, LoadContext& ctx);

template <class T> std::shared_ptr<T> LoadAsset(const std::string& path, LoadContext& ctx);

// ---- reading fields from JSON ----

class JsonReader;
template <class F> void ReadValue(const Json& j, F& f, LoadContext& ctx);

// Reads an object's listed fields; keys that name no field are reported as warnings.
class JsonReader {
public:
    // Keeps references to both arguments, so they must outlive the reader.
    JsonReader(const Json& j, LoadContext& ctx) : j_(j), ctx_(ctx) {}
    template <class F> void operator()(const char* name, F& field) {
        // Noted even when the key is absent; WarnUnknown later compares the JSON against this
        // list.
        seen_.push_back(name);
        auto it = j_.find(name);
        // A missing key is no error: the field keeps the value it had, usually its default.
        if (it == j_.end()) return;
        PathScope scope(ctx_, std::string(name));
        ReadValue(*it, field, ctx_);
    }
    // Call it after Reflect has run, as seen_ is empty until then and every key would be reported.
    // alsoKnown names keys to accept although no field lists them.
    void WarnUnknown(std::initializer_list<const char*> alsoKnown = {}) {
        for (auto it = j_.begin(); it != j_.end(); ++it) {
            bool known = false;
            for (const char* s : seen_) known |= it.key() == s;
            for (const char* s : alsoKnown) known |= it.key() == s;
            if (!known) ctx_.Warning("unknown field \"" + it.key() + "\"");
        }
    }

private:
    const Json& j_;
    LoadContext& ctx_;
    // Stores the pointers, not the text, so Reflect must pass names that outlive the reader, such
    // as string literals.
    std::vector<const char*> seen_;
};

// The target may not exist yet while its tree is loading, so a path is queued in pendingRefs and
// the field stays as it was until assign runs. Only null takes effect at once.
template <class T> void ReadRef(const Json& j, Ref<T>& ref, LoadContext& ctx) {
    if (j.is_null()) {
        ref.Reset();
        return;
    }
    if (!j.is_string()) return ctx.Error("expected a reference path string");
    PendingRef p;
    p.path = j.get<std::string>();
    p.where = ctx.Where();
    // Transform is left out because assign takes it from the game object itself.
    p.wantsComponent = std::is_base_of_v<Component, T> && !std::is_same_v<T, Transform>;
    // The field's address is kept, so the object or vector that holds it must not move or die
    // before assign has run.
    Ref<T>* slot = &ref;
    p.assign = [slot](Object* o) {
        // Converts between an object and its parts: a Transform field accepts a game object and
        // takes its transform, and a GameObject field accepts a component and takes its owner.
        if constexpr (std::is_same_v<T, Transform>) {
            if (auto* go = dynamic_cast<GameObject*>(o)) o = go->transform();
        } else if constexpr (std::is_same_v<T, GameObject>) {
            if (auto* c = dynamic_cast<Component*>(o)) o = c->gameObject();
        }
        // Also null when o is null, so a target that was not found gives false and leaves the
        // field untouched.
        T* t = dynamic_cast<T*>(o);
        if (!t) return false;
        slot->Reset(t);
        return true;
    };
    ctx.pendingRefs.push_back(std::move(p));
}

// Picks its branch at compile time from the field's type. Order counts: bool is an integral type
// too, so it has to be tested first. A wrong kind of value is reported and leaves the field
// unchanged, and the load goes on, so one pass can report several errors.
template <class F> void ReadValue(const Json& j, F& f, LoadContext& ctx) {
    using T = std::remove_cv_t<F>;
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) return ctx.Error("expected true or false");
        f = j.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (!j.is_number()) return ctx.Error("expected an integer");
        double d = j.get<double>();
        // 3.0 is accepted for an integer field and 3.5 is not.
        if (d != std::floor(d)) return ctx.Error("expected an integer, got a fraction");
        // Converting a double outside the type's range is undefined; refuse it.
        if (!(d >= double(std::numeric_limits<T>::min()) && d < std::ldexp(1.0, std::numeric_limits<T>::digits)))
            return ctx.Error("integer out of range");
        f = T(d);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) return ctx.Error("expected a number");
        double d = j.get<double>();
        if (!std::isfinite(d)) return ctx.Error("expected a finite number");
        f = T(d);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) return ctx.Error("expected a string");
        f = j.get<std::string>();
    } else if constexpr (IsRef<T>::value) {
        ReadRef(j, f, ctx);
    } else if constexpr (IsSharedPtr<T>::value) {
        using A = typename T::element_type;
        if (j.is_null()) {
            f.reset();
        } else if (j.is_string()) {
            std::string s = j.get<std::string>();
            if (s.rfind("asset:", 0) != 0) return ctx.Error("expected \"asset:<path>\" or an inline object");
            // "asset:units/runner" loads the path "units/runner", and fields naming the same path
            // share one object. A failed load leaves the pointer null.
            f = LoadAsset<A>(s.substr(6), ctx);
        } else {
            // An inline object belongs to this field alone and does not enter the cache.
            auto a = std::make_shared<A>();
            ReadValue(j, *a, ctx);
            f = std::move(a);
        }
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) return ctx.Error("expected an array");
        f.clear();
        // Sized in full before any element is read, because ReadRef keeps the addresses of
        // elements; growing during the loop would move them. The array replaces earlier contents,
        // so [] empties the vector.
        f.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            PathScope scope(ctx, i);
            ReadValue(j[i], f[i], ctx);
        }
    } else if constexpr (HasReflect<T>::value) {
        if (!j.is_object()) return ctx.Error("expected an object");
        JsonReader r(j, ctx);
        f.Reflect(r);
        r.WarnUnknown();
        // Runs once the fields are read and while the path still points at this record, so its
        // messages carry the right location.
        if constexpr (HasOnLoaded<T>::value) f.OnLoaded(ctx);
    } else {
        // Other types rely on the JSON library's own conversion, which throws on a mismatch;
        // caught here, it becomes an ordinary load error.
        try {
            f = j.get<T>();
        } catch (const std::exception& e) {
            ctx.Error(std::string("unexpected value: ") + e.what());
        }
    }
}

// ---- copying (instantiation) ----

// Originals to copies while a tree is copied: an open-addressed table keyed by instance id. Clearing bumps
// a stamp instead of touching the slots, so a kept table copies the next tree without allocating or sorting.
class RemapTable {
public:
    void Add(const Object* from, Object* to) {
        // Keeps the table at most half full, so a probe is sure to meet a free slot and stop. With
        // 64 slots the 33rd entry grows it first, since 33 * 2 is over 64.
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        Insert(from->GetInstanceID(), to);
    }
    Object* Find(uint32_t index, uint32_t gen) const {
        if (slots_.empty()) return nullptr;
        // Must equal the id that Add got from GetInstanceID: generation in the high half, index in
        // the low, so generation 3 and index 7 give 0x300000007.
        const uint64_t id = (uint64_t(gen) << 32) | index;
        // Works as a modulo only because the size is a power of two: 64 at first, then doubled.
        const size_t mask = slots_.size() - 1;
        for (size_t i = Home(id) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            // A slot with another stamp counts as free and ends the search. That holds because
            // entries are not removed one by one, which would leave gaps in a probe run.
            if (s.stamp != stamp_) return nullptr;
            if (s.id == id) return s.to;
        }
    }
    void Clear() {
        count_ = 0;
        if (++stamp_ == 0) { // wrapped: old stamps could read as live
            for (Slot& s : slots_) s.stamp = 0;
            stamp_ = 1;
        }
    }

private:
    struct Slot {
        uint64_t id = 0;
        Object* to = nullptr;
        uint32_t stamp = 0;
    };
    // The low bits of a product depend only on equally low bits of the id, so the shift takes the
    // slot from better mixed ones.
    static size_t Home(uint64_t id) { return size_t((id * 0x9E3779B97F4A7C15ull) >> 24); }
    // Of two entries for one original the later wins, as an assignment would.
    void Insert(uint64_t id, Object* to) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = Home(id) & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.stamp != stamp_) {
                s = {id, to, stamp_};
                ++count_;
                return;
            }
            if (s.id == id) {
                s.to = to;
                return;
            }
        }
    }
    void Grow() {
        // Moves over only entries with the current stamp, leaving those of earlier trees behind.
        // New slots have stamp 0, which stamp_ never takes, so they read as free.
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
        count_ = 0;
        for (const Slot& s : old)
            if (s.stamp == stamp_) Insert(s.id, s.to);
    }
    std::vector<Slot> slots_;
    uint32_t stamp_ = 1;
    size_t count_ = 0;
};

// Records the address of each field in Reflect order, without its type; the list is valid only
// while the source object stays in place.
class FieldCollector {
public:
    std::vector<void*> fields;
    template <class F> void operator()(const char*, F& f) { fields.push_back(const_cast<void*>(static_cast<const void*>(&f))); }
};

// Matches fields to the collected addresses by position, and the cast trusts that both sides are
// the same type. Reflect must therefore list the same fields in the same order for every object,
// not depending on its values.
class FieldAssigner {
public:
    explicit FieldAssigner(const std::vector<void*>& src) : src_(src) {}
    template <class F> void operator()(const char*, F& f) {
        // Plain assignment: vectors are copied, assets become shared, and references still point
        // at the originals until RefRemapper runs.
        if (i_ < src_.size()) f = *static_cast<const F*>(src_[i_]);
        ++i_;
    }

private:
    const std::vector<void*>& src_;
    size_t i_ = 0;
};

// Redirects references whose target was copied along with the tree; one that points outside it is
// not in the table and stays as it is. Run it after all copies have been added, or references to
// the later ones are missed.
class RefRemapper {
public:
    explicit RefRemapper(const RemapTable& t) : table_(t) {}
    template <class F> void operator()(const char*, F& f) { Remap(f); }

private:
    template <class F> void Remap(F& f) {
        using T = std::remove_cv_t<F>;
        if constexpr (IsRef<T>::value) {
            if (f.generation() == 0) return;
            if (Object* o = table_.Find(f.index(), f.generation())) {
                using E = std::remove_pointer_t<decltype(f.get())>;
                // A copy has its original's type, so the reference's own type fits it.
                assert(dynamic_cast<E*>(o) == static_cast<E*>(o));
                f.Reset(static_cast<E*>(o));
            }
        } else if constexpr (IsVector<T>::value) {
            for (auto& e : f) Remap(e);
        } else if constexpr (HasReflect<T>::value) {
            // Recurses with this same visitor, so references inside nested records are found too.
            // Shared assets are not entered, as the copy uses the same ones as its original.
            f.Reflect(*this);
        }
    }
    const RemapTable& table_;
};

// Describes fields as JSON (debugging, tools).
class JsonWriter {
public:
    Json out = Json::object();
    template <class F> void operator()(const char* name, F& f) { out[name] = Write(f); }

private:
    template <class F> Json Write(const F& f) {
        using T = std::remove_cv_t<F>;
        if constexpr (IsRef<T>::value) {
            auto* o = f.get();
            // Writes the target's name, not its path, so the output is for reading and cannot be
            // loaded back as a reference.
            return o ? Json(static_cast<const Object*>(o)->name) : Json(nullptr);
        } else if constexpr (IsSharedPtr<T>::value) {
            return f ? Json("<asset>") : Json(nullptr);
        } else if constexpr (IsVector<T>::value) {
            Json a = Json::array();
            for (auto& e : f) a.push_back(Write(e));
            return a;
        } else if constexpr (HasReflect<T>::value) {
            JsonWriter w;
            // Reflect is a non-const member, but this visitor only reads the fields.
            const_cast<T&>(f).Reflect(w);
            return w.out;
        } else if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
            return Json(f);
        } else if constexpr (std::is_enum_v<T>) {
            return Json(int(f));
        } else if constexpr (requires(Json& j, const T& v) { to_json(j, v); }) {
            Json j;
            to_json(j, f);
            return j;
        } else {
            return Json("<value>");
        }
    }
};

// ---- component types ----

struct ComponentType {
    std::string name;
    const std::type_info* type = nullptr;
    // Captureless lambdas from Ensure, so plain pointers are enough. The ones that take a
    // component cast it to the registered type without a check; pass only components of exactly
    // that type.
    std::unique_ptr<Component> (*create)() = nullptr;
    void (*load)(Component&, const Json&, LoadContext&) = nullptr;
    void (*copy)(const Component& src, Component& dst) = nullptr;
    void (*remap)(Component&, const RemapTable&) = nullptr;
    Json (*describe)(Component&) = nullptr;
};

class ComponentTypes {
public:
    static const ComponentType* Find(std::string_view name);
    // Matches the exact type, not a base class, and returns null when it is not registered.
    static const ComponentType* Find(const std::type_info& t);
    static void Add(ComponentType t);
    static std::vector<std::string> Names();
    // The view points into the registry, whose entries are not removed; it is empty for an
    // unregistered type.
    static std::string_view NameOf(const Component& c);

    // Registers T on the first call and returns the same entry after that, so a name given later
    // has no effect. Without a name the entry gets the compiler's type name.
    template <class T> static const ComponentType* Ensure(const char* name = nullptr) {
        if (auto* t = Find(typeid(T))) return t;
        ComponentType ct;
        ct.name = name ? name : typeid(T).name();
        ct.type = &typeid(T);
        ct.create = []() -> std::unique_ptr<Component> {
            auto c = std::make_unique<T>();
            // Set here because this is where the concrete type is still known; callers see only a
            // Component.
            c->SetCallbackMask(CallbackMaskOf<T>());
            return c;
        };
        ct.load = [](Component& c, const Json& j, LoadContext& ctx) {
            if constexpr (HasReflect<T>::value) {
                JsonReader r(j, ctx);
                static_cast<T&>(c).Reflect(r);
                // These two keys stand beside the fields in a component's JSON without being
                // listed by Reflect.
                r.WarnUnknown({"type", "enabled"});
                if constexpr (HasOnLoaded<T>::value) static_cast<T&>(c).OnLoaded(ctx);
            }
        };
        ct.copy = [](const Component& src, Component& dst) {
            if constexpr (HasReflect<T>::value) {
                // The field list is kept for the next copy (taken out while in use, should a copy nest).
                thread_local std::vector<void*> kept;
                FieldCollector col;
                col.fields = std::move(kept);
                col.fields.clear();
                const_cast<T&>(static_cast<const T&>(src)).Reflect(col);
                FieldAssigner as(col.fields);
                static_cast<T&>(dst).Reflect(as);
                kept = std::move(col.fields);
            }
            // The enabled flag is no reflected field, so it is copied separately, after the fields
            // are in place.
            dst.SetEnabled(src.enabled());
        };
        ct.remap = [](Component& c, const RemapTable& t) {
            if constexpr (HasReflect<T>::value) {
                RefRemapper r(t);
                static_cast<T&>(c).Reflect(r);
            }
        };
        ct.describe = [](Component& c) -> Json {
            JsonWriter w;
            if constexpr (HasReflect<T>::value) static_cast<T&>(c).Reflect(w);
            return w.out;
        };
        Add(std::move(ct));
        // Looked up again because ct was moved from; the address to hand out is that of the
        // registry's own entry.
        return Find(typeid(T));
    }
};

// Registers a component type under its class name for templates: one line in its .cpp file.
#define STAMPEDE_REGISTER_COMPONENT(T)                                                                 \
    static const bool stampede_registered_##T [[maybe_unused]] =                                      \
        (::stampede::engine::ComponentTypes::Ensure<T>(#T), true)

// ---- asset loading ----

template <class T> struct AssetLoader {
    static std::shared_ptr<T> Load(const std::string& path, LoadContext& ctx) {
        Json j;
        // The asset gets its own context, so its errors name its file and inner path, while the
        // caller's context receives one summary error.
        LoadContext fileCtx(ContentPaths::File(path, ".json"));
        if (!ReadJsonFile(fileCtx.file(), j, fileCtx)) {
            ctx.Error("cannot load asset \"" + path + "\"");
            return nullptr;
        }
        auto a = std::make_shared<T>();
        ReadValue(j, *a, fileCtx);
        if (!fileCtx.ok()) ctx.Error("asset \"" + path + "\" has errors");
        // Returned even with errors, so the fields that did read can be used; only an unreadable
        // file gives null.
        return a;
    }
};

template <class T> std::shared_ptr<T> LoadAsset(const std::string& path, LoadContext& ctx) {
    if (!ContentPaths::IsSafeName(path)) {
        ctx.Error("unsafe asset name \"" + path + "\"");
        return nullptr;
    }
    // The cast is sound because the type is part of the cache key.
    if (auto found = AssetCache::Find(typeid(T), path)) return std::static_pointer_cast<T>(found);
    auto a = AssetLoader<T>::Load(path, ctx);
    // Failures are not stored, so the next request tries the file again.
    if (a) AssetCache::Store(typeid(T), path, a);
    return a;
}

// For callers without a context: problems reach the log, but the caller sees only the pointer.
template <class T> std::shared_ptr<T> LoadAsset(const std::string& path) {
    LoadContext ctx(path);
    return LoadAsset<T>(path, ctx);
}

} // namespace stampede::engine
