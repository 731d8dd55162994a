#pragma once
// The game's view of the persistent store: static calls on the store the app opened. Without one, values
// live in memory for the run (tests, tools).
#include "engine/platform/SaveStore.h"

#include <string>
#include <string_view>

namespace stampede::engine {

class PlayerPrefs {
public:
    // Opens dir/prefs.db and makes it current (owned here). False if it could only be held in memory.
    static bool Open(const std::string& dir);
    // Makes a store owned by the caller current; nullptr goes back to the memory store.
    static void SetStore(SaveStore* store);
    // Drops the current store (and the one Open made); later calls use a fresh memory store.
    static void Close();
    static SaveStore& Store();

    static int GetInt(std::string_view key, int defaultValue = 0) {
        return Store().GetInt(key, defaultValue);
    }
    static void SetInt(std::string_view key, int value) { Store().SetInt(key, value); }
    // Range-checked reads: see SaveStore.
    static int GetIntInRange(std::string_view key, int defaultValue, int min, int max) {
        return Store().GetIntInRange(key, defaultValue, min, max);
    }
    static float GetFloatInRange(std::string_view key, float defaultValue, float min, float max) {
        return Store().GetFloatInRange(key, defaultValue, min, max);
    }
    static float GetFloat(std::string_view key, float defaultValue = 0.0f) {
        return Store().GetFloat(key, defaultValue);
    }
    static void SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
    static std::string GetString(std::string_view key, std::string_view defaultValue = "") {
        return Store().GetString(key, defaultValue);
    }
    static void SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
    static bool HasKey(std::string_view key) { return Store().HasKey(key); }
    static void DeleteKey(std::string_view key) { Store().DeleteKey(key); }
    static void DeleteAll() { Store().DeleteAll(); }
    // Every write is already committed.
    static void Save() {}
};

} // namespace stampede::engine
