#pragma once
// The player's persistent key-value store: ints, floats and strings in one SQLite file in the save folder.
// Every write commits at once; reads come from a memory copy loaded at open. Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace stampede::engine {

class SaveStore {
public:
    using Value = std::variant<int, float, std::string>;
    static constexpr std::string_view kFileName = "prefs.db";

    // Opens or creates dir/prefs.db, creating dir. Never fails: a damaged file (or a folder, or a database
    // of another shape) is moved aside and a fresh store starts. When the file cannot be opened for
    // writing (I/O error, full disk, read-only folder) it is left untouched, its values are read if they
    // can be, and the store keeps every change in memory for this run.
    static std::unique_ptr<SaveStore> Open(const std::string& dir);
    static std::unique_ptr<SaveStore> InMemory();

    ~SaveStore();
    SaveStore(const SaveStore&) = delete;
    SaveStore& operator=(const SaveStore&) = delete;

    bool IsPersistent() const { return db_ != nullptr; }
    const std::string& Path() const { return path_; } // empty for a memory store

    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
    // Reads a value that must lie in min…max; an impossible one (a damaged or edited store) is logged,
    // replaced by the default in the store and the default is returned.
    int GetIntInRange(std::string_view key, int defaultValue, int min, int max);
    float GetFloatInRange(std::string_view key, float defaultValue, float min, float max);
    void SetInt(std::string_view key, int value) { Write(key, Value(value)); }
    void SetFloat(std::string_view key, float value) { Write(key, Value(value)); }
    void SetString(std::string_view key, std::string_view value) { Write(key, Value(std::string(value))); }
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();
    std::size_t Count() const { return values_.size(); }

private:
    enum class OpenResult { Ok, Corrupt, Failed };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    SaveStore() = default;
    OpenResult TryOpen(const std::string& path, std::string& why);
    OpenResult Fail(std::string& why, bool schemaStatement = false);
    bool Load();
    bool LoadReadOnly(const std::string& path);
    void Close();
    void Write(std::string_view key, Value value);
    bool Step(sqlite3_stmt* stmt, std::string_view what);
    bool RecoverFromCorruptWrite(const std::string& why);
    const Value* Find(std::string_view key) const;
    static std::string MoveAside(const std::string& path);

    std::unordered_map<std::string, Value, KeyHash, std::equal_to<>> values_;
    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    bool recovering_ = false;
};

} // namespace stampede::engine
