// Which level comes next, what is stored, and how the theme progress moves on.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <fstream>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"

using namespace stampede;
using engine::PlayerPrefs;
namespace fs = std::filesystem;

namespace {

// A content folder of our own with tiny level templates (a root that only carries a LevelScript).
class LevelFolder {
public:
    LevelFolder() {
        // mkdtemp replaces the X characters in place with a unique name, so it needs a writable
        // string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "stampede-levels-XXXXXX").string();
        if (char* p = mkdtemp(pattern.data())) root_ = p;
        fs::create_directories(root_ + "/Levels");
        fs::create_directories(root_ + "/Bonus");
        oldRoot_ = engine::ContentPaths::Root();
        engine::ContentPaths::SetRoot(root_);
        // Drops templates already loaded from the old root; otherwise a name that exists in both
        // folders could still give the old one.
        engine::Resources::Unload();
    }
    ~LevelFolder() {
        // Unloaded before the old root returns, so that no test template is served under the real
        // content folder.
        engine::Resources::Unload();
        engine::ContentPaths::SetRoot(oldRoot_);
        // The error code form does not throw, which matters in a destructor; a failed clean-up is
        // ignored.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void Add(const std::string& folder, const std::string& name) {
        // The stream is a temporary, so the file is closed and complete when the statement ends
        // and can be loaded at once.
        std::ofstream(root_ + "/" + folder + "/" + name + ".json")
            << R"({"name": ")" << name << R"(", "components": [{"type": "LevelScript"}]})";
    }
    void AddFile(const std::string& relative) { std::ofstream(root_ + "/" + relative) << "{}"; }
    const std::string& root() const { return root_; }

private:
    std::string root_, oldRoot_;
};

// The level count and current level are static and the store is shared, so each test starts by
// clearing all three.
class LevelSequence : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerPrefs::Close();
        LevelManager::LevelCount = 0;
        LevelManager::_currentLevel.Reset();
    }
    void TearDown() override { PlayerPrefs::Close(); }

    // Returns the manager inactive. The caller can still set options, theme pool or stored values,
    // and then activates it, which is when the store is read.
    LevelManager* MakeManager(std::vector<std::string> names, std::vector<std::string> bonus = {"B0", "B1"}) {
        auto* go = scene.CreateGameObject("Levels");
        go->SetActive(false);
        auto* m = go->AddComponent<LevelManager>();
        m->_levelNames = std::move(names);
        m->_bonusLevelNames = std::move(bonus);
        return m;
    }

    engine::Engine engine{{.headless = true}};
    engine::Scene scene{"Levels"};
};

// The name index is the count plus one, so count 0 gives the second name. The first comes up only
// after wrapping.
TEST_F(LevelSequence, FreshInstallStartsAtCountZeroWithTheSecondName) {
    auto* m = MakeManager({"A", "B", "C"});
    m->gameObject()->SetActive(true); // Awake loads the store
    EXPECT_EQ(LevelManager::LevelCount, 0);
    EXPECT_EQ(m->GetLevelName(), "B");
}

TEST_F(LevelSequence, NamesSkipBonusLevelsAndWrap) {
    auto* m = MakeManager({"A", "B", "C"}, {"B0", "B1"});
    struct Case {
        int count;
        bool normal;
        std::string name;
    };
    // Every fifth level is a bonus level: counts 4, 9 and 14. Normal levels leave the bonus ones
    // out before wrapping: count 5 has one bonus level before it, so (5 - 1 + 1) % 3 = 2 gives
    // "C". Bonus levels have a sequence of their own, so 14 is the third and wraps to "B0".
    const Case cases[] = {{0, true, "B"}, {1, true, "C"},   {2, true, "A"},
                          {3, true, "B"}, {4, false, "B0"}, {5, true, "C"},
                          {6, true, "A"}, {9, false, "B1"}, {14, false, "B0"}};
    for (const Case& c : cases) {
        LevelManager::LevelCount = c.count;
        ASSERT_EQ(LevelManager::IsNormalLevel(c.count), c.normal) << c.count;
        EXPECT_EQ(c.normal ? m->GetLevelName() : m->GetBonusName(), c.name) << c.count;
    }
}

