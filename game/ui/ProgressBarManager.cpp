/*
 * Sets the fill amounts of the theme, crowd, fly and fight bars from the level count, the runner
 * counts and the fighters' health. The crowd bar is eased in Update: SetData gives it its counts
 * and starts it, and EndInGameFill raises a flag that makes the next Update stop it. The fight
 * bars run in a routine of their own, while the theme and fly bars change only on request.
 * StartMinigameFly has to run before SetMiniGameFlyLateFill, since it stores the two ends that
 * call blends between.
 */
#include "game/ui/ProgressBarManager.h"

#include <algorithm>

#include "engine/math/MathTypes.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "game/core/UtilityRoutines.h"
#include "game/finish/MinigameAgent.h"
#include "game/finish/MinigameBoss.h"
#include "game/finish/MinigameController.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/ui/UIManager.h"

namespace stampede {

using engine::Time;

// Defined here because the header only forward-declares Image. Of the counters only maxAgentCount
// is visited, and SetData later replaces that value.
template <class V> void ProgressBarManager::Reflect(V& v) {
    v("beforeGameFill", beforeGameFill);
    v("inGameFill", inGameFill);
    v("minigameFightPlayerFill", minigameFightPlayerFill);
    v("minigameFightBossFill", minigameFightBossFill);
    v("minigameFightEnergyFill", minigameFightEnergyFill);
    v("minigameFlyFillNormal", minigameFlyFillNormal);
    v("minigameFlyFillLate", minigameFlyFillLate);
    v("winNormalFill", winNormalFill);
    v("minigameFlyFillParent", minigameFlyFillParent);
    v("maxAgentCount", maxAgentCount);
}

STAMPEDE_REGISTER_COMPONENT(ProgressBarManager);

namespace {
void Fill(const engine::Ref<engine::Image>& image, float value) {
    if (auto* i = image.get()) i->fillAmount = value;
}
// Each frame closes 15 x frame time of the gap (all of it on a long frame).
float Follow(float value, float target) {
    // At 1/60 s a quarter of the gap closes, so 0 heading for 1 goes to 0.25, then 0.4375. Without
    // the cap a frame longer than 1/15 s would overshoot the target.
    return value + (target - value) * std::min(1.0f, Time::deltaTime * 15.0f);
}
} // namespace

float ProgressBarManager::ThemeFill(int levelCount) {
    // Adding 4 before the second modulo keeps the remainder in 0 to 3 for negative counts too: -1
    // gives 3, hence a fill of 0.25.
    const int r = ((levelCount % 4) + 4) % 4;
    return 1.0f - 0.25f * float(r);
}

void ProgressBarManager::Awake() {
    // Every bar fills from the left by its fill amount.
    for (auto* ref :
         {&beforeGameFill, &inGameFill, &minigameFightPlayerFill, &minigameFightBossFill,
          &minigameFightEnergyFill, &minigameFlyFillNormal, &minigameFlyFillLate, &winNormalFill}) {
        if (auto* image = ref->get()) {
            image->type = engine::ImageType::Filled;
            image->fillMethod = engine::FillMethod::Horizontal;
        }
    }
}

void ProgressBarManager::Update() {
    if (!_calculateProgress) return;
    // The flag is only acted on here, so the bar freezes at its last drawn value and stays there
    // until SetData clears the flag.
    if (gameEnd) {
        _calculateProgress = false;
        return;
    }
    // A maximum of 0 (levels with too few runners) shows a full bar instead of dividing by zero.
    const float target =
        maxAgentCount > 0 ? engine::Mathf::Clamp01(float(currentAgentCount) / float(maxAgentCount)) : 1.0f;
    currentInGameFill = Follow(currentInGameFill, target);
    Fill(inGameFill, currentInGameFill);
}

void ProgressBarManager::SetData(int newCurrentAgentCount, int newMaxAgentCount) {
    currentAgentCount = newCurrentAgentCount;
    maxAgentCount = newMaxAgentCount;
    // Jumps straight to the new ratio, so a new level does not ease in from the last level's fill.
    // With 3 of 12 runners it starts at 0.25.
    currentInGameFill = maxAgentCount > 0 ? float(currentAgentCount) / float(maxAgentCount) : 1.0f;
    Fill(inGameFill, currentInGameFill);
    if (auto* parent = minigameFlyFillParent.get()) parent->SetActive(false);
    _calculateProgress = true;
    gameEnd = false;
}

void ProgressBarManager::SetBeforeGameProgressBar() {
    Fill(beforeGameFill, ThemeFill(LevelManager::LevelCount));
}

// The two win objects exclude each other: a level count divisible by four shows winThemeEnd, the
// others show winNormal. Count 8 gives the theme end, count 9 the normal one with its bar at 0.75.
void ProgressBarManager::SetWinLevelNormalProgressBar() {
    const int r = ((LevelManager::LevelCount % 4) + 4) % 4;
    Fill(winNormalFill, ThemeFill(LevelManager::LevelCount));
    if (auto* ui = UIManager::Instance()) {
        if (auto* n = ui->winNormal.get()) n->SetActive(r != 0);
        if (auto* e = ui->winThemeEnd.get()) e->SetActive(r == 0);
    }
}

void ProgressBarManager::StartMinigameFly() {
    const int r = ((LevelManager::LevelCount % 4) + 4) % 4;
    const float late = 1.0f - 0.25f * float(r);
    // One quarter below the late fill. With a level count of 5, r is 1, so late is 0.75 and normal
    // 0.5; with r at 3 they are 0.25 and 0.
    const float normal = 1.0f - 0.25f * float(std::min(r + 1, 4));
    Fill(minigameFlyFillLate, late);
    Fill(minigameFlyFillNormal, normal);
    minigameFlyLateFillInterval = glm::vec2(normal, late);
    if (auto* parent = minigameFlyFillParent.get()) parent->SetActive(true);
}

// Blends from the normal fill at 0 to the late fill at 1, with values outside that range held at
// the ends. For the interval 0.5 to 0.75, a lerpVal of 0.4 draws 0.6.
void ProgressBarManager::SetMiniGameFlyLateFill(float lerpVal) {
    const float t = engine::Mathf::Clamp01(lerpVal);
    const glm::vec2 i = minigameFlyLateFillInterval;
    Fill(minigameFlyFillLate, i.x + (i.y - i.x) * t);
}

void ProgressBarManager::StartMinigameFight() {
    // Stops the earlier loop first; otherwise two routines would write the same three bars each
    // frame from separate eased values.
    if (fightRoutine_) StopRoutine(fightRoutine_);
    fightRoutine_ = StartRoutine(FightBarRoutine());
}

// Leaves the bars easing for two more seconds so they can settle on the final health. The delay
// runs on UtilityRoutines, and without an instance of it no stop is scheduled.
void ProgressBarManager::EndMinigameFight() {
    auto* utility = UtilityRoutines::I();
    if (!utility) return;
    engine::Ref<ProgressBarManager> self(this);
    // Holds a Ref rather than a raw this and checks it again when the delay ends, as the manager
    // may be gone by then.
    CustomDelegate stop([self] {
        if (auto* bars = self.get())
            if (bars->fightRoutine_) bars->StopRoutine(bars->fightRoutine_);
    });
    utility->StartRoutine(UtilityRoutines::DelayedCallRoutine(2.0f, std::move(stop)));
}

// Looks up the fighters once at the start, so the level's minigame controller must already have
// them. A fighter missing then leaves its bars at 0. The loop has no exit of its own and runs
// until the routine is stopped.
engine::Routine ProgressBarManager::FightBarRoutine() {
    LevelScript* level = LevelManager::_currentLevel.get();
    MinigameController* fight = level ? level->minigameController.get() : nullptr;
    engine::Ref<MinigameBoss> boss(fight ? fight->GetBoss() : nullptr);
    engine::Ref<MinigameAgent> player(fight ? fight->GetPlayer() : nullptr);
    auto ratio = [](float h, float m) { return m != 0.0f ? h / m : 0.0f; };
    // Starting from the real values makes the first draw exact; only later changes are eased. A
    // maximum health of 0 counts as an empty bar.
    float h = player ? ratio(player->charHealth, player->charMaxHealth) : 0.0f;
    float b = boss ? ratio(boss->charHealth, boss->charMaxHealth) : 0.0f;
    float f = player ? player->currentFever : 0.0f;
    for (;;) {
        Fill(minigameFightPlayerFill, h);
        Fill(minigameFightBossFill, b);
        Fill(minigameFightEnergyFill, f);
        co_await engine::WaitForEndOfFrame{};
        // The fighters are tested again after each wait. If one is gone, its bars keep their last
        // value. Fever is used as a fill directly, with no maximum to divide by.
        if (player) h = Follow(h, ratio(player->charHealth, player->charMaxHealth));
        if (boss) b = Follow(b, ratio(boss->charHealth, boss->charMaxHealth));
        if (player) f = Follow(f, player->currentFever);
    }
}

} // namespace stampede
