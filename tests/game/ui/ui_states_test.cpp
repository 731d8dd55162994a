// Screen switching, the level labels of each screen and the coin counters.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/time/Time.h"
#include "engine/ui/Text.h"
#include "game/core/GameControl.h"
#include "game/levels/LevelManager.h"
#include "game/ui/UIManager.h"

using namespace stampede;
using UIState = UIManager::UIState;

namespace {

// Counts how often the flash object is switched back on.
struct EnableCounter : engine::Component {
    // The count includes the first activation, so tests compare it with an earlier reading instead
    // of expecting a fixed number.
    int enabled = 0;
    void OnEnable() override { ++enabled; }
};

// Wires a UIManager to bare objects and leaves it inactive until Start is called, so a test can
// prepare stored values first. After that Show requests a screen and steps the one frame it takes
// to appear.
class Screens : public ::testing::Test {
protected:
    void SetUp() override {
        engine::PlayerPrefs::Close();
        LevelManager::LevelCount = 0;
        control = scene.CreateGameObject("Control")->AddComponent<GameControl>();
        auto* root = scene.CreateGameObject("UI");
        root->SetActive(false);
        ui = root->AddComponent<UIManager>();
        // All six screens begin hidden, so a visible one must have been switched on by the
        // manager.
        for (auto* s : {&ui->_beforeGame, &ui->_inGameUI, &ui->_winUI, &ui->_minigameFightUI,
                        &ui->_minigameFlyUI, &ui->_failUI}) {
            s->Reset(scene.CreateGameObject("Screen"));
            (*s)->SetActive(false);
        }
        ui->_levelText.Reset(MakeText());
        ui->_inGameLevelText.Reset(MakeText());
        ui->_inGameNextLevelText.Reset(MakeText());
        ui->flyLevelText.Reset(MakeText());
        ui->winUiLevelText.Reset(MakeText());
        ui->agentCountText.Reset(MakeText());
        ui->winCurrentCoinText.Reset(MakeText());
        ui->minigameFlyCurrentCoinText.Reset(MakeText());
        coinPanel = scene.CreateGameObject("CoinPanel");
        // The manager is given only this text and never the panel, so the panel can be reached
        // only as the text's parent.
        ui->totalCoinText.Reset(MakeText(coinPanel->transform()));
        ui->minigameFightTapTapObj.Reset(scene.CreateGameObject("TapTap"));
        ui->minigameFlyBar.Reset(scene.CreateGameObject("FlyBar"));
        auto* blink = scene.CreateGameObject("Blink");
        flash = blink->AddComponent<EnableCounter>();
        ui->_blinkObject.Reset(blink);
    }
    void TearDown() override { engine::PlayerPrefs::Close(); }
    engine::Text* MakeText(engine::Transform* parent = nullptr) {
        return scene.CreateGameObject("Text", parent)->AddComponent<engine::Text>();
    }
    void Start() {
        ui->gameObject()->SetActive(true);
        engine.Step();
    }
    // Hiding happens inside SetUI and showing one frame later, so the step is needed before a
    // label or screen is checked.
    void Show(UIState s, bool blink = false) {
        ui->SetUI(s, blink);
        engine.Step();
    }
    static std::string T(const engine::Ref<engine::Text>& t) { return t->text; }
    // Looks at the object's own switch and ignores its parents.
    bool On(const engine::Ref<engine::GameObject>& g) const { return g->activeSelf(); }

