// The fill bars: theme progress per block of four levels, the smoothed crowd bar, the fight bars.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/ui/Image.h"
#include "game/core/UtilityRoutines.h"
#include "game/finish/MinigameAgent.h"
#include "game/finish/MinigameBoss.h"
#include "game/finish/MinigameController.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/ui/ProgressBarManager.h"
#include "game/ui/UIManager.h"

using namespace stampede;

namespace {

// Builds the bar manager with eight bare images in place of the authored scene. Tests set counts
// or health, call a manager method and read fillAmount, stepping the engine only where a bar moves
// over time.
class Bars : public ::testing::Test {
protected:
    void SetUp() override {
        LevelManager::LevelCount = 0;
        // This static reference is pointed at a level by the fight test, and that level goes away
        // with its scene.
        LevelManager::_currentLevel.Reset();
        scene.CreateGameObject("Utility")->AddComponent<UtilityRoutines>();
        ui = scene.CreateGameObject("UI")->AddComponent<UIManager>();
        ui->winNormal.Reset(scene.CreateGameObject("WinNormal"));
        ui->winThemeEnd.Reset(scene.CreateGameObject("WinThemeEnd"));
        auto* root = scene.CreateGameObject("Bars");
        // The root stays inactive while the component is added and its references are filled, so
        // the manager first becomes active with all of them in place.
        root->SetActive(false);
        bars = root->AddComponent<ProgressBarManager>();
        for (auto* f :
             {&bars->beforeGameFill, &bars->inGameFill, &bars->winNormalFill, &bars->minigameFlyFillNormal,
              &bars->minigameFlyFillLate, &bars->minigameFightPlayerFill, &bars->minigameFightBossFill,
              &bars->minigameFightEnergyFill})
            f->Reset(scene.CreateGameObject("Fill")->AddComponent<engine::Image>());
        bars->minigameFlyFillParent.Reset(scene.CreateGameObject("FlyFills"));
        root->SetActive(true);
    }
    float Fill(const engine::Ref<engine::Image>& i) const { return i->fillAmount; }

