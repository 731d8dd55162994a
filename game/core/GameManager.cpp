/*
 * Drives a session through coroutines and two gates: startable says whether a screen button may
 * act, CanPlay whether the run is live. Start covers the screen and StartFade opens it once the
 * level is done; the start tap then turns play on and slides the start screen away. WinGame or
 * Fail closes the run, and WinToBefore swaps the level behind a full cover and returns to the
 * start screen. Each routine that ends normally sets startable again, so one that returns early
 * for lack of a UIManager leaves the buttons shut.
 */
#include "game/core/GameManager.h"

#include "engine/core/Log.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformExtensions.h"
#include "game/audio/GameSounds.h"
#include "game/audio/SoundManager.h"
#include "game/camera/CamFollow.h"
#include "game/core/GameControl.h"
#include "game/core/UtilityRoutines.h"
#include "game/crowd/AgentHandler.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/pooling/ObjectPoolModule.h"
#include "game/pooling/ObjectPooler.h"
#include "game/services/AnalyticsManager.h"
#include "game/ui/OpenThemeManager.h"
#include "game/ui/ProgressBarManager.h"
#include "game/ui/UIManager.h"

namespace stampede {

using engine::Time;
using UIState = UIManager::UIState;

STAMPEDE_REGISTER_COMPONENT(GameManager);

namespace {
// Kind 0 reports a start, 1 a win and anything else a loss. With no AnalyticsManager in the scene
// the event is dropped.
void SendAnalytics(int kind, int levelCount) {
    if (auto* a = AnalyticsManager::I()) {
        if (kind == 0)
            a->StartEvent(levelCount);
        else if (kind == 1)
            a->WinEvent(levelCount);
        else
            a->LoseEvent(levelCount);
    }
}
} // namespace

void GameManager::Awake() {
    Time::vSyncCount = 0;
    Time::targetFrameRate = targetFrameRate;
}

// Both gates are closed before anything else, so a tap during the opening fade cannot start a run.
void GameManager::Start() {
    startable = false;
    CanPlay = false;
    if (auto* ui = UIManager::Instance()) ui->SetUI(UIState::BeforeGame, false);
    if (auto* bars = ProgressBarManager::Instance()) bars->SetBeforeGameProgressBar();
    if (auto* pools = ObjectPoolModule::I()) pools->Initialize();
    if (auto* pooler = ObjectPooler::I()) pooler->Initialize();
    if (auto* sound = SoundManager::I()) sound->Initialize();
    StartRoutine(StartFade());
}

engine::Routine GameManager::StartFade() {
    UIManager* ui = UIManager::Instance();
    GameControl* control = GameControl::I();
    if (!ui || !control) co_return;
    ui->SetFadeAlpha(1.0f);
    co_await engine::WaitForSeconds(control->fadeOutStartDelay);
    waitedLevel_ = LevelManager::_currentLevel;
    while (!waitedLevel_ || !waitedLevel_->_levelIsDone)
        co_await engine::NextFrame{};
    // The timer grows by frame time / duration but is compared with the duration itself, so this fade
    // lasts duration squared seconds; the game has always looked like this.
    const float duration = control->fadeOutStartDuration;
    // With the default duration of 2 the timer gains 0.5 per second and needs 4 seconds to reach
    // 2.
    for (float timer = 0.0f; timer < duration;) {
        ui->SetFadeAlpha(1.0f - timer / duration);
        timer += Time::deltaTime / duration;
        co_await engine::NextFrame{};
    }
    // The last pass of the loop stops a little short of clear, so the end value is set outright.
    ui->SetFadeAlpha(0.0f);
    // Taps stay blocked for three more frames after the cover is gone.
    for (int i = 0; i < 3; ++i)
        co_await engine::WaitForEndOfFrame{};
    startable = true;
}

// The strings are the names scene buttons send, so renaming a method here must leave its string
// alone. False tells the sender that the name was not handled.
bool GameManager::OnMessage(std::string_view method) {
    if (method == "BeforeGameStartButton")
        BeforeGameStartButton();
    else if (method == "WinToBeforeFunction")
        WinToBeforeFunction();
    else if (method == "WinGame")
        WinGame();
    else if (method == "Fail")
        Fail();
    else
        return false;
    return true;
}

// Scene buttons may bind ChangeCanPlay with its bool (a pause and resume pair, for one).
bool GameManager::OnMessageWithArgument(std::string_view method, const engine::MessageArgument& arg) {
    if (method != "ChangeCanPlay" || arg.kind != engine::MessageArgument::Kind::Bool) return false;
    ChangeCanPlay(arg.boolValue);
    return true;
}

// The crowd is started before CanPlay turns on. Clearing startable makes a second tap during the
// slide do nothing, and clearing runEnded_ lets this run be won or lost.
void GameManager::BeforeGameStartButton() {
    if (!startable) {
        engine::Log::Info("It's not startable");
        return;
    }
    startable = false;
    runEnded_ = false;
    if (auto* crowd = AgentHandler::I()) crowd->OnStart();
    CanPlay = true;
    if (slideRoutine_) StopRoutine(slideRoutine_);
    slideRoutine_ = StartRoutine(BeforeGameToInGame());
    SendAnalytics(0, LevelManager::LevelCount);
}

// Slides the four start screen groups outward while the run is already live, then swaps to the
// in-game UI.
engine::Routine GameManager::BeforeGameToInGame() {
    UIManager* ui = UIManager::Instance();
    if (!ui) co_return;
    using X = engine::RectTransformExtensions;
    auto local = [](const engine::Ref<engine::RectTransform>& rt) {
        return rt ? rt->localPosition() : glm::vec3(0.0f);
    };
    // The resting positions are kept for two uses: as the base of each offset, so steps don't add
    // up, and to put the groups back at the end.
    const float firstUpY = local(ui->up).y;
    const float firstDownY = local(ui->down).y;
    const float firstRightX = local(ui->right).x;
    const float firstLeftX = local(ui->left).x;
    const std::shared_ptr<engine::AnimationCurve> curve = ui->beforeGameUIOffsetsCurve;
    // With the default toInGameDelay of 1 the slide takes 0.96 seconds.
    const float d = toInGameDelay - 0.04f;
    for (float t = 0.0f; t <= d;) {
        // The clamp cuts off any overshoot in the curve, so a group never moves further than its
        // full offset.
        const float k = engine::Mathf::Clamp01(curve ? curve->Evaluate(t / d) : t / d);
        X::SetLocalY(ui->up.get(), firstUpY + k * ui->upYOffset);
        X::SetLocalY(ui->down.get(), firstDownY + k * ui->downYOffset);
        X::SetLocalX(ui->right.get(), firstRightX + k * ui->rightXOffset);
        X::SetLocalX(ui->left.get(), firstLeftX + k * ui->leftXOffset);
        co_await engine::WaitForEndOfFrame{};
        t += Time::deltaTime;
    }
    ui->SetUI(UIState::Ingame, false);
    // The groups go back to rest after the switch to Ingame. Otherwise the next slide would read
    // the shifted positions as its start and move them out a second time.
    X::SetLocalY(ui->up.get(), firstUpY);
    X::SetLocalY(ui->down.get(), firstDownY);
    X::SetLocalX(ui->right.get(), firstRightX);
    X::SetLocalX(ui->left.get(), firstLeftX);
    // Opens the gate for the next or retry button, since WinToBeforeFunction tests the same flag.
    // A run that ends during the slide has to wait for this line.
    startable = true;
}

// The level count is advanced at once, while the win screen comes later. The win event reads
// LevelCount after IncLevelCount has been called.
void GameManager::WinGame() {
    if (runEnded_) return;
    runEnded_ = true;
    isWin = true;
    CanPlay = false;
    GameControl* control = GameControl::I();
    // One frame is added to the delay: 0.2 seconds becomes about 0.217 at 60 frames per second.
    const float delay = (control ? control->winDelay : 0.2f) + Time::deltaTime;
    if (auto* utility = UtilityRoutines::I()) {
        // The delayed call runs on another component, so it holds a weak handle and does nothing
        // if this manager is gone by then.
        engine::Ref<GameManager> self(this);
        utility->DelayedCall(delay, [self] {
            if (auto* gm = self.get()) gm->ShowWinScreen();
        });
    }
    if (auto* levels = LevelManager::Instance()) levels->IncLevelCount();
    GameSounds::LevelWon();
    SendAnalytics(1, LevelManager::LevelCount);
}

// Pays out the level's coins before the win UI comes up. The level's own count is left as it is
// until WinToBefore resets it.
void GameManager::ShowWinScreen() {
    UIManager* ui = UIManager::Instance();
    if (!ui) return;
    ui->AddToTotalCoin(ui->GetThisLevelCoin());
    if (auto* bars = ProgressBarManager::Instance()) bars->SetWinLevelNormalProgressBar();
    ui->SetUI(UIState::Win, true);
    if (auto* theme = OpenThemeManager::Instance()) theme->StartEndUI();
    GameControl* control = GameControl::I();
    const float duration = control ? control->winBackgroundFadeInDuration : 1.5f;
    const float delay = control ? control->winBackgroundFadeInDelay : 1.0f;
    ui->SetWinBackgroundAlpha(0.0f);
    engine::Ref<UIManager> target(ui);
    // If the UI is destroyed during the tween, the getter reports the end value 1 and the setter
    // does nothing.
    auto getter = [target] { return target ? target->WinBackgroundAlpha() : 1.0f; };
    auto setter = [target](float a) {
        if (auto* u = target.get()) u->SetWinBackgroundAlpha(a);
    };
    engine::Tweens::To(getter, setter, 1.0f, duration).SetDelay(delay).SetTarget(ui);
}

// Unlike a win, the fail screen comes up at once and the level count stays, so a retry keeps the
// same number.
void GameManager::Fail() {
    if (runEnded_) return;
    runEnded_ = true;
    isWin = false;
    if (auto* ui = UIManager::Instance()) ui->SetUI(UIState::Fail, false);
    CanPlay = false;
    GameSounds::LevelFailed();
    SendAnalytics(2, LevelManager::LevelCount);
}

void GameManager::WinToBeforeFunction() {
    if (!startable) return;
    CanPlay = false;
    // Cleared here, not only inside the routine, so a second press in the same frame does nothing.
    startable = false;
    StartRoutine(WinToBefore());
}

// Covers the screen, resets the session unseen, waits for the new level and uncovers again.
engine::Routine GameManager::WinToBefore() {
    UIManager* ui = UIManager::Instance();
    GameControl* control = GameControl::I();
    if (!ui || !control) co_return;
    startable = false;
    // Only a win holds its screen for this extra time; after a fail the cover starts right away.
    if (isWin) co_await engine::WaitForSeconds(control->fadeInGroupWinFadeInDelay);
    ui->SetFadeAlpha(0.0f);
    const float cover = control->fadeInGroupFadeInDuration;
    for (float timer = 0.0f; timer < cover;) {
        ui->SetFadeAlpha(timer / cover);
        timer += Time::deltaTime;
        co_await engine::NextFrame{};
    }
    ui->SetFadeAlpha(1.0f);

    // From here to the uncovering fade the screen is fully covered, so the crowd reset, the UI
    // switch and the level change are not seen.
    control->ResetScale();
    if (auto* follow = CamFollow::I()) follow->DeactivateFollow();
    if (auto* crowd = AgentHandler::I()) crowd->NewLevelReset();
    ui->ResetThisLevelCoin();
    if (auto* bars = ProgressBarManager::Instance()) bars->SetBeforeGameProgressBar();
    ui->SetUI(UIState::BeforeGame, true);
    // The handle moves to the new level here, so the wait below cannot be satisfied by the old
    // level's finished flag.
    if (auto* levels = LevelManager::Instance()) waitedLevel_.Reset(levels->SendNewLevel());
    // Cleared only now because the choice of delay at the top of the routine still needed it.
    isWin = false;

    co_await engine::WaitForSeconds(control->fadeInGroupWinFadeOutDelay);
    if (auto* pooler = ObjectPooler::I()) pooler->ResetPools();
    // The cover stays up for as long as the level takes, on top of the fixed delay above.
    while (!waitedLevel_ || !waitedLevel_->_levelIsDone)
        co_await engine::NextFrame{};

    const float uncover = control->fadeInGroupFadeOutDuration;
    // This timer grows by plain frame time, so the fade lasts the set duration itself, 1.5 seconds
    // by default.
    for (float timer = 0.0f; timer < uncover;) {
        ui->SetFadeAlpha(1.0f - timer / uncover);
        timer += Time::deltaTime;
        co_await engine::NextFrame{};
    }
    ui->SetFadeAlpha(0.0f);
    for (int i = 0; i < 3; ++i)
        co_await engine::WaitForEndOfFrame{};
    startable = true;
}

} // namespace stampede