TEST_F(LevelSequence, SendNewLevelBuildsFromTheFolderAndReplacesTheOldLevel) {
    LevelFolder folder;
    for (auto n : {"A", "B", "C"})
        folder.Add("Levels", n);
    folder.Add("Bonus", "B0");
    auto* m = MakeManager({"A", "B", "C"}, {"B0"});
    m->gameObject()->SetActive(true);
    engine::LogCapture log; // the tiny levels have no road; their build complains, which is fine here

    // Called directly, without stepping a frame first, so this is the first level in the test.
    LevelScript* first = m->SendNewLevel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject()->name, "B");
    EXPECT_EQ(m->GetLevel(), first);

    // A fail keeps the count: the same level again, and the old one is gone at the end of the frame.
    engine::Ref<LevelScript> old(first);
    LevelScript* again = m->SendNewLevel();
    EXPECT_EQ(again->gameObject()->name, "B");
    // Destroying is deferred to the end of the frame, so the old reference only turns empty after
    // this step.
    engine.Step();
    EXPECT_FALSE(old);

    // A win moves on.
    m->IncLevelCount();
    // The count is now 1, which gives the third name.
    EXPECT_EQ(m->SendNewLevel()->gameObject()->name, "C");
    LevelManager::LevelCount = 4;
    EXPECT_EQ(m->SendNewLevel()->gameObject()->name, "B0");
}

TEST_F(LevelSequence, GenerationStartListenersHearEveryNewLevel) {
    LevelFolder folder;
    // Only "B" is needed, since count 0 asks for the second name.
    folder.Add("Levels", "B");
    auto* m = MakeManager({"A", "B"});
    m->gameObject()->SetActive(true);
    engine::LogCapture log;
    int started = 0;
    m->onLevelGenerationStart += [&] { ++started; };
    m->SendNewLevel();
    EXPECT_EQ(started, 1);
}

TEST_F(LevelSequence, IncLevelCountStoresCountAndThemeProgress) {
    auto* m = MakeManager({"A", "B"});
    m->levelThemePool = {std::make_shared<ThemeList>(), std::make_shared<ThemeList>()};
    m->gameObject()->SetActive(true);
    // Loads the theme's progress first, as a starting level does, before the wins are added to it.
    m->GetLevelTheme()->GetThemeList();
    for (int i = 0; i < 4; ++i)
        m->IncLevelCount();
    EXPECT_EQ(LevelManager::LevelCount, 4);
    EXPECT_EQ(PlayerPrefs::GetInt("Level", -1), 4);
    // Each win adds 25 percent, so four make 100, while the index within the theme counts the wins
    // themselves.
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("levelOpenPercentage", -1), 100.0f);
    EXPECT_EQ(PlayerPrefs::GetInt("themeLevelIndex", -1), 4);
}

TEST_F(LevelSequence, StartLevelOptionOverridesTheStoredCount) {
    PlayerPrefs::SetInt("Level", 3);
    auto* m = MakeManager({"A", "B"});
    // The option beats the stored 3, and the chosen count is written back to the store.
    m->_setStartLevel = true;
    m->_levelIndex = 12;
    m->gameObject()->SetActive(true);
    EXPECT_EQ(LevelManager::LevelCount, 12);
    EXPECT_EQ(PlayerPrefs::GetInt("Level", -1), 12);
}

TEST_F(LevelSequence, StoredCountAndThemeIndexAreLoadedOnCreation) {
    PlayerPrefs::SetInt("Level", 7);
    // Despite its key, this value is the position in the theme pool; the theme tests below use it
    // that way.
    PlayerPrefs::SetInt("bonusLevelIndex", 1);
    auto* m = MakeManager({"A", "B"});
    m->gameObject()->SetActive(true);
    EXPECT_EQ(LevelManager::LevelCount, 7);
    EXPECT_EQ(m->bonusLevelIndex, 1);
}

