/*
 * Checks the rules by which units, modules and patterns pick pieces, and how a manager's holders
 * become the levels of a matrix. The fixture builds these objects in memory, without content
 * files, and seeds the random generator so that runs repeat. The first tests draw from single
 * entries, where each draw changes state that the next one depends on: the unit's pass through its
 * pieces and the modules' weights. The later ones run whole generations through holder and manager
 * components on one object and check which levels are kept, added or dropped.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/math/Random.h"
#include "game/levels/LevelMatrixHolder.h"
#include "game/levels/LevelMatrixManager.h"

using namespace stampede;
using namespace stampede::engine;

namespace {
class MatrixGenerator : public ::testing::Test {
protected:
    // Runs after the engine and scene members are built, so the draws of the test start from this
    // seed.
    void SetUp() override { Random::InitState(7); }
    GameObject* Piece(const std::string& name) { return scene.CreateGameObject(name); }
    // Gives every piece the same randomizable flag; a test that needs a mix changes single entries
    // afterwards. An empty list is allowed and makes a unit that yields nothing.
    std::shared_ptr<LevelUnit> Unit(std::vector<GameObject*> ps, bool randomizable = true) {
        auto u = std::make_shared<LevelUnit>();
        for (GameObject* p : ps) {
            TemplatesAndRandomizable t;
            t.isRandomizable = randomizable;
            t.template_ = p;
            u->unitTemplates.push_back(t);
        }
        return u;
    }
    // Links both ways: the module draws from the unit, and the unit finds its module's colour for
    // the results.
    std::shared_ptr<LevelModule> Module(std::shared_ptr<LevelUnit> u, std::vector<IntPair> intervals,
                                        Color c = Color::cyan) {
        auto m = std::make_shared<LevelModule>();
        m->levelUnit = u;
        m->moduleSpawnableIntervals = std::move(intervals);
        m->moduleColorOnMatrix = c;
        u->levelModule.Reset(m);
        return m;
    }
    // Folds two outcomes into nullptr: no result, and a result with an empty template. Tests that
    // must tell them apart call GetTemplate themselves.
    static GameObject* Draw(ILevelGeneratorEntry& e, int level = 0) {
        auto c = e.GetTemplate(level);
        return c ? c->templateObj.get() : nullptr;
    }

    // Declared before the scene, so it outlives the scene and the pieces created in it.
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Generator"};
};

TEST_F(MatrixGenerator, UnitsUseEveryPieceOnceThenNeverRepeatTwiceInARow) {
    GameObject *a = Piece("A"), *b = Piece("B"), *c = Piece("C");
    auto unit = Unit({a, b, c});
    auto module = Module(unit, {{0, 5}}, Color::magenta);
    EXPECT_EQ(Draw(*unit), a);
    EXPECT_EQ(Draw(*unit), b);
    auto third = unit->GetTemplate(0);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->templateObj.get(), c);
    EXPECT_EQ(third->moduleColor, Color::magenta) << "results carry the module's colour";
    std::map<GameObject*, int> seen;
    // Starts at C, the last piece of the first pass, so the ban on repeats is also checked where
    // the ordered pass goes over into random draws.
    GameObject* before = c;
    for (int i = 0; i < 200; ++i) {
        GameObject* p = Draw(*unit);
        EXPECT_NE(p, before) << "draw " << i;
        ++seen[p];
        before = p;
    }
    EXPECT_EQ(seen.size(), 3u);
    unit->ClearIndex();
    EXPECT_EQ(Draw(*unit), a) << "clearing restarts the first pass";
}

TEST_F(MatrixGenerator, OnePieceUnitsRepeatOnlyWhenRandomizable) {
    GameObject* a = Piece("A");
    auto again = Unit({a}, true);
    EXPECT_EQ(Draw(*again), a);
    EXPECT_EQ(Draw(*again), a);
    auto once = Unit({a}, false);
    EXPECT_EQ(Draw(*once), a);
    // The flag does not bar a piece from the first pass, only from coming back, so the second draw
    // has nothing left to give.
    EXPECT_FALSE(once->GetTemplate(0).has_value());

    auto mixed = Unit({a, Piece("B")});
    mixed->unitTemplates[1].isRandomizable = false;
    // These two draws use up the first pass. After it only A is randomizable, so the third draw
    // has a single candidate.
    Draw(*mixed);
    Draw(*mixed);
    EXPECT_EQ(Draw(*mixed), a) << "only randomizable pieces come back, even the same one after itself";
}

TEST_F(MatrixGenerator, ModulesAreUsableOnlyInsideTheirIntervals) {
    // Both ends of an interval count: {2, 4} covers levels 2, 3 and 4, and {8, 8} covers level 8
    // alone. A module without intervals is not usable, as the check with the empty list shows.
    auto m = Module(Unit({Piece("A")}), {{2, 4}, {8, 8}});
    struct Case {
        int level;
        bool usable;
    } cases[] = {{1, false}, {2, true}, {4, true}, {5, false}, {8, true}, {9, false}};
    for (auto c : cases)
        EXPECT_EQ(m->CanGetModule(c.level), c.usable) << c.level;
    EXPECT_FALSE(Module(Unit({Piece("B")}), {})->CanGetModule(0));
    EXPECT_EQ(ILevelGeneratorEntry().GetColor(), Color::green);
}

TEST_F(MatrixGenerator, PatternsFavourTheModulesPassedOver) {
    GameObject *a = Piece("A"), *b = Piece("B");
    auto ma = Module(Unit({a}), {{0, 10}});
    auto mb = Module(Unit({b}), {{0, 10}});
    auto late = Module(Unit({Piece("Late")}), {{5, 10}});
    PatternType pattern;
    pattern.levelModules = {ma, mb, late};
    // At level 0 only the first two modules are usable, with equal weights, so either may win; the
    // checks below are written in terms of the winner.
    GameObject* first = Draw(pattern, 0);
    ASSERT_TRUE(first == a || first == b);
    auto& chosen = first == a ? ma : mb;
    auto& other = first == a ? mb : ma;
    EXPECT_EQ(chosen->multiplier, 1);
    EXPECT_EQ(other->multiplier, 2);
    EXPECT_EQ(late->multiplier, 1) << "modules not usable at the level keep their weight";

    // With weights 2 : 1 the module passed over comes next two times in three.
    int otherWins = 0;
    const int trials = 3000;
    for (int i = 0; i < trials; ++i) {
        // Each draw changes the weights, so both are set back to 2 for the module passed over and
        // 1 for the chosen one before the next trial.
        ma->multiplier = chosen == ma ? 1 : 2;
        mb->multiplier = chosen == mb ? 1 : 2;
        GameObject* next = Draw(pattern, 0);
        otherWins += next == (other == ma ? a : b);
    }
    // About 2000 wins of 3000 are expected. The standard deviation of the share is sqrt(2/9/3000),
    // about 0.009, so 0.04 leaves more than four deviations of room.
    EXPECT_NEAR(double(otherWins) / trials, 2.0 / 3.0, 0.04);

    PatternType none;
    // The only module starts at level 5, so at level 0 the pattern has no candidate and gives no
    // result.
    none.levelModules = {late};
    LogCapture log;
    EXPECT_EQ(Draw(none, 0), nullptr);
}

TEST_F(MatrixGenerator, GenerationKeepsRangesAndAppendsCompleteLevels) {
    GameObject *run = Piece("Run"), *jump = Piece("Jump"), *boss = Piece("Boss");
    auto runUnit = Unit({run});
    auto bossUnit = Unit({boss});
    auto runModule = Module(runUnit, {{0, 10}}, Color::yellow);
    auto bossModule = Module(bossUnit, {{0, 10}}, Color::red);

    GameObject* holderObject = scene.CreateGameObject("Matrix");
    auto* holder = holderObject->AddComponent<LevelMatrixHolder>();
    auto* manager = holderObject->AddComponent<LevelMatrixManager>();
    GameObject* old = Piece("Old");
    for (int i = 0; i < 6; ++i) {
        LevelInFinalList l;
        l.Set(0, old, Color::white);
        l.Set(7, boss, Color::white);
        holder->levels.push_back(l);
    }
    // Both ends count here too, so entries 0 to 3 stay and the old entries 4 and 5 go.
    holder->levelsToKeep = {{0, 3}};

    LevelElementHolder gap; // element0 empty, element1 set
    gap.element1 = runModule;
    gap.element3 = Unit({jump});
    gap.elementBoss = bossModule;
    // Draws the run and boss units a second time. That works because their single pieces are
    // randomizable and may follow themselves.
    LevelElementHolder second;
    second.element0 = runModule;
    second.elementBoss = bossModule;
    LevelElementHolder empty; // no elements: no level
    manager->holders = {gap, empty, second};

    LogCapture log;
    holder->GenerateList();
    ASSERT_EQ(holder->levels.size(), 6u) << "four kept, then both new levels";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(holder->levels[size_t(i)].templateObj0.get(), old);
    // The first new level comes from gap: its elements 1 and 3 close up into slots 0 and 1, while
    // the boss keeps its own slot.
    const LevelInFinalList& made = holder->levels[4];
    EXPECT_EQ(made.templateObj0.get(), run) << "the first container goes into slot 0";
    EXPECT_EQ(made.color0, Color::yellow);
    EXPECT_EQ(made.templateObj1.get(), jump);
    EXPECT_FALSE(made.templateObj2);
    EXPECT_EQ(made.boss.get(), boss);
    EXPECT_EQ(made.colorBoss, Color::red);
    // Three filled elements in gap and two in second make five draws; the empty holder logs
    // nothing.
    EXPECT_EQ(log.Count("valid"), 5);
    EXPECT_EQ(log.Count("not valid"), 0);
}

TEST_F(MatrixGenerator, LevelsWithoutBossOrFirstPieceAreDropped) {
    GameObject *run = Piece("Run"), *boss = Piece("Boss");
    GameObject* holderObject = scene.CreateGameObject("Matrix");
    auto* holder = holderObject->AddComponent<LevelMatrixHolder>();
    auto* manager = holderObject->AddComponent<LevelMatrixManager>();
    // A new holder keeps a range by default, so it is cleared to leave only generated levels.
    holder->levelsToKeep = {};
    auto spent = Unit({}); // a unit with no piece yields nothing

    LevelElementHolder noBoss;
    noBoss.element0 = Unit({run});
    noBoss.elementBoss = spent;
    LevelElementHolder ok;
    ok.element0 = Unit({run});
    ok.elementBoss = Unit({boss});
    manager->holders = {noBoss, ok};

    LogCapture log;
    holder->GenerateList();
    ASSERT_EQ(holder->levels.size(), 1u);
    EXPECT_EQ(holder->levels[0].boss.get(), boss);
    // Only the draw from the spent boss unit fails. Its level is dropped although its first piece
    // was found.
    EXPECT_EQ(log.Count("not valid"), 1);
}

TEST_F(MatrixGenerator, RepeatsUseTheRepeatCountInTheLevelIndex) {
    // A module usable only at level index 3 shows where each holder draws: k + r * repeatTime.
    GameObject *early = Piece("Early"), *three = Piece("Three"), *boss = Piece("Boss");
    // The two modules' intervals do not overlap and leave no gap from 0 to 100, so exactly one is
    // usable at each index and the weights cannot affect the outcome.
    auto atThree = Module(Unit({three}), {{3, 3}});
    auto elsewhere = Module(Unit({early}), {{0, 2}, {4, 100}});
    auto pattern = std::make_shared<PatternType>();
    pattern->levelModules = {atThree, elsewhere};
    GameObject* holderObject = scene.CreateGameObject("Matrix");
    auto* manager = holderObject->AddComponent<LevelMatrixManager>();
    LevelElementHolder h;
    h.element0 = pattern;
    h.elementBoss = Unit({boss});
    manager->holders = {h, h};
    // The argument is both the number of rounds and the step between them. Stepping by the two
    // holders instead would give 0,1 | 2,3 | 4,5 and put Three fourth rather than third.
    auto lists = manager->GetTemplatesList(3); // indices 0,1 | 3,4 | 6,7
    ASSERT_EQ(lists.size(), 6u);
    std::vector<GameObject*> firsts;
    for (auto& l : lists)
        firsts.push_back(l[0].templateObj.get());
    EXPECT_EQ(firsts, (std::vector<GameObject*>{early, early, three, early, early, early}));
}
} // namespace
