/*
 * Gives other code one object through which to switch screens and change the counters, button
 * pictures and overlays. SetUI only starts a switch, so code right after it still sees the old
 * screen. Level coins live in memory alone, while the total is loaded in Start and stored again
 * after each change made through its methods. The overlay alphas are kept here as well as in their
 * canvas groups, so they can be read back.
 */
#pragma once
// The game's screens, switched by one request, and the coin and crowd counters they show.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/math/AnimationCurve.h"
#include "engine/time/Routine.h"
#include "game/core/Singleton.h"

namespace stampede::engine {
// Declarations are enough for the references below and keep the UI headers out of this one; the
// .cpp includes the ones it uses.
class Text;
class Image;
class Button;
class CanvasGroup;
class RectTransform;
class Sprite;
} // namespace stampede::engine

namespace stampede {

class BumpGeneric;

class UIManager : public engine::Component {
public:
    // A new state needs a case in both switches of SetUIRoutine, one for its delay and one for
    // what it shows. If it goes after MinigameFly, the range check in SetUI must be widened too.
    enum class UIState : int32_t {
        BeforeGame = 0,
        Ingame = 1,
        Win = 2,
        Fail = 3,
        None = 4,
        Bonus = 5,
        MinigameFight = 6,
        MinigameFly = 7
    };

    // Can return null, so test the result before using it.
    static UIManager* Instance() { return LookupInstance(_instance); }

    engine::Ref<engine::GameObject> _beforeGame, _inGameUI, _winUI, _minigameFightUI, _minigameFlyUI, _failUI,
        _bonusUI;
    // Seconds between hiding the old screen and showing the new one, one value per state. None has
    // no delay.
    float _beforeDelay = 0, _inGameDelay = 0, _winDelay = 0, _minigameFightDelay = 0, _minigameFlyDelay = 0,
          _failDelay = 0, _bonusDelay = 0;
    engine::Ref<engine::Text> _levelText, _inGameLevelText, _inGameNextLevelText, flyLevelText,
        winUiLevelText;
    engine::Ref<engine::GameObject> _blinkObject;
    engine::Ref<engine::CanvasGroup> fadeCanvasGroup, winBackgroundCanvasGroup;
    engine::Ref<engine::Button> musicButton, sfxButton;
    std::shared_ptr<engine::Sprite> musicActive, musicMuted, sfxActive, sfxMuted;
    engine::Ref<engine::Text> totalCoinText;
    std::shared_ptr<engine::AnimationCurve> beforeGameUIOffsetsCurve;
    engine::Ref<engine::RectTransform> up, down, right, left;
    float upYOffset = 700.0f, downYOffset = -700.0f, rightXOffset = 500.0f, leftXOffset = -500.0f;
    engine::Ref<engine::Text> agentCountText, bossNameText;
    engine::Ref<engine::GameObject> minigameFightTapTapObj, minigameFlyBar;
    engine::Ref<engine::Text> minigameFlyCurrentCoinText, winCurrentCoinText;
    engine::Ref<BumpGeneric> minigameFlyCoinBump;
    engine::Ref<engine::Collider> minigameFlyForceFieldTrigger;
    engine::Ref<engine::GameObject> winNormal, winThemeEnd;

    template <class V> void Reflect(V& v);

    void Start() override;

    // Starts a screen switch and returns at once; the screen changes from the next frame on.
    void SetUI(UIState state, bool blink);
    void Blink();

    int GetThisLevelCoin() const { return thisLevelCoin; }
    void AddToThisLevelCoin(int addedAmount);
    void SetThisLevelCoin(int newThisLevelCoin);
    void ResetThisLevelCoin();

    // Overwrites the total in memory, so call it before changing the total, not after.
    void GetSavedTotalCoin();
    // Takes no value: it stores the current total. The methods that change the total already call
    // it.
    void SetSavedTotalCoin();
    int GetTotalCoin() const { return totalCoin; }
    void AddToTotalCoin(int addedAmount);
    void SetTotalCoin(int newThisLevelCoin);
    void ResetTotalCoin();

    void ChangeAgentCountUI(int newCurrentAgentCount);

    // The overlay (1 covers the whole view) and the win background, mirrored into their canvas groups.
    void SetFadeAlpha(float alpha);
    float FadeAlpha() const { return fadeAlpha_; }
    void SetWinBackgroundAlpha(float alpha);
    float WinBackgroundAlpha() const { return winBackgroundAlpha_; }
    void SetMusicImage(bool isActive);
    void SetSfxImage(bool isActive);

private:
    static inline engine::Ref<UIManager> _instance;
    engine::Routine SetUIRoutine(UIState state, bool blink);
    void WriteThisLevelCoinTexts();
    void WriteTotalCoinText();
    void WriteLevelTexts(int c);
    void ShowCoinPanel(bool on);

    // Carries on from level to level until it is set or reset.
    int thisLevelCoin = 0;
    // Matches the stored value only once Start has loaded it.
    int totalCoin = 0;
    float fadeAlpha_ = 0.0f;
    float winBackgroundAlpha_ = 0.0f;
};

} // namespace stampede