    // Declared before the scene, so that it is destroyed after it.
    engine::Engine engine{{.headless = true}};
    engine::Scene scene{"Bars"};
    UIManager* ui = nullptr;
    ProgressBarManager* bars = nullptr;
};

TEST_F(Bars, FillImagesAreHorizontalFills) {
    // The fixture sets neither property on the images it creates.
    EXPECT_EQ(bars->inGameFill->type, engine::ImageType::Filled);
    EXPECT_EQ(bars->inGameFill->fillMethod, engine::FillMethod::Horizontal);
}

TEST_F(Bars, StartScreenThemeBarFallsThroughEachBlockOfFour) {
    // The fill is 1 - (count mod 4) / 4, so it falls by a quarter per level and is full again when
    // a block begins: count 5 gives 1 - 1/4 = 0.75.
    const float expected[] = {1.0f, 0.75f, 0.5f, 0.25f, 1.0f, 0.75f};
    for (int count = 0; count < 6; ++count) {
        LevelManager::LevelCount = count;
        bars->SetBeforeGameProgressBar();
        EXPECT_FLOAT_EQ(Fill(bars->beforeGameFill), expected[count]) << count;
    }
}

TEST_F(Bars, WinScreenShowsTheThemeEndVariantAfterEveryFourthWin) {
    // The count has already been advanced by the win. Four leaves no remainder, which selects the
    // theme end object and a full bar; five is one level into the next block.
    LevelManager::LevelCount = 4;
    bars->SetWinLevelNormalProgressBar();
    EXPECT_TRUE(ui->winThemeEnd->activeSelf());
    EXPECT_FALSE(ui->winNormal->activeSelf());
    EXPECT_FLOAT_EQ(Fill(bars->winNormalFill), 1.0f);
    LevelManager::LevelCount = 5;
    bars->SetWinLevelNormalProgressBar();
    EXPECT_FALSE(ui->winThemeEnd->activeSelf());
    EXPECT_TRUE(ui->winNormal->activeSelf());
    EXPECT_FLOAT_EQ(Fill(bars->winNormalFill), 0.75f);
}

TEST_F(Bars, FlyBarsDrainFromTheOldFillToTheNew) {
    // Three levels into the block the old fill is 1 - 3/4 = 0.25. The new one is 0 and not 1,
    // because the bar must drain to the end of the block before it starts over.
    LevelManager::LevelCount = 3;
    bars->minigameFlyFillParent->SetActive(false);
    bars->StartMinigameFly();
    EXPECT_TRUE(bars->minigameFlyFillParent->activeSelf());
    EXPECT_FLOAT_EQ(Fill(bars->minigameFlyFillLate), 0.25f);
    EXPECT_FLOAT_EQ(Fill(bars->minigameFlyFillNormal), 0.0f);
    // The factor runs from 1 (old fill) to 0 (new fill) and is clamped: 0.5 shows 0.125, 7 counts
    // as 1 and -3 as 0.
    const float lerps[] = {1.0f, 0.5f, 0.0f, 7.0f, -3.0f};
    const float shown[] = {0.25f, 0.125f, 0.0f, 0.25f, 0.0f};
    for (int i = 0; i < 5; ++i) {
        bars->SetMiniGameFlyLateFill(lerps[i]);
        EXPECT_FLOAT_EQ(Fill(bars->minigameFlyFillLate), shown[i]) << lerps[i];
    }
}

TEST_F(Bars, CrowdBarFollowsItsTargetSmoothly) {
    bars->minigameFlyFillParent->SetActive(true);
    // SetData writes the fill at once, 1 of 8 being 0.125, and switches the fly bars off.
    bars->SetData(1, 8);
    EXPECT_FLOAT_EQ(Fill(bars->inGameFill), 0.125f);
    EXPECT_FALSE(bars->minigameFlyFillParent->activeSelf());
    // Changing the count alone moves only the target; the bar follows in later frames.
    bars->currentAgentCount = 8;
    engine.Step();
    // One frame closes 15 x (1/60) = a quarter of the gap.
    EXPECT_NEAR(Fill(bars->inGameFill), 0.125f + 0.875f * 0.25f, 1e-4f);
    // Twenty frames in all leave 0.875 x 0.75^20, about 0.003 of the bar, hence more than 0.99
    // below.
    engine.StepFrames(19); // about a third of a second
    EXPECT_GT(Fill(bars->inGameFill), 0.99f);
    bars->currentAgentCount = 30; // more than fills the bar
    engine.StepFrames(30);
    EXPECT_NEAR(Fill(bars->inGameFill), 1.0f, 1e-5f);
    EXPECT_LE(Fill(bars->inGameFill), 1.0f);
}

TEST_F(Bars, CrowdBarFreezesAtTheEnd) {
    bars->SetData(1, 10);
    bars->currentAgentCount = 10;
    // Stopped on purpose in mid-movement: two frames bring the bar from 0.1 to about 0.49, so any
    // further update would show.
    engine.StepFrames(2);
    const float frozen = Fill(bars->inGameFill);
    bars->EndInGameFill();
    engine.StepFrames(10);
    EXPECT_FLOAT_EQ(Fill(bars->inGameFill), frozen);
    EXPECT_FALSE(bars->_calculateProgress);
}

TEST_F(Bars, FightBarsFollowTheFightersUntilTwoSecondsAfterTheEnd) {
    auto* levelGo = scene.CreateGameObject("Level");
    auto* level = levelGo->AddComponent<LevelScript>();
    level->_levelIsDone = true; // no assembly here
    auto* fight = levelGo->AddComponent<MinigameController>();
    level->minigameController.Reset(fight);
    auto* boss = scene.CreateGameObject("Boss")->AddComponent<MinigameBoss>();
    auto* player = scene.CreateGameObject("Player")->AddComponent<MinigameAgent>();
    fight->SetBoss(boss);
    fight->SetPlayer(player);
    // The bars find the fighters through the current level and its minigame controller, so the
    // whole chain has to be linked before StartMinigameFight.
    LevelManager::_currentLevel.Reset(level);

    player->currentFever = 0.4f;
    // Boss health is measured against 100, so 50 shows as 0.5, while the fever value is already a
    // fraction and is shown as it is.
    boss->charHealth = 50;
    bars->StartMinigameFight();
    EXPECT_FLOAT_EQ(Fill(bars->minigameFightBossFill), 0.5f);
    EXPECT_FLOAT_EQ(Fill(bars->minigameFightPlayerFill), 1.0f);
    EXPECT_FLOAT_EQ(Fill(bars->minigameFightEnergyFill), 0.4f);
    boss->charHealth = 0;
    // After the start the bars follow smoothly, so a change of health needs frames to show.
    engine.StepFrames(30);
    EXPECT_LT(Fill(bars->minigameFightBossFill), 0.01f);

    // A restart within two seconds of the end is stopped by the end's delayed stop.
    bars->EndMinigameFight();
    engine.StepFrames(30);
    boss->charHealth = 100;
    bars->StartMinigameFight();
    EXPECT_FLOAT_EQ(Fill(bars->minigameFightBossFill), 1.0f);
    // With the 30 frames before the restart this makes 130, and two seconds are 120 frames.
    engine.StepFrames(100); // past the two seconds
    boss->charHealth = 0;
    engine.StepFrames(30);
    // The boss has no health left, but the bar keeps the value from the restart because nothing
    // updates it any more.
    EXPECT_FLOAT_EQ(Fill(bars->minigameFightBossFill), 1.0f);
}

} // namespace
