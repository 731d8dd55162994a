#include "engine/platform/SaveStore.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <sqlite3.h>

namespace stampede::engine {
namespace fs = std::filesystem;

namespace {
const char* TypeName(const SaveStore::Value& v) {
    static constexpr const char* kNames[] = {"an int", "a float", "a string"};
    return kNames[v.index()];
}

// The codes that mean the bytes on disk are bad. An I/O error, a full disk, a lock or a read-only folder
// says nothing about the file: it is left where it is.
bool IsCorruptCode(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}
} // namespace

std::unique_ptr<SaveStore> SaveStore::InMemory() {
    return std::unique_ptr<SaveStore>(new SaveStore());
}

std::unique_ptr<SaveStore> SaveStore::Open(const std::string& dir) {
    auto store = InMemory();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        Log::Error(Str("SaveStore: cannot create the save folder ", dir, ": ", ec.message(),
                       "; progress is kept in memory only"));
        return store;
    }
    std::string path = (fs::path(dir) / kFileName).string();
    std::string why;
    OpenResult r;
    if (fs::is_directory(path, ec)) {
        r = OpenResult::Corrupt;
        why = "it is a folder, not a store file";
    } else {
        r = store->TryOpen(path, why);
    }
    if (r == OpenResult::Corrupt) {
        std::string aside = MoveAside(path);
        if (aside.empty()) {
            Log::Error(Str("SaveStore: ", path, " is unreadable (", why,
                           ") and cannot be moved aside; progress is kept in memory only"));
            return store;
        }
        Log::Error(Str("SaveStore: ", path, " is unreadable (", why, "); moved it to ", aside,
                       " and started a fresh store"));
        r = store->TryOpen(path, why);
    }
    if (r == OpenResult::Ok) return store;
    if (!fs::exists(path, ec)) {
        Log::Error(Str("SaveStore: cannot create ", path, " (", why, "); progress is kept in memory only"));
        return store;
    }
    // The file may be whole: the disk, the folder or a lock is in the way. Never touch it; play on with
    // what can still be read from it, and save nothing this run.
    const bool read = store->LoadReadOnly(path);
    Log::Error(Str("SaveStore: cannot open ", path, " for writing (", why, "); the file is left untouched, ",
                   read ? "progress is read from it" : "its progress cannot be read either",
                   " and nothing is saved this run"));
    return store;
}

bool SaveStore::LoadReadOnly(const std::string& path) {
    // Read-only first (sees the journal); when even that needs what is failing, the main file alone.
    const std::string uris[] = {"file:" + path + "?mode=ro", "file:" + path + "?immutable=1"};
    for (const std::string& uri : uris) {
        if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
            Load()) {
            Close();
            return true;
        }
        Close();
    }
    values_.clear();
    return false;
}

SaveStore::~SaveStore() {
    Close();
}

