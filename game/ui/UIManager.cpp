/*
 * Switches between the game's screens and keeps the coin, level and crowd texts up to date. SetUI
 * checks the request and starts a routine that hides all screens, optionally blinks, waits the
 * delay set for the new state, then fills in the texts and shows that screen. The coin methods
 * change a counter and rewrite its texts in the same call, and changes to the total also go to
 * PlayerPrefs. Scene references may be unset, in which case the step that needs them is skipped.
 */
#include "game/ui/UIManager.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/core/GameControl.h"
#include "game/finish/BumpGeneric.h"
#include "game/levels/LevelManager.h"

namespace stampede {

using engine::PlayerPrefs;

// Defined here because the header only forward-declares the text, image and button types. The coin
// counters and overlay alphas are not visited.
template <class V> void UIManager::Reflect(V& v) {
    v("_beforeGame", _beforeGame);
    v("_inGameUI", _inGameUI);
    v("_winUI", _winUI);
    v("_minigameFightUI", _minigameFightUI);
    v("_minigameFlyUI", _minigameFlyUI);
    v("_failUI", _failUI);
    v("_bonusUI", _bonusUI);
    v("_beforeDelay", _beforeDelay);
    v("_inGameDelay", _inGameDelay);
    v("_winDelay", _winDelay);
    v("_minigameFightDelay", _minigameFightDelay);
    v("_minigameFlyDelay", _minigameFlyDelay);
    v("_failDelay", _failDelay);
    v("_bonusDelay", _bonusDelay);
    v("_blinkObject", _blinkObject);
    v("fadeCanvasGroup", fadeCanvasGroup);
    v("winBackgroundCanvasGroup", winBackgroundCanvasGroup);
    v("beforeGameUIOffsetsCurve", beforeGameUIOffsetsCurve);
    v("up", up);
    v("upYOffset", upYOffset);
    v("down", down);
    v("downYOffset", downYOffset);
    v("right", right);
    v("rightXOffset", rightXOffset);
    v("left", left);
    v("leftXOffset", leftXOffset);
    v("minigameFightTapTapObj", minigameFightTapTapObj);
    v("minigameFlyBar", minigameFlyBar);
    v("minigameFlyForceFieldTrigger", minigameFlyForceFieldTrigger);
    v("minigameFlyCoinBump", minigameFlyCoinBump);
    v("winNormal", winNormal);
    v("winThemeEnd", winThemeEnd);
    v("_levelText", _levelText);
    v("_inGameLevelText", _inGameLevelText);
    v("_inGameNextLevelText", _inGameNextLevelText);
    v("flyLevelText", flyLevelText);
    v("winUiLevelText", winUiLevelText);
    v("musicButton", musicButton);
    v("sfxButton", sfxButton);
    v("musicActive", musicActive);
    v("musicMuted", musicMuted);
    v("sfxActive", sfxActive);
    v("sfxMuted", sfxMuted);
    v("totalCoinText", totalCoinText);
    v("agentCountText", agentCountText);
    v("bossNameText", bossNameText);
    v("minigameFlyCurrentCoinText", minigameFlyCurrentCoinText);
    v("winCurrentCoinText", winCurrentCoinText);
}

STAMPEDE_REGISTER_COMPONENT(UIManager);

namespace {
void SetActive(const engine::Ref<engine::GameObject>& go, bool on) {
    if (auto* g = go.get()) g->SetActive(on);
}

void WriteText(const engine::Ref<engine::Text>& t, const std::string& s) {
    if (auto* text = t.get()) text->SetText(s);
}

std::string Level(int n) {
    return "LEVEL " + std::to_string(n);
}
} // namespace

// The saved total has to be loaded before coins are added: AddToTotalCoin stores the running
// total, so adding 10 to an unloaded 0 would overwrite a saved 500 with 10.
void UIManager::Start() {
    GetSavedTotalCoin();
}

void UIManager::SetUI(UIState state, bool blink) {
    // Any int can be cast to the enum, so the range is tested before a routine starts. The test
    // relies on BeforeGame being the first value and MinigameFly the last.
    if (int(state) < int(UIState::BeforeGame) || int(state) > int(UIState::MinigameFly)) {
        engine::Log::Error("UIManager.SetUI: argument out of range: state");
        return;
    }
    StartRoutine(SetUIRoutine(state, blink));
}

void UIManager::Blink() {
    if (auto* b = _blinkObject.get()) {
        // Switching off first matters: an object that is already active would not be enabled
        // again, and its flash restarts on being enabled.
        b->SetActive(false);
        b->SetActive(true);
    }
}

// Toggles the parent of the coin text, so whatever else sits under that parent appears and
// disappears with the number.
void UIManager::ShowCoinPanel(bool on) {
    if (auto* t = totalCoinText.get())
        if (auto* parent = t->transform()->parent()) parent->gameObject()->SetActive(on);
}

// The level count starts at 0 while players see levels from 1. A count of 4 writes "LEVEL 5" to
// the two titles, and "5" and "6" to the ends of the in-game bar.
void UIManager::WriteLevelTexts(int c) {
    WriteText(_levelText, Level(c + 1));
    WriteText(flyLevelText, Level(c + 1));
    WriteText(_inGameLevelText, std::to_string(c + 1));
    WriteText(_inGameNextLevelText, std::to_string(c + 2));
}

engine::Routine UIManager::SetUIRoutine(UIState state, bool blink) {
    // Suspends even for zero seconds, so the caller of SetUI finishes its own work before any
    // screen changes.
    co_await engine::WaitForSeconds(0.0f);
    // All screens go off before the delay, so nothing is shown while it runs. The state None
    // relies on this too: it shows no screen afterwards.
    SetActive(_beforeGame, false);
    SetActive(_inGameUI, false);
    SetActive(_winUI, false);
    SetActive(_minigameFightUI, false);
    SetActive(_minigameFlyUI, false);
    SetActive(_bonusUI, false);
    SetActive(_failUI, false);
    if (blink) Blink();

    float delay = 0.0f;
    switch (state) {
    case UIState::BeforeGame:
        delay = _beforeDelay;
        break;
    case UIState::Ingame:
        delay = _inGameDelay;
        break;
    case UIState::Win:
        delay = _winDelay;
        break;
    case UIState::Fail:
        delay = _failDelay;
        break;
    case UIState::None:
        break;
    case UIState::Bonus:
        delay = _bonusDelay;
        break;
    case UIState::MinigameFight:
        delay = _minigameFightDelay;
        break;
    case UIState::MinigameFly:
        delay = _minigameFlyDelay;
        break;
    }
    // With no delay the wait is left out, so the new screen appears in the same step that hid the
    // old one.
    if (delay != 0.0f) co_await engine::WaitForSeconds(delay);

    // Read after the wait, so a level count that changed during the delay is the one shown.
    const int c = LevelManager::LevelCount;
    switch (state) {
    case UIState::BeforeGame:
        ShowCoinPanel(true);
        SetActive(_beforeGame, true);
        WriteLevelTexts(c);
        break;
    case UIState::Ingame:
        SetActive(_inGameUI, true);
        WriteLevelTexts(c);
        break;
    case UIState::Win:
        // The texts are written before the screen is switched on, so it does not open with the
        // coins of an earlier level.
        WriteThisLevelCoinTexts();
        ShowCoinPanel(true);
        WriteText(winUiLevelText, Level(c + 1));
        SetActive(_winUI, true);
        WriteText(_levelText, Level(c));
        WriteText(flyLevelText, Level(c + 1));
        WriteText(_inGameLevelText, std::to_string(c));
        WriteText(_inGameNextLevelText, std::to_string(c + 2));
        break;
    case UIState::Fail:
        ShowCoinPanel(true);
        SetActive(_failUI, true);
        break;
    case UIState::None:
        break;
    case UIState::Bonus:
        SetActive(_bonusUI, true);
        break;
    case UIState::MinigameFight: {
        // A negative threshold, or no GameControl, shows the tap hint at every level. Otherwise it
        // shows up to and including the threshold: with 3, counts 0 to 3 have it and 4 does not.
        const int threshold = GameControl::I() ? GameControl::I()->minigameFightTapTapLevelTreshold : -1;
        SetActive(minigameFightTapTapObj, threshold < 0 || threshold >= c);
        SetActive(_minigameFightUI, true);
        break;
    }
    case UIState::MinigameFly:
        WriteThisLevelCoinTexts();
        // The panel stays hidden until a switch to BeforeGame, Win or Fail turns it on again; the
        // other states leave it as it is.
        ShowCoinPanel(false);
        WriteText(flyLevelText, Level(c + 1));
        SetActive(_minigameFlyUI, true);
        // The fly screen opens without its bar, and nothing in this class turns the bar on later.
        SetActive(minigameFlyBar, false);
        break;
    }
}

// ---- coins ----

void UIManager::WriteThisLevelCoinTexts() {
    // The fly and win screens show the same counter, so both texts are written together, whichever
    // screen is open.
    for (auto* t : {minigameFlyCurrentCoinText.get(), winCurrentCoinText.get()}) {
        if (!t) continue;
        t->SetText(std::to_string(thisLevelCoin));
        t->ForceMeshUpdate();
    }
}

// Changes only the count for this level. It is neither saved nor added to the total, which takes a
// separate AddToTotalCoin call.
void UIManager::AddToThisLevelCoin(int addedAmount) {
    thisLevelCoin += addedAmount;
    WriteThisLevelCoinTexts();
}

void UIManager::SetThisLevelCoin(int newThisLevelCoin) {
    thisLevelCoin = newThisLevelCoin;
    WriteThisLevelCoinTexts();
}

void UIManager::ResetThisLevelCoin() {
    SetThisLevelCoin(0);
}

void UIManager::WriteTotalCoinText() {
    WriteText(totalCoinText, std::to_string(totalCoin));
}

// Replaces the total in memory with the stored one, or with 0 if nothing is stored yet.
void UIManager::GetSavedTotalCoin() {
    totalCoin = PlayerPrefs::GetIntInRange("totalCoin", 0, 0, 1'000'000'000);
    WriteTotalCoinText();
}

void UIManager::SetSavedTotalCoin() {
    PlayerPrefs::SetInt("totalCoin", totalCoin);
}

// Keeps the number, its text and the stored value in step. A negative amount takes coins away: 50
// with -20 leaves 30.
void UIManager::AddToTotalCoin(int addedAmount) {
    totalCoin += addedAmount;
    WriteTotalCoinText();
    SetSavedTotalCoin();
}

// The parameter is the new total, whatever its name says; the level's own count is not touched.
void UIManager::SetTotalCoin(int newThisLevelCoin) {
    totalCoin = newThisLevelCoin;
    WriteTotalCoinText();
    SetSavedTotalCoin();
}

void UIManager::ResetTotalCoin() {
    SetTotalCoin(0);
}

void UIManager::ChangeAgentCountUI(int newCurrentAgentCount) {
    WriteText(agentCountText, std::to_string(newCurrentAgentCount));
}

// Changes only the picture on the button; turning the music itself on or off is up to the caller.
void UIManager::SetMusicImage(bool isActive) {
    if (auto* b = musicButton.get())
        if (auto* img = b->GetComponent<engine::Image>()) img->sprite = isActive ? musicActive : musicMuted;
}

void UIManager::SetSfxImage(bool isActive) {
    if (auto* b = sfxButton.get())
        if (auto* img = b->GetComponent<engine::Image>()) img->sprite = isActive ? sfxActive : sfxMuted;
}

// ---- overlays ----

void UIManager::SetFadeAlpha(float alpha) {
    // Remembered even when no canvas group is set, so FadeAlpha() returns the last value asked
    // for.
    fadeAlpha_ = alpha;
    if (auto* g = fadeCanvasGroup.get()) g->alpha = alpha;
}

void UIManager::SetWinBackgroundAlpha(float alpha) {
    // Stored apart from the fade overlay, so the two can be animated independently.
    winBackgroundAlpha_ = alpha;
    if (auto* g = winBackgroundCanvasGroup.get()) g->alpha = alpha;
}

} // namespace stampede
