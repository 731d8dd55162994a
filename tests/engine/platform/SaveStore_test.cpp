/*
 * Exercises a typed key-value store kept in an SQLite file, prefs.db, and its behaviour when that
 * file is damaged or out of reach. Tests of persistence write through one store, close it and open
 * the folder again, since only a second Open proves that values came from disk. Two kinds of
 * failure are kept apart: content that cannot be used as a store is moved to a .corrupt-N name and
 * replaced, while I/O errors leave the file alone and play continues in memory. Captured log lines
 * show which of the two paths was taken.
 */
#include "engine/platform/SaveStore.h"

#include "FaultVfs.h"
#include "TempDir.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <random>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stampede::engine {
namespace {
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// Matches any part of a line's text but only at the exact level, so an expected error that was
// logged as a warning counts as absent.
bool HasLine(const LogCapture& log, LogLevel level, std::string_view part) {
    for (auto& l : log.lines())
        if (l.level == level && l.text.find(part) != std::string::npos) return true;
    return false;
}

// Picks the setter from the type held in the variant, so one table can drive all three. Whatever
// is neither int nor float must be a string, or std::get throws.
void Set(SaveStore& s, const std::string& key, const SaveStore::Value& v) {
    if (auto* i = std::get_if<int>(&v))
        s.SetInt(key, *i);
    else if (auto* f = std::get_if<float>(&v))
        s.SetFloat(key, *f);
    else
        s.SetString(key, std::get<std::string>(v));
}

SaveStore::Value Get(const SaveStore& s, const std::string& key, const SaveStore::Value& like) {
    if (std::holds_alternative<int>(like)) return s.GetInt(key, -777);
    if (std::holds_alternative<float>(like)) return s.GetFloat(key, -777.0f);
    return s.GetString(key, "<none>");
}

// Edge values for each type: the int limits, a very small float, quotes, and non-ASCII text in
// both a key and a value. The explicit length 3 in withNul keeps the bytes from the NUL onwards;
// built from the bare literal, the string would end after the "a".
const std::vector<std::pair<std::string, SaveStore::Value>> kValues = {
    {"Level", 7},
    {"zero", 0},
    {"intMin", INT_MIN},
    {"intMax", INT_MAX},
    {"levelOpenPercentage", 0.4f},
    {"negativeFloat", -1234.5625f},
    {"tinyFloat", 1e-30f},
    {"name", std::string("Rün & Co \"quoted\"")},
    {"empty", std::string()},
    {"withNul", std::string("a\0b", 3)},
    {"ключ", std::string("unicode key")},
};

TEST(SaveStoreTest, ValuesOfEachTypeSurviveReopening) {
    TempDir dir;
    {
        auto store = SaveStore::Open(dir.path());
        ASSERT_TRUE(store->IsPersistent());
        for (auto& [key, value] : kValues)
            Set(*store, key, value);
        for (auto& [key, value] : kValues)
            EXPECT_EQ(Get(*store, key, value), value) << key;
    }
    auto store = SaveStore::Open(dir.path());
    // Reading the known keys back would not reveal extra rows, so the count is compared as well.
    EXPECT_EQ(store->Count(), kValues.size());
    for (auto& [key, value] : kValues)
        EXPECT_EQ(Get(*store, key, value), value) << key;
}

TEST(SaveStoreTest, MissingKeysGiveTheDefault) {
    TempDir dir;
    auto store = SaveStore::Open(dir.path());
    EXPECT_EQ(store->GetInt("UserID", -1), -1);
    EXPECT_EQ(store->GetInt("SessionCount"), 0);
    EXPECT_EQ(store->GetFloat("levelOpenPercentage"), 0.0f);
    EXPECT_EQ(store->GetFloat("levelOpenPercentage", 0.2f), 0.2f);
    EXPECT_EQ(store->GetString("name"), "");
    EXPECT_EQ(store->GetString("name", "anon"), "anon");
    EXPECT_FALSE(store->HasKey("UserID"));
}

TEST(SaveStoreTest, ReadingAsTheWrongTypeWarnsAndGivesTheDefault) {
    TempDir dir;
    auto store = SaveStore::Open(dir.path());
    store->SetFloat("levelOpenPercentage", 0.6f);
    store->SetInt("Level", 3);
    // Capturing starts after the two writes, so the warnings can only come from the mismatched
    // reads.
    LogCapture log;
    // Nothing is converted between types: 0.6 is not cut to 0, and the int 3 is not widened to
    // 3.0. The caller's default comes back instead.
    EXPECT_EQ(store->GetInt("levelOpenPercentage", 5), 5);
    EXPECT_EQ(store->GetString("Level", "x"), "x");
    EXPECT_EQ(store->GetFloat("Level", 1.5f), 1.5f);
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning, "SaveStore: key \"levelOpenPercentage\" holds a float, not an int"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "SaveStore: key \"Level\" holds an int, not a string"));
    // Writing another type replaces the value.
    store->SetString("Level", "three");
    EXPECT_EQ(store->GetString("Level"), "three");
}