    engine::Engine engine{{.headless = true}};
    engine::Scene scene{"UI"};
    engine::LogCapture log;
    GameControl* control = nullptr;
    UIManager* ui = nullptr;
    engine::GameObject* coinPanel = nullptr;
    EnableCounter* flash = nullptr;
};

TEST_F(Screens, StartScreenShowsTheNextLevelNumbers) {
    Start();
    Show(UIState::BeforeGame);
    EXPECT_TRUE(On(ui->_beforeGame));
    EXPECT_FALSE(On(ui->_inGameUI));
    EXPECT_TRUE(coinPanel->activeSelf());
    // Labels count from one while LevelCount counts finished levels from zero, so 0 shows level 1
    // and names 2 as the next.
    EXPECT_EQ(T(ui->_levelText), "LEVEL 1");
    EXPECT_EQ(T(ui->flyLevelText), "LEVEL 1");
    EXPECT_EQ(T(ui->_inGameLevelText), "1");
    EXPECT_EQ(T(ui->_inGameNextLevelText), "2");
}

TEST_F(Screens, WinScreenAfterTheFirstWin) {
    Start();
    // The win has already advanced the count to 1. The win and fly labels show count + 1 and the
    // next-level label count + 2, while the other two still show 1, the level just won.
    LevelManager::LevelCount = 1;
    Show(UIState::Win);
    EXPECT_TRUE(On(ui->_winUI));
    EXPECT_EQ(T(ui->winUiLevelText), "LEVEL 2");
    EXPECT_EQ(T(ui->_levelText), "LEVEL 1");
    EXPECT_EQ(T(ui->flyLevelText), "LEVEL 2");
    EXPECT_EQ(T(ui->_inGameLevelText), "1");
    EXPECT_EQ(T(ui->_inGameNextLevelText), "3");
}

TEST_F(Screens, EachRequestHidesTheOtherScreens) {
    Start();
    struct Case {
        UIState state;
        // A pointer to member lets the table name each screen's field without a fixture instance.
        engine::Ref<engine::GameObject> UIManager::*screen;
    };
    const Case cases[] = {{UIState::BeforeGame, &UIManager::_beforeGame},
                          {UIState::Ingame, &UIManager::_inGameUI},
                          {UIState::Win, &UIManager::_winUI},
                          {UIState::Fail, &UIManager::_failUI},
                          {UIState::MinigameFight, &UIManager::_minigameFightUI},
                          {UIState::MinigameFly, &UIManager::_minigameFlyUI}};
    for (const Case& c : cases) {
        Show(c.state);
        // Comparing addresses is true only for the case just requested, so exactly one screen may
        // be on. Each request after the first also starts with the previous screen still showing.
        for (const Case& other : cases)
            EXPECT_EQ(On(ui->*other.screen), &other == &c) << int(c.state) << " " << int(other.state);
    }
}

TEST_F(Screens, TapTapHintFollowsTheLevelThreshold) {
    Start();
    // The limit is inclusive: counts 0 and 3 show the hint, 4 and 9 do not.
    control->minigameFightTapTapLevelTreshold = 3;
    for (int count : {0, 3, 4, 9}) {
        LevelManager::LevelCount = count;
        Show(UIState::MinigameFight);
        EXPECT_EQ(On(ui->minigameFightTapTapObj), count <= 3) << count;
    }
    // A negative threshold removes the limit. The count is still 9 from the loop, yet the hint is
    // shown.
    control->minigameFightTapTapLevelTreshold = -1;
    Show(UIState::MinigameFight);
    EXPECT_TRUE(On(ui->minigameFightTapTapObj));
}

TEST_F(Screens, FlyScreenHidesTheCoinPanelAndItsBar) {
    Start();
    // Set before the screen is requested, so the coin label must still hold 42 once it is visible.
    ui->SetThisLevelCoin(42);
    LevelManager::LevelCount = 2;
    Show(UIState::MinigameFly);
    EXPECT_TRUE(On(ui->_minigameFlyUI));
    EXPECT_FALSE(coinPanel->activeSelf());
    EXPECT_FALSE(On(ui->minigameFlyBar));
    EXPECT_EQ(T(ui->flyLevelText), "LEVEL 3");
    EXPECT_EQ(T(ui->minigameFlyCurrentCoinText), "42");
}

TEST_F(Screens, NoneWithBlinkHidesEverythingAndRestartsTheFlash) {
    Start();
    Show(UIState::Ingame);
    // Read after the in-game request, so that only the blink request is measured.
    const int before = flash->enabled;
    Show(UIState::None, true);
    EXPECT_EQ(flash->enabled, before + 1);
    for (auto* s : {&ui->_beforeGame, &ui->_inGameUI, &ui->_winUI, &ui->_minigameFightUI, &ui->_minigameFlyUI,
                    &ui->_failUI})
        EXPECT_FALSE(On(*s));
}

TEST_F(Screens, ShownOneFrameAfterTheRequestOrAfterItsDelay) {
    Start();
    ui->SetUI(UIState::Fail, false);
    // One frame is still missing: the request itself shows nothing.
    EXPECT_FALSE(On(ui->_failUI));
    engine.Step();
    EXPECT_TRUE(On(ui->_failUI));

    // The delay belongs to the win screen; the fail screen above appeared on the next frame.
    ui->_winDelay = 0.5f;
    ui->SetUI(UIState::Win, false);
    engine.Step();
    EXPECT_FALSE(On(ui->_winUI));
    EXPECT_FALSE(On(ui->_failUI)); // hidden at once, shown after the delay
    const double t0 = engine::Time::time;
    ASSERT_TRUE(engine.StepUntil([&] { return On(ui->_winUI); }, 120));
    // The clock was read one frame after the request and the condition is tested once per frame,
    // hence a tolerance of two frames.
    EXPECT_NEAR(engine::Time::time - t0, 0.5, 2.0 / 60.0);
}

TEST_F(Screens, CoinsAreCountedWrittenAndStored) {
    // Must be stored before Start, which is when the total is read.
    engine::PlayerPrefs::SetInt("totalCoin", 10);
    Start(); // loads the stored total
    EXPECT_EQ(T(ui->totalCoinText), "10");
    ui->AddToTotalCoin(5);
    EXPECT_EQ(T(ui->totalCoinText), "15");
    // The fallback of -1 tells a missing entry from a stored zero, which matters after the reset
    // below.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("totalCoin", -1), 15);
    ui->ResetTotalCoin();
    EXPECT_EQ(engine::PlayerPrefs::GetInt("totalCoin", -1), 0);

    ui->AddToThisLevelCoin(7);
    // Adding the same amount twice shows that the level's coins accumulate and are not
    // overwritten.
    ui->AddToThisLevelCoin(7);
    EXPECT_EQ(ui->GetThisLevelCoin(), 14);
    EXPECT_EQ(T(ui->winCurrentCoinText), "14");
    EXPECT_EQ(T(ui->minigameFlyCurrentCoinText), "14");
    ui->ResetThisLevelCoin();
    EXPECT_EQ(T(ui->winCurrentCoinText), "0");
    EXPECT_EQ(engine::PlayerPrefs::GetInt("totalCoin", -1), 0); // this level's coins live in memory only

    ui->ChangeAgentCountUI(23);
    EXPECT_EQ(T(ui->agentCountText), "23");
}

TEST_F(Screens, AStateOutsideTheEnumerationIsRefused) {
    Start();
    Show(UIState::Ingame);
    // The value is checked before any screen is hidden, so a refused request logs an error and
    // leaves the in-game screen on.
    ui->SetUI(static_cast<UIState>(12), false);
    engine.Step();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "UIManager.SetUI: argument out of range: state"));
    EXPECT_TRUE(On(ui->_inGameUI));
}

} // namespace