// A damaged or edited store must never crash the game: every impossible stored value is reset to its
// default where it is read, logged, and the level still builds.
TEST_F(LevelSequence, ImpossibleStoredValuesAreResetAndTheGamePlaysOn) {
    // A case uses either the int or the float, as isFloat says; the other value is ignored.
    struct Case {
        const char* key;
        int stored; // ints
        float storedFloat;
        bool isFloat;
    } cases[] = {
        {"Level", -5, 0, false},
        {"Level", INT_MAX, 0, false},
        {"Level", INT_MIN, 0, false},
        {"bonusLevelIndex", INT_MAX, 0, false},
        {"bonusLevelIndex", -1, 0, false},
        {"themeLevelIndex", INT_MAX, 0, false},
        {"themeLevelIndex", -3, 0, false},
        {"levelOpenPercentage", 0, -25.0f, true},
        {"levelOpenPercentage", 0, 1e30f, true},
        {"levelOpenPercentage", 0, std::numeric_limits<float>::quiet_NaN(), true},
    };
    LevelFolder folder;
    for (const char* n : {"A", "B"})
        folder.Add("Levels", n);
    folder.Add("Bonus", "B0");
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.isFloat ? c.storedFloat : float(c.stored)));
        // All cases run inside one test, so the resets that SetUp does once have to be repeated
        // here for each.
        PlayerPrefs::Close();
        LevelManager::LevelCount = 0;
        LevelManager::_currentLevel.Reset();
        if (c.isFloat)
            PlayerPrefs::SetFloat(c.key, c.storedFloat);
        else
            PlayerPrefs::SetInt(c.key, c.stored);
        // Has to exist before the activation, since the bad value is reported at the moment it is
        // read.
        engine::LogCapture log;
        auto* m = MakeManager({"A", "B"});
        m->levelThemePool = {std::make_shared<ThemeList>(), std::make_shared<ThemeList>()};
        m->gameObject()->SetActive(true); // Awake reads the store, Start builds the level
        auto theme = m->GetLevelTheme();
        // The two progress values are read here and not on waking, so without this call their
        // cases would never touch the bad value.
        theme->GetThemeList();
        EXPECT_EQ(LevelManager::LevelCount, 0);
        EXPECT_EQ(m->bonusLevelIndex, 0);
        EXPECT_EQ(theme->levelIndex, 0);
        // An exact comparison also catches a NaN that slipped through, because NaN equals nothing.
        EXPECT_EQ(theme->levelOpenPercentage, 0.0f);
        bool logged = false;
        // Matches the start of the message up to the key. The value's printed form is left open,
        // as it differs between ints, huge floats and NaN.
        for (auto& l : log.lines())
            logged |= l.level == engine::LogLevel::Error &&
                      l.text.starts_with(std::string("SaveStore: stored \"") + c.key + "\" is ");
        EXPECT_TRUE(logged);
        // The default must also be written back, so the next start finds a valid value. The -1
        // fallback tells a stored zero from a missing key.
        if (c.isFloat)
            EXPECT_EQ(PlayerPrefs::GetFloat(c.key, -1), 0.0f);
        else
            EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), 0);
        ASSERT_NE(m->SendNewLevel(), nullptr);
        m->IncLevelCount();
        EXPECT_EQ(PlayerPrefs::GetInt("Level", -1), 1);
        // Removes this case's manager and lets the frame finish, so that the next case does not
        // run beside it.
        engine::Destroy(m->gameObject());
        engine.Step();
    }
}

// ---- themes ----

