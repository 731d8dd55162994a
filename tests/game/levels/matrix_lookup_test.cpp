/*
 * Checks how a level count is turned into a matrix entry and how an entry becomes the ordered list
 * of pieces to play. The fixture builds matrices whose entries each have a distinct piece in slot
 * 0 and share one boss in slot 7, so the first piece of a result tells which entry was used. Other
 * tests cover empty slots, a missing boss, default values and matrices that are empty or too
 * short.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "game/levels/LevelMatrixHolder.h"

using namespace stampede;
using namespace stampede::engine;

namespace {
class MatrixLookup : public ::testing::Test {
protected:
    // A matrix of n entries whose single ordinary piece tells the entry apart.
    LevelMatrixHolder* Matrix(int n) {
        auto* holder = scene.CreateGameObject("Matrix")->AddComponent<LevelMatrixHolder>();
        boss = scene.CreateGameObject("Boss");
        for (int i = 0; i < n; ++i) {
            // Index i in pieces matches entry i only while a test builds one matrix, since a
            // second call would append to the same list.
            pieces.push_back(scene.CreateGameObject("Piece" + std::to_string(i)));
            LevelInFinalList level;
            level.Set(0, pieces.back(), Color::red);
            level.Set(7, boss, Color::blue);
            holder->levels.push_back(level);
        }
        return holder;
    }
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Matrix"};
    std::vector<GameObject*> pieces;
    GameObject* boss = nullptr;
};

TEST_F(MatrixLookup, PlaysEveryEntryOnceThenRepeatsFromTheFifth) {
    LevelMatrixHolder* m = Matrix(10);
    struct Case {
        int count, entry;
    } cases[] = {{0, 0}, {3, 3}, {4, 4}, {9, 9}, {10, 4}, {11, 5}, {15, 9}, {16, 4}, {106, 4}};
    for (const Case& c : cases) {
        auto road = m->GetLevel(c.count);
        ASSERT_EQ(road.size(), 2u) << c.count;
        EXPECT_EQ(road[0], pieces[size_t(c.entry)]) << "level count " << c.count;
        EXPECT_EQ(road[1], boss) << "the boss piece comes last";
    }
}

TEST_F(MatrixLookup, LevelListsKeepSlotOrderAndSkipEmptySlots) {
    GameObject* a = scene.CreateGameObject("A");
    GameObject* b = scene.CreateGameObject("B");
    GameObject* end = scene.CreateGameObject("End");
    LevelInFinalList level;
    // Filled out of order on purpose: the result has to follow the slot numbers, not the order of
    // the calls.
    level.Set(2, b, Color::green);
    level.Set(0, a, Color::green);
    level.Set(7, end, Color::green);
    level.Set(8, end, Color::red);  // not a slot: ignored
    level.Set(-1, end, Color::red); // not a slot: ignored
    EXPECT_EQ(level.GetLevel(), (std::vector<GameObject*>{a, b, end}));
    EXPECT_EQ(level.color2, Color::green);
    EXPECT_EQ(level.color1, Color::grey);

    LogCapture log;
    // A missing boss is logged as an error, but the ordinary pieces are still returned.
    level.boss.Reset();
    EXPECT_EQ(level.GetLevel(), (std::vector<GameObject*>{a, b}));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "BOSS NOT FOUND!"));
}

TEST_F(MatrixLookup, DefaultsAndShortMatricesFailSoft) {
    LevelMatrixHolder fresh;
    EXPECT_FALSE(fresh.canChangeColor);
    EXPECT_TRUE(fresh.shouldRecreate);
    EXPECT_EQ(fresh.repeatTime, 1);
    EXPECT_EQ(fresh.levelsToKeep, (std::vector<IntPair>{{0, 10}}));

    LogCapture log;
    auto* empty = scene.CreateGameObject("Empty")->AddComponent<LevelMatrixHolder>();
    EXPECT_TRUE(empty->GetLevel(0).empty());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "LevelMatrixHolder: the level matrix is empty"));

    LevelMatrixHolder* shortOne = Matrix(3); // too short to repeat from the fifth entry
    // Count 7 over three entries gives 7 % 3 = 1, so the whole matrix repeats.
    EXPECT_EQ(shortOne->GetLevel(7)[0], pieces[1]);
}

TEST_F(MatrixLookup, InstanceIsFoundByType) {
    EXPECT_EQ(LevelMatrixHolder::Instance(), nullptr);
    LevelMatrixHolder* m = Matrix(5);
    EXPECT_EQ(LevelMatrixHolder::Instance(), m);
    m->canChangeColor = true;
    // The entry itself was not changed; its answer follows the switch on the holder.
    EXPECT_TRUE(m->levels[0].GetIsColorActive());
}
} // namespace
