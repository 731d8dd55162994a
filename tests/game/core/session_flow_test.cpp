// The session loop through a real scene stepped headless: covered start, start tap, slide-out, win, fail
// and the transition to the next level, with the fade lengths and delays of the tuning store.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/time/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/core/GameControl.h"
#include "game/core/GameManager.h"
#include "game/core/UtilityRoutines.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/ui/OpenThemeManager.h"
#include "game/ui/ProgressBarManager.h"
#include "game/ui/UIManager.h"

using namespace stampede;
using engine::Time;

namespace {

class SessionFlow : public ::testing::Test {
protected:
    void SetUp() override {
        engine::PlayerPrefs::Close();
        LevelManager::LevelCount = 0;
        LevelManager::_currentLevel.Reset();
        GameManager::CanPlay = false;

        // The level the sequence builds: a bare level root that never finishes by itself, so each test
        // says when the level is done.
        sample = scene.CreateGameObject("SampleLevel");
        sample->SetActive(false);
        sample->AddComponent<LevelScript>();

        auto* root = scene.CreateGameObject("Managers");
        root->SetActive(false);
        control = root->AddComponent<GameControl>();
        root->AddComponent<UtilityRoutines>();
        levels = root->AddComponent<LevelManager>();
        levels->_useSampleLevel = true;
        levels->_sampleLevel.Reset(sample);
        levels->onLevelGenerationStart += [this] { ++levelsBuilt; };
        bars = root->AddComponent<ProgressBarManager>();
        theme = root->AddComponent<OpenThemeManager>();
        theme->_text.Reset(scene.CreateGameObject("Percent")->AddComponent<engine::Text>());
        ui = root->AddComponent<UIManager>();
        ui->_beforeGame.Reset(Screen("Before"));
        ui->_inGameUI.Reset(Screen("InGame"));
        ui->_winUI.Reset(Screen("Win"));
        ui->_failUI.Reset(Screen("Fail"));
        ui->_minigameFightUI.Reset(Screen("Fight"));
        ui->_minigameFlyUI.Reset(Screen("Fly"));
        for (auto* p : {&ui->up, &ui->down, &ui->right, &ui->left}) {
            auto* panel = scene.CreateGameObject("Panel")->AddComponent<engine::RectTransform>();
            panel->SetAnchoredPosition({10, 20});
            p->Reset(panel);
        }
        ui->beforeGameUIOffsetsCurve =
            std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Linear(0, 0, 1, 1));
        game = root->AddComponent<GameManager>();
        root->SetActive(true);
    }
    void TearDown() override {
        GameManager::CanPlay = false;
        engine::PlayerPrefs::Close();
    }
    engine::GameObject* Screen(const char* name) {
        auto* go = scene.CreateGameObject(name);
        go->SetActive(false);
        return go;
    }
    LevelScript* Level() const { return LevelManager::_currentLevel.get(); }
    void Frames(float seconds) { engine.StepFrames(int(seconds * 60.0f + 0.5f)); }
    // Steps until the predicate holds; returns the scaled seconds it took.
    template <class P> double Until(P p, int maxFrames = 2000) {
        const double t0 = Time::time;
        EXPECT_TRUE(engine.StepUntil(p, maxFrames));
        return Time::time - t0;
    }
    // Covered start, level done at once, start fade through: the game is Ready.
    void ToReady() {
        engine.Step();
        ASSERT_NE(Level(), nullptr);
        Level()->_levelIsDone = true;
        Until([&] { return game->startable; });
    }

    engine::Engine engine{{.headless = true}};
    engine::Scene scene{"Game"};
    engine::LogCapture log;
    engine::GameObject* sample = nullptr;
    GameControl* control = nullptr;
    LevelManager* levels = nullptr;
    ProgressBarManager* bars = nullptr;
    OpenThemeManager* theme = nullptr;
    UIManager* ui = nullptr;
    GameManager* game = nullptr;
    int levelsBuilt = 0;
};

constexpr double kFrame = 1.0 / 60.0;

TEST_F(SessionFlow, StartsCoveredWithTheStartScreenAndSixtyFramesPerSecond) {
    EXPECT_EQ(Time::targetFrameRate, 60);
    EXPECT_EQ(Time::vSyncCount, 0);
    engine.StepFrames(2);
    EXPECT_FLOAT_EQ(ui->FadeAlpha(), 1.0f);
    EXPECT_FALSE(game->startable);
    EXPECT_FALSE(GameManager::CanPlay);
    EXPECT_TRUE(ui->_beforeGame->activeSelf());
    EXPECT_EQ(levelsBuilt, 1);
}

TEST_F(SessionFlow, TapWhileCoveredIsNotStartable) {
    engine.StepFrames(5);
    game->BeforeGameStartButton();
    EXPECT_TRUE(log.Contains("It's not startable"));
    EXPECT_FALSE(GameManager::CanPlay);
}

class StartFade : public SessionFlow, public ::testing::WithParamInterface<std::pair<float, double>> {};

TEST_P(StartFade, WaitsForTheLevelAndLastsTheDurationSquared) {
    const auto [duration, seconds] = GetParam();
    control->fadeOutStartDuration = duration;
    engine.Step();
    ASSERT_NE(Level(), nullptr);
    Frames(3.0f); // far beyond fadeOutStartDelay: still covered, the level is not done
    EXPECT_FLOAT_EQ(ui->FadeAlpha(), 1.0f);
    Level()->_levelIsDone = true;
    const double took = Until([&] { return ui->FadeAlpha() == 0.0f; });
    EXPECT_NEAR(took, seconds, 3 * kFrame); // plus the frame that notices the level is done
    EXPECT_FALSE(game->startable);          // three ends of frame later
    engine.Step();
    EXPECT_FALSE(game->startable);
    engine.Step();
    EXPECT_TRUE(game->startable);
}