class ThemeProgress : public LevelSequence {
protected:
    // The pool is filled before activation, so the manager wakes with its themes present.
    LevelManager* Pool(int n) {
        auto* m = MakeManager({"A", "B"});
        for (int i = 0; i < n; ++i)
            m->levelThemePool.push_back(std::make_shared<ThemeList>());
        m->gameObject()->SetActive(true);
        return m;
    }
    // What a level does when it starts and again when it builds its road.
    std::shared_ptr<ThemeList> LevelStart(LevelManager* m) {
        // The order matters. GetLevelTheme decides by the progress held in memory and may move on
        // to the next theme; GetThemeList then loads the stored progress into the theme it
        // returned.
        auto t = m->GetLevelTheme();
        t->GetThemeList();
        return t;
    }
};

TEST_F(ThemeProgress, FourWinsCompleteAThemeAndTheNextLevelStartsTheNextTheme) {
    auto* m = Pool(3);
    auto theme = LevelStart(m);
    EXPECT_EQ(theme, m->levelThemePool[0]);
    for (int i = 0; i < 4; ++i) {
        // Called twice for each level, because a level looks its theme up both on starting and on
        // building its road. The repeat must not advance anything while the theme is unfinished.
        LevelStart(m);
        LevelStart(m);
        m->IncLevelCount();
    }
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("levelOpenPercentage", -1), 100.0f);
    EXPECT_EQ(PlayerPrefs::GetInt("themeLevelIndex", -1), 4);
    // The next level: the in-memory record is at 100, so the theme advances and its progress starts again.
    auto next = LevelStart(m);
    EXPECT_EQ(next, m->levelThemePool[1]);
    EXPECT_EQ(m->bonusLevelIndex, 1);
    EXPECT_EQ(PlayerPrefs::GetInt("bonusLevelIndex", -1), 1);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("levelOpenPercentage", -1), 0.0f);
    EXPECT_EQ(PlayerPrefs::GetInt("themeLevelIndex", -1), 0);
}

TEST_F(ThemeProgress, AThemeCompletedInAnEarlierRunAdvancesOnTheSecondLookup) {
    // The store as four wins leave it: 100 percent and index 4, with the move to the next theme
    // still to come.
    PlayerPrefs::SetFloat("levelOpenPercentage", 100.0f);
    PlayerPrefs::SetInt("themeLevelIndex", 4);
    auto* m = Pool(3);
    EXPECT_EQ(LevelStart(m), m->levelThemePool[0]); // in memory still 0 %: loads 100 %
    EXPECT_EQ(LevelStart(m), m->levelThemePool[1]); // now it sees 100 % and moves on
}

TEST_F(ThemeProgress, AdvancingNeverReachesTheLastEntryOfThePool) {
    auto* m = Pool(3);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        m->GetNextTheme();
        seen.push_back(m->bonusLevelIndex);
    }
    // With three entries the index wraps before the last one, so it alternates between 0 and 1 and
    // never reaches 2.
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0}));
    // With two entries only index 0 is left, so advancing stays where it is.
    auto* two = Pool(2);
    two->GetNextTheme();
    EXPECT_EQ(two->bonusLevelIndex, 0);
}

