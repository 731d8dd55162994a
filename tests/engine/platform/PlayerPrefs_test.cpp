/*
 * Checks a process-wide preference front end that passes typed reads and writes on to one current
 * store. With nothing opened the calls land in memory; Open switches to a folder on disk, and
 * SetStore to a store that the caller provides. That choice is static and outlives a test, so the
 * fixture closes it before and after each one.
 */
#include "engine/platform/PlayerPrefs.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace stampede::engine {
namespace {
using test::TempDir;

class PlayerPrefsTest : public ::testing::Test {
protected:
    void SetUp() override { PlayerPrefs::Close(); }
    void TearDown() override { PlayerPrefs::Close(); }
};

TEST_F(PlayerPrefsTest, WorksInMemoryWithoutAStore) {
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("UserID", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetFloat("levelOpenPercentage"), 0.0f);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "");
    PlayerPrefs::SetInt("Level", 3);
    PlayerPrefs::SetFloat("levelOpenPercentage", 0.4f);
    PlayerPrefs::SetString("name", "x");
    PlayerPrefs::Save();
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 3);
    EXPECT_EQ(PlayerPrefs::GetFloat("levelOpenPercentage"), 0.4f);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "x");
    EXPECT_FALSE(PlayerPrefs::Store().IsPersistent());
    PlayerPrefs::DeleteKey("Level");
    EXPECT_FALSE(PlayerPrefs::HasKey("Level"));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("name"));
}

TEST_F(PlayerPrefsTest, OpenedStoreKeepsValuesAcrossRuns) {
    TempDir dir;
    ASSERT_TRUE(PlayerPrefs::Open(dir.path()));
    PlayerPrefs::SetInt("SessionCount", 2);
    // The 0 read after Close shows that the value went away with the file store, so the 2 read
    // after the second Open can only have come from disk.
    PlayerPrefs::Close();
    EXPECT_EQ(PlayerPrefs::GetInt("SessionCount"), 0); // memory again
    ASSERT_TRUE(PlayerPrefs::Open(dir.path()));
    EXPECT_EQ(PlayerPrefs::GetInt("SessionCount"), 2);
}

TEST_F(PlayerPrefsTest, SetStoreRoutesCallsToTheCallersStore) {
    auto mine = SaveStore::InMemory();
    mine->SetInt("totalCoin", 99);
    PlayerPrefs::SetStore(mine.get());
    EXPECT_EQ(&PlayerPrefs::Store(), mine.get());
    EXPECT_EQ(PlayerPrefs::GetInt("totalCoin"), 99);
    PlayerPrefs::SetInt("Level", 5);
    EXPECT_EQ(mine->GetInt("Level"), 5);
    // The caller's store dies at the end of this body, before TearDown runs, so the raw pointer
    // has to be taken out first.
    PlayerPrefs::SetStore(nullptr);
    EXPECT_FALSE(PlayerPrefs::HasKey("totalCoin"));
}

} // namespace
} // namespace stampede::engine