INSTANTIATE_TEST_SUITE_P(Durations, StartFade,
                         ::testing::Values(std::pair<float, double>{2.0f, 4.0},
                                           std::pair<float, double>{1.0f, 1.0}));

TEST_F(SessionFlow, StartButtonStartsTheRunAndSlidesTheStartScreenAway) {
    ToReady();
    game->BeforeGameStartButton();
    EXPECT_TRUE(GameManager::CanPlay);
    EXPECT_FALSE(game->startable);
    // The slide's first step (t = 0) is drawn in the tap's frame: nothing has moved yet.
    EXPECT_FLOAT_EQ(ui->up->localPosition().y, 20.0f);
    Frames(0.48f);
    EXPECT_GT(ui->up->localPosition().y, 20.0f + 0.4f * 700.0f);
    EXPECT_LT(ui->left->localPosition().x, 10.0f - 0.4f * 500.0f);
    const double took = Until([&] { return game->startable; });
    EXPECT_NEAR(took + 0.48, 0.96, 3 * kFrame);
    // Panels are back, and the in-game screen comes up from the next frame on.
    EXPECT_FLOAT_EQ(ui->up->localPosition().y, 20.0f);
    EXPECT_FLOAT_EQ(ui->right->localPosition().x, 10.0f);
    engine.Step();
    EXPECT_TRUE(ui->_inGameUI->activeSelf());
    EXPECT_FALSE(ui->_beforeGame->activeSelf());
    EXPECT_TRUE(GameManager::CanPlay);
}

TEST_F(SessionFlow, WinAdvancesAtOnceAndShowsTheWinScreenAfterTheDelay) {
    ToReady();
    game->BeforeGameStartButton();
    Until([&] { return game->startable; });
    ui->SetThisLevelCoin(30);
    const double winAt = Time::time;
    game->WinGame();
    EXPECT_TRUE(game->isWin);
    EXPECT_FALSE(GameManager::CanPlay);
    EXPECT_EQ(LevelManager::LevelCount, 1);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("Level", -1), 1);
    EXPECT_EQ(ui->GetTotalCoin(), 0); // coins arrive with the win screen, not with the win
    Until([&] { return ui->GetTotalCoin() == 30; });
    EXPECT_NEAR(Time::time - winAt, 0.2 + kFrame, 2 * kFrame);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("totalCoin", -1), 30);
    engine.Step();
    EXPECT_TRUE(ui->_winUI->activeSelf());
    // The background fades in after its delay.
    EXPECT_FLOAT_EQ(ui->WinBackgroundAlpha(), 0.0f);
    Frames(2.6f);
    EXPECT_FLOAT_EQ(ui->WinBackgroundAlpha(), 1.0f);
    // The unlock picture was started with the win screen and has counted up to the first fifth.
    EXPECT_EQ(theme->_text->text, "%20");
}

TEST_F(SessionFlow, FailShowsTheFailScreenAtOnceAndKeepsTheCount) {
    ToReady();
    game->BeforeGameStartButton();
    game->Fail();
    EXPECT_FALSE(game->isWin);
    EXPECT_FALSE(GameManager::CanPlay);
    EXPECT_EQ(LevelManager::LevelCount, 0);
    engine.Step();
    EXPECT_TRUE(ui->_failUI->activeSelf());
}

TEST_F(SessionFlow, RetryAfterAFailCoversAtOnceAndRebuildsTheSameLevel) {
    ToReady();
    game->BeforeGameStartButton();
    Until([&] { return game->startable; });
    game->Fail();
    const int built = levelsBuilt;
    game->WinToBeforeFunction();
    game->WinToBeforeFunction(); // a quick second press changes nothing
    engine.Step();
    EXPECT_GT(ui->FadeAlpha(), 0.0f);
    const double covered = Until([&] { return ui->FadeAlpha() == 1.0f; });
    EXPECT_NEAR(covered, 1.5, 2 * kFrame);
    EXPECT_EQ(levelsBuilt, built + 1);
    EXPECT_EQ(LevelManager::LevelCount, 0);
    // Stays covered until the new level reports done, then uncovers in 1.5 s.
    Frames(3.0f);
    EXPECT_FLOAT_EQ(ui->FadeAlpha(), 1.0f);
    EXPECT_FALSE(game->startable);
    Level()->_levelIsDone = true;
    const double uncovered = Until([&] { return ui->FadeAlpha() == 0.0f; });
    EXPECT_NEAR(uncovered, 1.5, 3 * kFrame); // plus the frame that notices the level is done
    Until([&] { return game->startable; }, 5);
    EXPECT_EQ(levelsBuilt, built + 1);
    EXPECT_TRUE(ui->_beforeGame->activeSelf());
}

TEST_F(SessionFlow, NextAfterAWinWaitsBeforeCovering) {
    ToReady();
    game->BeforeGameStartButton();
    Until([&] { return game->startable; });
    game->WinGame();
    Frames(0.5f);
    ui->SetThisLevelCoin(5);
    const double pressed = Time::time;
    game->WinToBeforeFunction();
    Until([&] { return ui->FadeAlpha() > 0.0f; });
    EXPECT_NEAR(Time::time - pressed, 1.0, 2 * kFrame);
    Until([&] { return ui->FadeAlpha() == 1.0f; });
    EXPECT_EQ(ui->GetThisLevelCoin(), 0);
    EXPECT_FALSE(game->isWin);
    EXPECT_FLOAT_EQ(control->currentScaleLerp, 0.0f);
}

} // namespace
