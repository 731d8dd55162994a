#pragma once
// Small readers shared by the clip and controller loaders: a wrong value is reported with its JSON
// path and the default is kept.
#include <cmath>
#include <initializer_list>
#include <string>

#include "engine/reflect/Reflect.h"

namespace stampede::engine::animjson {

inline float Float(const Json& obj, const char* key, float fallback, LoadContext& ctx) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_number() || !std::isfinite(it->get<double>())) {
        PathScope scope(ctx, std::string(key));
        ctx.Error("expected a finite number");
        return fallback;
    }
    return it->get<float>();
}

inline bool Bool(const Json& obj, const char* key, bool fallback, LoadContext& ctx) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_boolean()) {
        PathScope scope(ctx, std::string(key));
        ctx.Error("expected true or false");
        return fallback;
    }
    return it->get<bool>();
}

inline int Int(const Json& obj, const char* key, int fallback, LoadContext& ctx) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_number() || it->get<double>() != std::floor(it->get<double>())) {
        PathScope scope(ctx, std::string(key));
        ctx.Error("expected an integer");
        return fallback;
    }
    return it->get<int>();
}

inline std::string String(const Json& obj, const char* key, const std::string& fallback, LoadContext& ctx) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_string()) {
        PathScope scope(ctx, std::string(key));
        ctx.Error("expected a string");
        return fallback;
    }
    return it->get<std::string>();
}

// Warns about keys that are not in the list (typos would otherwise be silently ignored).
inline void WarnUnknown(const Json& obj, std::initializer_list<const char*> known, LoadContext& ctx) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool ok = false;
        for (const char* k : known)
            ok |= it.key() == k;
        if (!ok) ctx.Warning("unknown field \"" + it.key() + "\"");
    }
}

// "asset:anim/clips/Run" or "anim/clips/Run" -> "anim/clips/Run".
inline std::string AssetPath(const std::string& s) {
    return s.rfind("asset:", 0) == 0 ? s.substr(6) : s;
}

} // namespace stampede::engine::animjson