void SaveStore::Close() {
    for (sqlite3_stmt** s : {&upsert_, &delete_, &deleteAll_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    path_.clear();
}

SaveStore::OpenResult SaveStore::Fail(std::string& why, bool schemaStatement) {
    int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
    if (why.empty()) why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    Close();
    values_.clear();
    // SQLITE_ERROR from a statement on our own table means the table is not ours (wrong columns).
    if (schemaStatement && (code & 0xff) == SQLITE_ERROR) {
        why = "not a store of this game: " + why;
        return OpenResult::Corrupt;
    }
    return IsCorruptCode(code) ? OpenResult::Corrupt : OpenResult::Failed;
}

SaveStore::OpenResult SaveStore::TryOpen(const std::string& path, std::string& why) {
    why.clear();
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return Fail(why);
    // Another instance holding a write lock should delay us briefly, not fail the write.
    sqlite3_busy_timeout(db_, 100);

    // WAL: a killed process never leaves a half-written store. synchronous=NORMAL rather than FULL: writes
    // happen on the main thread in the middle of a frame, and FULL's fsync on every commit can stall a frame
    // on slow phone storage. NORMAL still loses nothing when the process is killed (the common way a phone
    // app dies); only a power cut may roll back the last few commits, which at worst replays a level.
    if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail(why);
    if (sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail(why);

    std::string check;
    auto onRow = [](void* out, int, char** values, char**) {
        auto& s = *static_cast<std::string*>(out);
        if (s.empty() && values[0]) s = values[0];
        return 0;
    };
    // The full check, not quick_check: it also finds an index that disagrees with its table (a key held
    // twice), and the store is a few dozen rows.
    if (sqlite3_exec(db_, "PRAGMA integrity_check", onRow, &check, nullptr) != SQLITE_OK) return Fail(why);
    if (check != "ok") {
        why = Str("integrity check: ", check);
        Close();
        values_.clear();
        return OpenResult::Corrupt;
    }
    if (sqlite3_exec(db_, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value)", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        return Fail(why);
    // A prefs table of another shape is a file we do not understand: moved aside like a damaged one.
    if (!Load()) return Fail(why, true);

    // Prepared once and reused by every write.
    const char* upsert = "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
    if (sqlite3_prepare_v3(db_, upsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db_, "DELETE FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &delete_,
                           nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db_, "DELETE FROM prefs", -1, SQLITE_PREPARE_PERSISTENT, &deleteAll_, nullptr) !=
            SQLITE_OK)
        return Fail(why, true);
    path_ = path;
    return OpenResult::Ok;
}

bool SaveStore::Load() {
    values_.clear();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, value FROM prefs", -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        std::string key = k ? k : "";
        switch (sqlite3_column_type(stmt, 1)) {
        case SQLITE_INTEGER: {
            sqlite3_int64 v = sqlite3_column_int64(stmt, 1);
            values_[key] = int(std::clamp<sqlite3_int64>(v, INT_MIN, INT_MAX));
            break;
        }
        case SQLITE_FLOAT:
            values_[key] = float(sqlite3_column_double(stmt, 1));
            break;
        case SQLITE_TEXT: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            values_[key] = std::string(t, std::size_t(sqlite3_column_bytes(stmt, 1)));
            break;
        }
        default:
            Log::Warning(Str("SaveStore: key \"", key, "\" holds no int, float or string; ignored"));
        }
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

std::string SaveStore::MoveAside(const std::string& path) {
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        std::string aside = Str(path, ".corrupt-", n);
        if (fs::exists(aside, ec)) continue;
        fs::rename(path, aside, ec);
        if (ec) return "";
        // The journal belongs to the bad file: keep it beside it, and never let it replay into the fresh one.
        if (fs::exists(path + "-wal", ec)) fs::rename(path + "-wal", aside + "-wal", ec);
        fs::remove(path + "-shm", ec);
        return aside;
    }
    return "";
}

bool SaveStore::Step(sqlite3_stmt* stmt, std::string_view what) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc == SQLITE_DONE) return true;
    const int code = sqlite3_extended_errcode(db_);
    const std::string why = sqlite3_errmsg(db_);
    if (IsCorruptCode(code) && !recovering_) return RecoverFromCorruptWrite(why);
    Log::Error(Str("SaveStore: cannot ", what, " in ", path_, ": ", why,
                   "; the value is kept in memory for this run"));
    return false;
}

// The quick check at open does not read every page; damage found by a write would otherwise fail every
// write of every later run. The file is moved aside and a fresh one gets every value known now.
bool SaveStore::RecoverFromCorruptWrite(const std::string& why) {
    const std::string path = path_;
    auto values = values_;
    Close();
    std::string aside = MoveAside(path);
    std::string openWhy;
    if (aside.empty() || TryOpen(path, openWhy) != OpenResult::Ok) {
        values_ = std::move(values);
        Log::Error(Str("SaveStore: ", path, " turned out damaged while writing (", why,
                       ") and cannot be replaced; progress is kept in memory only"));
        return false;
    }
    Log::Error(Str("SaveStore: ", path, " turned out damaged while writing (", why, "); moved it to ", aside,
                   " and started a fresh store with the values read so far"));
    recovering_ = true;
    for (auto& [key, value] : values)
        Write(key, value);
    recovering_ = false;
    return db_ != nullptr;
}

const SaveStore::Value* SaveStore::Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void SaveStore::Write(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    if (it == values_.end())
        it = values_.emplace(std::string(key), value).first;
    else
        it->second = value;
    if (!db_) return;
    sqlite3_bind_text(upsert_, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    if (auto* i = std::get_if<int>(&value))
        sqlite3_bind_int64(upsert_, 2, *i);
    else if (auto* f = std::get_if<float>(&value))
        sqlite3_bind_double(upsert_, 2, double(*f));
    else {
        auto& s = std::get<std::string>(value);
        sqlite3_bind_text(upsert_, 2, s.data(), int(s.size()), SQLITE_TRANSIENT);
    }
    Step(upsert_, Str("write key \"", key, "\""));
}

int SaveStore::GetInt(std::string_view key, int defaultValue) const {
    const Value* v = Find(key);
    if (!v) return defaultValue;
    if (auto* i = std::get_if<int>(v)) return *i;
    Log::Warning(Str("SaveStore: key \"", key, "\" holds ", TypeName(*v), ", not an int"));
    return defaultValue;
}

int SaveStore::GetIntInRange(std::string_view key, int defaultValue, int min, int max) {
    int v = GetInt(key, defaultValue);
    if (v >= min && v <= max) return v;
    Log::Error(Str("SaveStore: stored \"", key, "\" is ", v, ", outside ", min, " to ", max, "; reset to ",
                   defaultValue));
    SetInt(key, defaultValue);
    return defaultValue;
}

float SaveStore::GetFloatInRange(std::string_view key, float defaultValue, float min, float max) {
    float v = GetFloat(key, defaultValue);
    if (v >= min && v <= max) return v; // false for NaN
    Log::Error(Str("SaveStore: stored \"", key, "\" is ", v, ", outside ", min, " to ", max, "; reset to ",
                   defaultValue));
    SetFloat(key, defaultValue);
    return defaultValue;
}

float SaveStore::GetFloat(std::string_view key, float defaultValue) const {
    const Value* v = Find(key);
    if (!v) return defaultValue;
    if (auto* f = std::get_if<float>(v)) return *f;
    Log::Warning(Str("SaveStore: key \"", key, "\" holds ", TypeName(*v), ", not a float"));
    return defaultValue;
}

std::string SaveStore::GetString(std::string_view key, std::string_view defaultValue) const {
    const Value* v = Find(key);
    if (!v) return std::string(defaultValue);
    if (auto* s = std::get_if<std::string>(v)) return *s;
    Log::Warning(Str("SaveStore: key \"", key, "\" holds ", TypeName(*v), ", not a string"));
    return std::string(defaultValue);
}

bool SaveStore::HasKey(std::string_view key) const {
    return Find(key) != nullptr;
}

void SaveStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    if (!db_) return;
    sqlite3_bind_text(delete_, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    Step(delete_, Str("delete key \"", key, "\""));
}

void SaveStore::DeleteAll() {
    values_.clear();
    if (db_) Step(deleteAll_, "delete all keys");
}

} // namespace stampede::engine
