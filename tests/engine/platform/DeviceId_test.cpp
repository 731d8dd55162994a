/*
 * Checks how a device id is chosen: a hash derived from the first file that holds a valid machine
 * id, or else a random id kept in the save store. Compute takes the store and the file list as
 * arguments, so most tests work on temporary files and stores of their own. The last test goes
 * through Get instead and resets the cache and PlayerPrefs on both sides.
 */
#include "engine/platform/DeviceId.h"

#include "TempDir.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/platform/SaveStore.h"

#include <gtest/gtest.h>

#include <optional>

namespace stampede::engine {
namespace {
using test::TempDir;
using test::WriteFile;

constexpr const char* kMachineId = "0123456789abcdef0123456789abcdef";
// HMAC-SHA256 with the machine id as key over "stampede-device-id", computed with another tool.
constexpr const char* kDerived = "6b2e84f8a4c1cc26cf1daf9f0e4aeb972c707418a6d0d3d9e73a69b469a89996";

// Also true for an empty string, so the tests check the length separately.
bool IsLowerHex(const std::string& s) {
    return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(DeviceIdTest, DerivesAnAppSpecificHashOfTheMachineId) {
    EXPECT_EQ(DeviceId::FromMachineId(kMachineId), kDerived);
    // Only the last digit differs, so this fails if the end of the machine id is left out of the
    // hash.
    EXPECT_NE(DeviceId::FromMachineId("0123456789abcdef0123456789abcdee"), kDerived);
}

TEST(DeviceIdTest, UsesTheFirstUsableMachineIdFile) {
    struct Case {
        const char* name;
        std::optional<std::string> first, second;
        bool expectDerived;
    } cases[] = {
        {"first file", std::string(kMachineId) + "\n", std::nullopt, true},
        {"second file when the first is missing", std::nullopt, std::string(kMachineId) + "\n", true},
        {"second file when the first is empty", "", std::string(kMachineId), true},
        {"second file when the first is not set up", "uninitialized\n", std::string(kMachineId), true},
        {"random id when neither exists", std::nullopt, std::nullopt, false},
        {"random id when the id is not 32 hex digits", "0123456789abcdef\n",
         "zz23456789abcdef0123456789abcdef", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.first) WriteFile(dir / "machine-id", *c.first);
        if (c.second) WriteFile(dir / "dbus-machine-id", *c.second);
        auto store = SaveStore::InMemory();
        std::string id = DeviceId::Compute(store.get(), {dir / "machine-id", dir / "dbus-machine-id"});
        if (c.expectDerived) {
            EXPECT_EQ(id, kDerived);
            // A derived id can be worked out again from the file, so nothing may be stored for it.
            EXPECT_FALSE(store->HasKey(DeviceId::kStoreKey));
        } else {
            // A random id has 32 hex digits and a derived one 64, so the length tells them apart.
            EXPECT_EQ(id.size(), 32u);
            EXPECT_TRUE(IsLowerHex(id)) << id;
            EXPECT_EQ(store->GetString(DeviceId::kStoreKey), id);
        }
    }
}

TEST(DeviceIdTest, RandomIdIsGeneratedOnceAndKeptInTheStore) {
    TempDir dir;
    const std::vector<std::string> none = {dir / "no-such-file"};
    std::string first;
    {
        // This store is destroyed at the end of the block, so the reopened one can know the id
        // only from disk.
        auto store = SaveStore::Open(dir / "save");
        first = DeviceId::Compute(store.get(), none);
        EXPECT_EQ(DeviceId::Compute(store.get(), none), first);
    }
    auto reopened = SaveStore::Open(dir / "save");
    EXPECT_EQ(DeviceId::Compute(reopened.get(), none), first);
    auto other = SaveStore::InMemory();
    EXPECT_NE(DeviceId::Compute(other.get(), none), first); // another device
}

TEST(DeviceIdTest, GetIsStableAndNeverRevealsTheMachineId) {
    DeviceId::ResetCache();
    PlayerPrefs::Close();
    std::string id = DeviceId::Get(nullptr);
    EXPECT_EQ(DeviceId::Get(nullptr), id);
    // Both lengths are accepted, since it depends on the machine whether a usable id file exists.
    EXPECT_TRUE(id.size() == 64 || id.size() == 32) << id;
    EXPECT_TRUE(IsLowerHex(id)) << id;
    std::string machine = test::ReadFile("/etc/machine-id");
    // Without this check an empty string would be searched for, which find reports at position 0,
    // and the test would fail.
    if (machine.size() >= 32) {
        EXPECT_EQ(id.find(machine.substr(0, 32)), std::string::npos);
    }
    DeviceId::ResetCache();
    PlayerPrefs::Close();
}

} // namespace
} // namespace stampede::engine