TEST(SaveStoreTest, OverwriteHasKeyDeleteKeyAndDeleteAllPersist) {
    TempDir dir;
    {
        auto store = SaveStore::Open(dir.path());
        store->SetInt("Level", 1);
        store->SetInt("Level", 2);
        store->SetInt("totalCoin", 150);
        store->SetString("UserName", "x");
        EXPECT_TRUE(store->HasKey("totalCoin"));
        store->DeleteKey("totalCoin");
        // Deleting a key that does not exist must leave the store working and the other keys in
        // place.
        store->DeleteKey("neverSet");
        EXPECT_FALSE(store->HasKey("totalCoin"));
    }
    {
        auto store = SaveStore::Open(dir.path());
        EXPECT_EQ(store->GetInt("Level"), 2);
        EXPECT_FALSE(store->HasKey("totalCoin"));
        EXPECT_TRUE(store->HasKey("UserName"));
        store->DeleteAll();
        EXPECT_EQ(store->Count(), 0u);
        // Written after DeleteAll in the same session. After reopening, this must be the one key
        // left, which shows both that the wipe reached the disk and that it did not take the later
        // write with it.
        store->SetInt("afterDeleteAll", 9);
    }
    auto store = SaveStore::Open(dir.path());
    EXPECT_EQ(store->Count(), 1u);
    EXPECT_EQ(store->GetInt("afterDeleteAll"), 9);
}

TEST(SaveStoreTest, UsesTheDocumentedFileAndCreatesTheFolder) {
    TempDir dir;
    // None of the three nested folders exists yet, so Open has to create the whole chain.
    std::string nested = dir / "a/b/save";
    auto store = SaveStore::Open(nested);
    EXPECT_TRUE(store->IsPersistent());
    EXPECT_EQ(store->Path(), nested + "/prefs.db");
    EXPECT_TRUE(fs::is_regular_file(nested + "/prefs.db"));
}

TEST(SaveStoreTest, UnusableFolderFallsBackToMemory) {
    TempDir dir;
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the test runs with; a write-protected folder would not stop root.
    WriteFile(dir / "file", "not a folder");
    LogCapture log;
    auto store = SaveStore::Open(dir / "file/save");
    EXPECT_FALSE(store->IsPersistent());
    EXPECT_TRUE(HasLine(log, LogLevel::Error, "progress is kept in memory only"));
    store->SetInt("Level", 4);
    EXPECT_EQ(store->GetInt("Level"), 4);
}