// Starting a level directly (the --level-index flag) leaves the count and theme state that winning every
// level before it would have left.
TEST_F(ThemeProgress, StartingAtACountMatchesWinningEveryLevelBeforeIt) {
    // Pools of 1 and 2 have only theme 0 to use, while a pool of 4 moves through indices 0 to 2.
    for (int poolSize : {1, 2, 4}) {
        // Counts 3, 4 and 5 lie around the first bonus level, at count 4, and the first completed
        // theme, after four wins. The larger ones take in later rounds.
        for (int count : {0, 1, 3, 4, 5, 8, 9, 13, 23}) {
            PlayerPrefs::Close();
            LevelManager::LevelCount = 0;
            auto* played = Pool(poolSize);
            for (int i = 0; i < count; ++i) {
                LevelStart(played);
                LevelStart(played);
                played->IncLevelCount();
            }
            // One more lookup after the last win, as the next level would do. A theme that has
            // just reached 100 percent moves on here, so both sides are compared in the state a
            // level really starts with.
            const auto playedTheme = LevelStart(played);
            const int playedIndex = played->bonusLevelIndex;
            const float playedPercent = playedTheme->levelOpenPercentage;
            const int playedWithin = playedTheme->levelIndex;

            // Emptied again, so the direct start cannot pick up what the played run has stored.
            PlayerPrefs::Close();
            LevelManager::LevelCount = 0;
            auto* direct = Pool(poolSize);
            direct->StartFromLevelCount(count);
            const auto directTheme = LevelStart(direct);
            const std::string what = "pool " + std::to_string(poolSize) + ", count " + std::to_string(count);
            EXPECT_EQ(LevelManager::LevelCount, count) << what;
            EXPECT_EQ(PlayerPrefs::GetInt("Level", -1), count) << what;
            EXPECT_EQ(direct->bonusLevelIndex, playedIndex) << what;
            EXPECT_FLOAT_EQ(directTheme->levelOpenPercentage, playedPercent) << what;
            EXPECT_EQ(directTheme->levelIndex, playedWithin) << what;
        }
    }
}

TEST_F(ThemeProgress, ResetAndSaveUseTheSharedKeys) {
    // Uses plain ThemeList objects without a manager: saving one and loading into another shows
    // that the progress is stored once for all themes, not for each.
    ThemeList t;
    t.levelOpenPercentage = 50;
    t.levelIndex = 2;
    t.SaveThemeList();
    ThemeList other;
    other.GetThemeList();
    EXPECT_FLOAT_EQ(other.levelOpenPercentage, 50.0f);
    EXPECT_EQ(other.levelIndex, 2);
    // Clears the store as well as the object, as the next two checks read it back.
    other.Reset();
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("levelOpenPercentage", -1), 0.0f);
    EXPECT_EQ(PlayerPrefs::GetInt("themeLevelIndex", -1), 0);
    // A list without themes gives null, so callers have to expect that.
    EXPECT_EQ(t.GetRandomTheme(), nullptr);
}

// ---- authoring ----

TEST_F(LevelSequence, AuthoringListsJsonTemplatesAndReportsMissingNames) {
    LevelFolder folder;
    folder.Add("Levels", "L01");
    folder.Add("Levels", "L02");
    // A file that is not a JSON template must be left out of the listed names.
    folder.AddFile("Levels/notes.txt");
    folder.Add("Bonus", "B01");
    auto* m = MakeManager({});
    engine::LogCapture log;
    // Works in two steps: the names found go into the temporary list, and SetLevelNames then takes
    // them over into the real one.
    m->GetLevelNames(folder.root());
    std::vector<std::string> names = m->_tempLevelNames;
    // A directory listing comes in no guaranteed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"L01", "L02"}));
    EXPECT_TRUE(log.Contains("2 adet level temp array içine konuldu."));
    m->SetLevelNames();
    EXPECT_TRUE(log.Contains("Level isimleri asıl array içine aktarıldı."));
    EXPECT_EQ(m->_levelNames.size(), 2u);

    // A name with no file behind it; the check must report this one and leave "L01" alone.
    m->_levelNames.push_back("L09");
    log.Clear();
    m->CheckLevelNames(folder.root());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Error name level :  L09"));
    EXPECT_FALSE(log.Contains("Error name level :  L01"));

    // Bonus names go straight into the real list, without the separate taking-over step that level
    // names need.
    m->GetBonuseNames(folder.root());
    EXPECT_EQ(m->_bonusLevelNames, (std::vector<std::string>{"B01"}));
    m->_bonusLevelNames.push_back("B07");
    log.Clear();
    m->CheckBonusNames(folder.root());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Error name bonus :  B07"));
    // The log was cleared just before the check, so this message shows that the check lists the
    // folder again and finds its one file.
    EXPECT_TRUE(log.Contains("1 adet level temp array içine konuldu."));
}

} // namespace
