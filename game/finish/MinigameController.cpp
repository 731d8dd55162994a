/*
 * Links the two fighters and passes everything that happens between them. SetBoss and SetPlayer
 * tie each fighter to this object, and StartMinigame and StopMinigame wake and halt both together
 * with the bars. A hit reaches its target only through the TryDamage calls, which ask the target
 * first. PlayerDied and BossDied share outcome_, so the death reported first settles the fight.
 * Managers and fighters are null-checked where they are used, so a scene without one skips that
 * step.
 */
#include "game/finish/MinigameController.h"

#include "engine/math/MathTypes.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "engine/reflect/Reflect.h"
#include "game/core/GameControl.h"
#include "game/core/GameManager.h"
#include "game/finish/MinigameAgent.h"
#include "game/finish/MinigameBoss.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/ui/ProgressBarManager.h"
#include "game/ui/UIManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(MinigameController);

namespace {
// Does nothing without a current level or when that level has no sender for this camera type.
void RequestCamera(CamTypes type) {
    LevelScript* level = LevelManager::_currentLevel.get();
    if (!level) return;
    auto it = level->CamTypesToSenders.find(type);
    if (it != level->CamTypesToSenders.end()) it->second.RequestTransition();
}
} // namespace

void MinigameController::SetBoss(MinigameBoss* newBoss) {
    currentBoss.Reset(newBoss);
    if (newBoss) newBoss->minigameController.Reset(this);
}

void MinigameController::SetPlayer(MinigameAgent* newPlayer) {
    currentAgent.Reset(newPlayer);
    if (newPlayer) newPlayer->minigameController.Reset(this);
}

float MinigameController::AttributeBlend(float growth) const {
    const float s = engine::Mathf::Clamp01(growth);
    return playerAttributesCurve ? playerAttributesCurve->Evaluate(s) : s;
}

void MinigameController::StartMinigame() {
    if (auto* ui = UIManager::Instance()) ui->SetUI(UIManager::UIState::MinigameFight, true);
    RequestCamera(CamTypes::AtFightPos);
    if (auto* player = currentAgent.get()) player->StartMinigame();
    if (auto* boss = currentBoss.get()) boss->StartMinigame();
    if (auto* bars = ProgressBarManager::Instance()) bars->StartMinigameFight();
}

void MinigameController::StopMinigame() {
    if (auto* bars = ProgressBarManager::Instance()) bars->EndMinigameFight();
    if (auto* player = currentAgent.get()) player->StopMinigame();
    if (auto* boss = currentBoss.get()) boss->StopMinigame();
}

bool MinigameController::CanDamageBoss() const {
    auto* boss = currentBoss.get();
    return boss && boss->CanGetDamaged();
}

bool MinigameController::CanDamagePlayer() const {
    auto* player = currentAgent.get();
    return player && player->CanGetDamaged();
}

// False means the hit was not delivered. CanDamageBoss also answers false for a missing boss, so
// currentBoss can be used after it.
bool MinigameController::TryDamageBoss(float damageDealt) {
    if (!CanDamageBoss()) return false;
    currentBoss->GetDamaged(damageDealt);
    return true;
}

bool MinigameController::TryDamagePlayer(float damageDealt) {
    if (!CanDamagePlayer()) return false;
    currentAgent->GetDamaged(damageDealt);
    return true;
}

// Only a forecast: it changes no health and does not ask whether the target can be hit. Damage 27
// against health 27 leaves 0, which counts as final.
bool MinigameController::IsFinalBlow(bool toBoss, float damageDealt) const {
    const GenericMinigameChar* target = toBoss ? static_cast<const GenericMinigameChar*>(currentBoss.get())
                                               : static_cast<const GenericMinigameChar*>(currentAgent.get());
    return target && target->charHealth - damageDealt <= 0.0f;
}

// Mixes scale and fever by a percentage. With scale 0.8, fever 0.4 and 50 percent the result is
// 0.4 + 0.2 = 0.6.
float MinigameController::GetWeightedPunchLerp() const {
    GameControl* control = GameControl::I();
    const float s = control ? control->currentScaleLerp : 0.0f;
    const float p = control ? control->minigameScaleFactorPercentage : 50.0f;
    const MinigameAgent* player = currentAgent.get();
    const float f = player ? player->GetCurrentFever() : 0.0f;
    return s * p / 100.0f + f * (1.0f - p / 100.0f);
}

void MinigameController::PlayerDied() {
    if (outcome_ >= 0) return; // a fight is decided once
    // Set before the calls below, so a death reported while they run finds the fight already
    // decided.
    outcome_ = 0;
    if (auto* boss = currentBoss.get()) boss->Win();
    RequestCamera(CamTypes::FightLose);
    StopMinigame();
    if (auto* gm = GameManager::I()) gm->Fail();
}

// Unlike PlayerDied, this reports nothing to GameManager, because the boss still has its flight
// ahead.
void MinigameController::BossDied() {
    if (outcome_ >= 0) return;
    outcome_ = 1;
    if (auto* player = currentAgent.get()) player->Win();
    if (auto* ui = UIManager::Instance()) ui->SetUI(UIManager::UIState::MinigameFly, true);
    RequestCamera(CamTypes::FightWin);
    StopMinigame();
}

} // namespace stampede