// The store must come back whole after the process dies at any moment of a write.
TEST(SaveStoreTest, KilledWriterLeavesTheLastOrPreviousValue) {
    TempDir dir;
    const int killAfter[] = {1, 37, 150, 400};
    int lastSeen = 0;
    // All rounds share one folder, so each writer resumes from the counter that the killed one
    // before it left behind.
    for (int target : killAfter) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            Log::SetStderr(false);
            // Opened after the fork because an SQLite connection must not be carried into a child
            // process. The parent opens its own store only once the child is gone.
            auto store = SaveStore::Open(dir.path());
            int start = store->GetInt("counter");
            for (int i = start + 1; i < start + 1000000; ++i) {
                // The two writes are committed separately and in this order, and the report
                // follows both. The file can therefore be ahead of the pipe by one step at most,
                // which is what the checks after the kill allow for.
                store->SetInt("counter", i);
                store->SetString("mirror", std::to_string(i));
                if (write(fds[1], &i, sizeof i) != sizeof i) break; // reported only once committed
            }
            // Leaves without running the exit handlers or flushing the buffers inherited from the
            // parent, and without returning into the test runner.
            _exit(0);
        }
        // The parent's copy of the write end has to be closed, or the draining loop after the kill
        // would never see end of file and would block.
        close(fds[1]);
        int committed = 0, v = 0, reads = 0;
        // For a target of 37 the kill comes after 37 reports have been read, so at least 37 pairs
        // of writes are complete by then. The loop also ends if the child closes the pipe early.
        while (reads < target && read(fds[0], &v, sizeof v) == sizeof v) {
            committed = v;
            ++reads;
        }
        kill(child, SIGKILL);
        int status = 0;
        // Once the child has been reaped, no further report can arrive and its file locks are
        // gone, so both the draining and the reopening below see a final state.
        waitpid(child, &status, 0);
        // The writer may have run ahead of our reading: its last report is still in the pipe.
        while (read(fds[0], &v, sizeof v) == sizeof v)
            committed = v;
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended before it was killed";
        ASSERT_GT(committed, lastSeen);

        LogCapture log;
        auto store = SaveStore::Open(dir.path());
        EXPECT_TRUE(store->IsPersistent());
        EXPECT_FALSE(HasLine(log, LogLevel::Error, "SaveStore")) << "kill " << target;
        int counter = store->GetInt("counter");
        // The writer may have committed one more value after its last report.
        EXPECT_TRUE(counter == committed || counter == committed + 1) << counter << " vs " << committed;
        std::string mirror = store->GetString("mirror");
        // With counter at 38, mirror is 38 if the pair was finished and 37 if the kill fell
        // between the two commits. It can't be ahead, as it is written second.
        EXPECT_TRUE(mirror == std::to_string(counter) || mirror == std::to_string(counter - 1)) << mirror;
        lastSeen = counter;
    }
    // A kill in the middle of a write must not be taken for damage, so no round may have moved the
    // file aside.
    EXPECT_FALSE(fs::exists(dir / "prefs.db.corrupt-1"));
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string RandomBytes(std::size_t n) {
    std::mt19937 rng(12345);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(rng());
    return s;
}

