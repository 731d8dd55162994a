/*
 * Checks how the save folder is chosen and how it is locked. A --save-dir argument comes first,
 * then XDG_DATA_HOME, then HOME, so the tests pin those variables for a scope and compare the
 * resulting path strings. The lock test lets one holder take a folder, sees a second refused, and
 * sees it succeed once the first is destroyed.
 */
#include "engine/platform/SaveDir.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace stampede::engine {
namespace {

// Sets or clears an environment variable for one scope.
class EnvOverride {
public:
    EnvOverride(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied into a string at once, because setenv may invalidate the pointer
        // that getenv returned. If the variable was unset, old_ stays without a value and the
        // destructor unsets it again.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvOverride() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SaveDirTest, FolderComesFromArgumentsThenEnvironment) {
    // XDG_DATA_HOME counts only as an absolute path, so relative/data falls through to HOME. An
    // argument is taken as given, even when relative. A --save-dir with nothing after it and the
    // longer --save-directory=/x are both passed over.
    struct Case {
        std::optional<std::string> xdg, home;
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {"/data-home", "/home/player", {}, "/data-home/stampede"},
        {std::nullopt, "/home/player", {}, "/home/player/.local/share/stampede"},
        {"", "/home/player", {}, "/home/player/.local/share/stampede"},
        {"relative/data", "/home/player", {}, "/home/player/.local/share/stampede"},
        {"/data-home", "/home/player", {"--headless", "--save-dir", "/saves/a"}, "/saves/a"},
        {"/data-home", "/home/player", {"--save-dir=/saves/b", "--frames", "3"}, "/saves/b"},
        {"/data-home", "/home/player", {"--save-dir", "rel/saves"}, "rel/saves"},
        {"/data-home", "/home/player", {"--save-dir"}, "/data-home/stampede"},
        {"/data-home", "/home/player", {"--save-directory=/x"}, "/data-home/stampede"},
    };
    for (auto& c : cases) {
        EnvOverride xdg("XDG_DATA_HOME", c.xdg);
        EnvOverride home("HOME", c.home);
        EXPECT_EQ(SaveDir::FromArgs(c.args), c.expected) << c.expected;
    }
}

TEST(SaveDirTest, ResolvePrefersTheOverride) {
    EnvOverride xdg("XDG_DATA_HOME", "/data-home");
    EXPECT_EQ(SaveDir::Resolve(""), "/data-home/stampede");
    EXPECT_EQ(SaveDir::Resolve("/elsewhere"), "/elsewhere");
    EXPECT_EQ(SaveDir::Default(), "/data-home/stampede");
}

} // namespace
// Two games on one save folder would fight over the store; the second one is told and stays out.
TEST(SaveDirLockTest, OneHolderPerFolderAndReleasedWithTheHolder) {
    test::TempDir dir;
    std::string why;
    // Starts as true so that the false expected below proves that a successful Acquire writes it.
    bool busy = true;
    auto first = std::make_unique<SaveDirLock>();
    ASSERT_TRUE(first->Acquire(dir / "save", why, busy)) << why;
    EXPECT_FALSE(busy);
    // Both holders live in one process, so the lock has to tell holders apart and not just
    // processes.
    SaveDirLock second;
    EXPECT_FALSE(second.Acquire(dir / "save", why, busy));
    EXPECT_TRUE(busy);
    EXPECT_EQ(why, "another game is already running on the save folder " + (dir / "save"));
    first.reset();
    EXPECT_TRUE(second.Acquire(dir / "save", why, busy)) << why;
}

} // namespace stampede::engine