TEST(SaveStoreTest, CorruptFileIsMovedAsideAndAFreshStoreStarts) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> damage;
    } cases[] = {
        {"text", [](const std::string& p) { WriteFile(p, "this is not a database\n"); }},
        {"random bytes", [](const std::string& p) { WriteFile(p, RandomBytes(16384)); }},
        {"damaged pages",
         [](const std::string& p) {
             std::string bytes = ReadFile(p);
             // A failed ASSERT here leaves only the lambda, not the test around it, and it
             // compiles because the lambda returns void.
             ASSERT_GT(bytes.size(), 8192u);
             // The junk is exactly as long as what it replaces, so the file keeps its size: of
             // 20480 bytes, 4096 stay and 16384 are overwritten.
             std::string junk = RandomBytes(bytes.size() - 4096);
             bytes.replace(4096, junk.size(), junk); // keep the header, ruin the tables
             WriteFile(p, bytes);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "prefs.db";
        {
            auto store = SaveStore::Open(dir.path());
            // 300 values of 40 bytes make 12000 bytes, enough to push the file past the 8192 that
            // the page damage requires. The store is closed at the end of this scope, before the
            // file is damaged.
            for (int i = 0; i < 300; ++i)
                store->SetString("key" + std::to_string(i), std::string(40, 'v'));
        }
        c.damage(path);
        const std::string damaged = ReadFile(path);

        LogCapture log;
        auto store = SaveStore::Open(dir.path());
        EXPECT_TRUE(store->IsPersistent());
        EXPECT_TRUE(HasLine(log, LogLevel::Error, "SaveStore: " + path + " is unreadable"));
        EXPECT_TRUE(
            HasLine(log, LogLevel::Error, "moved it to " + path + ".corrupt-1 and started a fresh store"));
        EXPECT_EQ(ReadFile(path + ".corrupt-1"), damaged);
        EXPECT_EQ(store->Count(), 0u);
        store->SetInt("Level", 12);
        // Without this reset the assignment below would open the new store while the old one still
        // had the file open, because the right-hand side is evaluated first.
        store.reset();

        store = SaveStore::Open(dir.path());
        EXPECT_EQ(store->GetInt("Level"), 12);
        store.reset();

        // A second bad file does not overwrite the first one kept aside.
        WriteFile(path, "broken again");
        store = SaveStore::Open(dir.path());
        EXPECT_EQ(ReadFile(path + ".corrupt-1"), damaged);
        EXPECT_EQ(ReadFile(path + ".corrupt-2"), "broken again");
        EXPECT_EQ(store->Count(), 0u);
    }
}

// An I/O error says nothing about the file's bytes: a whole store must survive a run on a full or failing
// disk untouched, and the progress in it is still played.
TEST(SaveStoreTest, IoErrorsAtOpenLeaveTheFileUntouchedAndSaveNothing) {
    struct Case {
        const char* name;
        test::FaultVfs::Faults faults;
        // Tells whether the saved Level can still be read under the fault. With only writing
        // blocked, 23 is loaded and played on from; with failing reads nothing is loaded and the
        // default of -1 comes back.
        bool progressRead;
    } cases[] = {
        {"full disk (shared memory cannot grow)", {.shmMap = true, .write = true, .read = false}, true},
        {"failing reads", {.shmMap = false, .write = false, .read = true}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "prefs.db";
        {
            auto store = SaveStore::Open(dir.path());
            store->SetInt("Level", 23);
        }
        const std::string before = ReadFile(path);
        {
            // Declared before the store so that it is destroyed after it: the store must close
            // while the VFS it was opened through still exists. The end of this scope also puts
            // the later checks back on a working disk.
            test::FaultVfs vfs;
            test::FaultVfs::faults = c.faults;
            LogCapture log;
            auto store = SaveStore::Open(dir.path());
            EXPECT_FALSE(store->IsPersistent());
            EXPECT_TRUE(HasLine(log, LogLevel::Error, "SaveStore: cannot open " + path + " for writing ("));
            EXPECT_TRUE(HasLine(log, LogLevel::Error, "the file is left untouched"));
            EXPECT_FALSE(HasLine(log, LogLevel::Error, "moved it to"));
            EXPECT_EQ(store->GetInt("Level", -1), c.progressRead ? 23 : -1);
            store->SetInt("Level", 24); // plays on in memory
            EXPECT_EQ(store->GetInt("Level"), 24);
        }
        EXPECT_FALSE(fs::exists(path + ".corrupt-1"));
        EXPECT_EQ(ReadFile(path), before);
        // The 24 set during the faulty run lived in memory only, so a normal run finds the 23 from
        // before it.
        auto store = SaveStore::Open(dir.path());
        EXPECT_TRUE(store->IsPersistent());
        EXPECT_EQ(store->GetInt("Level"), 23);
    }
}

// Files that can never become a usable store are moved aside once, so later runs save again.
TEST(SaveStoreTest, AFolderOrAForeignDatabaseIsMovedAside) {
    struct Case {
        const char* name;
        // Puts something other than a store at the path before the first Open. The folder case has
        // a subfolder in it, so a non-empty folder has to be moved as a whole.
        std::function<void(const std::string& path)> make;
        const char* why;
    } cases[] = {
        {"a folder", [](const std::string& p) { fs::create_directories(p + "/inside"); },
         "it is a folder, not a store file"},
        {"prefs with other columns",
         [](const std::string& p) {
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE prefs (a, b, c); INSERT INTO prefs VALUES (1, 2, 3)", nullptr,
                          nullptr, nullptr);
             sqlite3_close(db);
         },
         "not a store of this game"},
        {"prefs without a key",
         [](const std::string& p) {
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             // The column names are those of a real store, but nothing makes key unique, so one
             // key could sit in several rows. Matching names alone must not be enough for the file
             // to be accepted.
             sqlite3_exec(db, "CREATE TABLE prefs (key, value)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "not a store of this game"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "prefs.db";
        c.make(path);
        LogCapture log;
        auto store = SaveStore::Open(dir.path());
        EXPECT_TRUE(store->IsPersistent());
        EXPECT_TRUE(HasLine(log, LogLevel::Error, c.why));
        EXPECT_TRUE(HasLine(log, LogLevel::Error, "moved it to " + path + ".corrupt-1"));
        EXPECT_TRUE(fs::exists(path + ".corrupt-1"));
        store->SetInt("Level", 3);
        store.reset();
        // This second run must find the replacement usable, which shows that the bad file is dealt
        // with once and not at every start.
        store = SaveStore::Open(dir.path());
        EXPECT_TRUE(store->IsPersistent());
        EXPECT_EQ(store->GetInt("Level"), 3);
    }
}

// Found by fuzzing: files whose index disagrees with their table (a key held twice) passed the quick check
// at open; every write then failed, or landed on one copy while the other was read back. The full check
// finds them at open.
TEST(SaveStoreTest, AnIndexThatDisagreesWithItsTableIsCaughtAtOpen) {
    for (const char* name : {"damage_found_by_a_write.db", "key_held_twice.db"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir / "prefs.db";
        // Open renames a file that it finds damaged, so the sample is copied into the temporary
        // folder and the corpus stays as it is.
        WriteFile(path, ReadFile(std::string(STAMPEDE_TEST_DIR) + "/fuzz/corpus/store/" + name));
        LogCapture log;
        {
            auto store = SaveStore::Open(dir.path());
            EXPECT_TRUE(HasLine(log, LogLevel::Error, "integrity check: "));
            EXPECT_TRUE(HasLine(log, LogLevel::Error, "moved it to " + path + ".corrupt-1"));
            store->SetInt("Level", 3);
        }
        auto store = SaveStore::Open(dir.path());
        EXPECT_EQ(store->GetInt("Level"), 3);
    }
}

// Damage that appears while the game runs (another writer, a failing disk) is found by the next write:
// the file is moved aside and what was read is carried into a fresh store, instead of every later write
// of every later run failing.
TEST(SaveStoreTest, DamageFoundByAWriteMovesTheFileAsideAndKeepsWhatWasRead) {
    TempDir dir;
    const std::string path = dir / "prefs.db";
    auto store = SaveStore::Open(dir.path());
    // 200 values of 60 bytes make 12000 bytes; keys and row overhead take the file past the 12288
    // that are asserted below.
    for (int i = 0; i < 200; ++i)
        store->SetString("key" + std::to_string(i), std::string(60, 'v'));
    store->SetInt("Level", 7);
    {
        // Another connection changes the file (so the store must read it again) and folds the journal in.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "UPDATE prefs SET value = 'w' WHERE key = 'key0'", nullptr, nullptr, nullptr);
        // Copies the write-ahead log into the main file and empties the log. Otherwise intact
        // pages in the log could stand in for the ones ruined below, and the damage would go
        // unseen.
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 3u * 4096);
    // Sparing the first page keeps the file header and the root of the schema intact, so the file
    // still looks like a database and the damage only shows when other pages are used. XOR with a
    // nonzero value changes every byte it touches, whatever it held.
    for (std::size_t i = 4096 + 8; i < bytes.size(); i += 7)
        bytes[i] = char(bytes[i] ^ 0x5a); // every page but the first
    WriteFile(path, bytes);

    LogCapture log;
    // The write that runs into the damage must not be lost in the recovery: after reopening, Level
    // is 8 and not the earlier 7.
    store->SetInt("Level", 8);
    EXPECT_TRUE(HasLine(log, LogLevel::Error, "turned out damaged while writing"));
    EXPECT_TRUE(HasLine(log, LogLevel::Error, "moved it to " + path + ".corrupt-1"));
    EXPECT_TRUE(store->IsPersistent());
    store->SetInt("SessionCount", 5);
    store.reset();

    store = SaveStore::Open(dir.path());
    EXPECT_TRUE(store->IsPersistent());
    EXPECT_EQ(store->GetInt("Level"), 8);
    EXPECT_EQ(store->GetInt("SessionCount"), 5);
    // This key was not touched after the damage, so finding it shows that the other values are
    // carried over too, not just the one being written.
    EXPECT_EQ(store->GetString("key199"), std::string(60, 'v'));
}

TEST(SaveStoreTest, MemoryStoreBehavesLikeAFileStore) {
    // Runs the same value table as the file test, so both kinds of store are held to the same
    // results without a folder being involved.
    auto store = SaveStore::InMemory();
    EXPECT_FALSE(store->IsPersistent());
    EXPECT_EQ(store->Path(), "");
    for (auto& [key, value] : kValues)
        Set(*store, key, value);
    for (auto& [key, value] : kValues)
        EXPECT_EQ(Get(*store, key, value), value) << key;
    store->DeleteKey("Level");
    EXPECT_FALSE(store->HasKey("Level"));
    store->DeleteAll();
    EXPECT_EQ(store->Count(), 0u);
}

} // namespace
} // namespace stampede::engine
