/*
 * Runs the player's side of the fight. SetAgent wires the fighter to its body, StartMinigame sets
 * its strength and opens it to taps, and a tap feeds the fever meter and may start a punch. A
 * punch only plays an animation at first: damage is passed on in OnHitEnemy and the cooldown
 * begins in OnPunchAnimEnd. The flags canPunch and isPunchable are shared by punches, cooldown and
 * hit recovery, so a routine that would flip them late is stopped before a new state begins.
 */
#include "game/finish/MinigameAgent.h"

#include <algorithm>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/math/MathTypes.h"
#include "engine/math/Random.h"
#include "engine/platform/Haptics.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/core/GameControl.h"
#include "game/crowd/ParkourAgent.h"
#include "game/finish/AnimOnHitSender.h"
#include "game/finish/MinigameBoss.h"
#include "game/finish/MinigameController.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"

namespace stampede {

using engine::Time;
using Place = GenericMinigameChar::ParticleSpawnAlternatives;

STAMPEDE_REGISTER_COMPONENT(MinigameAgent);

void MinigameAgent::Start() {
    if (!minigameController)
        if (LevelScript* level = LevelManager::_currentLevel.get())
            minigameController = level->minigameController;
}

void MinigameAgent::SetAgent(MinigameAgent* copiedAgent, engine::Animator* newAnimator, ParkourAgent* tempAgent) {
    if (newAnimator) {
        AnimOnHitSender* relay = newAnimator->GetComponent<AnimOnHitSender>();
        // A body authored without the relay still fights: its clips' events need a receiver.
        if (!relay) relay = newAnimator->gameObject()->AddComponent<AnimOnHitSender>();
        relay->minigameChar.Reset(this);
        animOnHitSender.Reset(relay);
    }
    // Tuning and the controller come from the copied fighter, while the animator and agent come
    // from the arguments, because those belong to the new body.
    if (copiedAgent) {
        canDealDamage = copiedAgent->canDealDamage;
        charHealth = copiedAgent->charHealth;
        charMaxHealth = copiedAgent->charMaxHealth;
        charPower = copiedAgent->charPower;
        minigameController = copiedAgent->minigameController;
        dealDamageCooldown = copiedAgent->dealDamageCooldown;
        getDamagedCooldown = copiedAgent->getDamagedCooldown;
        finalBlowProps = copiedAgent->finalBlowProps;
        deathProps = copiedAgent->deathProps;
        dealDamageProps = copiedAgent->dealDamageProps;
        getDamageProps = copiedAgent->getDamageProps;
    }
    playerAgentAnimator.Reset(newAnimator);
    thisAgent.Reset(tempAgent);
    GameControl* control = GameControl::I();
    currentFever = control ? control->startingFever : 0.4f;

    // The map is rebuilt from scratch so that no place still points at a previous body. Without an
    // agent it stays empty and SpawnAt does nothing.
    SpawnAlternativeToParticlePosition.clear();
    if (!tempAgent) return;
    const std::pair<Place, engine::Transform*> places[] = {
        {Place::Head, tempAgent->headTarget.get()},   {Place::RHand, tempAgent->rHandTarget.get()},
        {Place::LHand, tempAgent->lHandTarget.get()}, {Place::RFoot, tempAgent->rFootTarget.get()},
        {Place::LFoot, tempAgent->lFootTarget.get()}, {Place::Spine, tempAgent->spineTarget.get()},
        {Place::Hips, tempAgent->hipsTarget.get()}};
    for (const auto& [type, t] : places)
        SpawnAlternativeToParticlePosition[type] = CharParticleTypeAndPosition(type, t);
}

void MinigameAgent::StartMinigame() {
    if (MinigameController* referee = minigameController.get()) {
        GameControl* control = GameControl::I();
        // The blend is clamped to 0..1, so health and power stay inside their ranges. A blend of
        // 0.25 over a health range of 100 to 200 gives 125, set as both current and maximum
        // health. Without a controller the values from SetAgent remain.
        const float b = engine::Mathf::Clamp01(referee->AttributeBlend(control ? control->currentScaleLerp : 0.0f));
        const glm::vec2 h = referee->playerHealthRange, p = referee->playerPowerRange;
        charHealth = charMaxHealth = h.x + (h.y - h.x) * b;
        charPower = p.x + (p.y - p.x) * b;
    }
    isMinigameStarted = true;
    CrossFade("MinigameIdle");
}

void MinigameAgent::StopMinigame() {
    isMinigameStarted = false;
    if (miniGameFeverRoutine) StopRoutine(miniGameFeverRoutine);
}

void MinigameAgent::Update() {
    if (!isMinigameStarted) return;
    const auto& fingers = engine::Input::fingers();
    if (!fingers.empty() && fingers.front().down) OnTap();
}

void MinigameAgent::OnTap() {
    // Fever and punching have separate gates: a tap during the punch cooldown still fills the
    // meter.
    if (canIncreaseFever) {
        if (auto* cam = CameraManager::Instance()) {
            // The previous tap's shake is ended at once, so quick taps replace the shake instead
            // of piling up.
            shake.StartFadeOut(0.0f);
            shake = cam->ShakeIt(CameraManager::ShakeVariantName::Soft);
            shake.deleteOnInactive = true;
        }
        if (engine::GameObject* fx = ObjectPooler::SpawnFromPool(ObjectPooler::ObjectType::TapTapMinigame,
                                                                 transform()->position(), glm::quat(1, 0, 0, 0)))
            fx->transform()->SetLocalScale(fx->transform()->localScale() * GrowRatio());
        engine::Haptics::LightImpact();
        // The drain starts with the first tap, so the meter holds its starting value until then.
        // The flag keeps later taps from starting a second drain, which would double the loss.
        if (!feverStarted_) {
            feverStarted_ = true;
            miniGameFeverRoutine = StartRoutine(MinigameFeverRoutine());
        }
        IncFever();
    }
    if (canPunch) TryDealDamage();
}

void MinigameAgent::IncFever() {
    GameControl* control = GameControl::I();
    currentFever = engine::Mathf::Clamp01(currentFever + (control ? control->feverPerTap : 0.08f));
}

// Drains the meter frame by frame. With the fallback values, 0.4 lost per second against 0.08 per
// tap, five taps a second hold it level.
engine::Routine MinigameAgent::MinigameFeverRoutine() {
    float lateVal = currentFever;
    GameControl* control = GameControl::I();
    const float lostPerSecond = control ? control->feverLosePerSecond : 0.4f;
    for (;;) {
        // The exit test uses lateVal, which trails the real meter, so a meter that has just
        // reached zero does not end the drain at once and a quick tap can refill it.
        if (!canIncreaseFever || !(lateVal > std::numeric_limits<float>::denorm_min()) || !isMinigameStarted)
            co_return;
        currentFever = engine::Mathf::Clamp01(currentFever - lostPerSecond * Time::deltaTime);
        // At 0.02 s per frame lateVal closes 20% of the gap; at 0.1 s or longer the clamp makes it
        // land exactly on currentFever.
        lateVal = lateVal + (currentFever - lateVal) * engine::Mathf::Clamp01(Time::deltaTime * 10.0f);
        co_await engine::WaitForEndOfFrame{};
    }
}

// Both routines end by setting canPunch to true. One left running would reopen punching in the
// middle of the next punch or recovery.
void MinigameAgent::StopRecoveryAndCooldown() {
    if (onGetDamagedRoutine) StopRoutine(onGetDamagedRoutine);
    if (punchCooldownRoutine) StopRoutine(punchCooldownRoutine);
}

bool MinigameAgent::TryDealDamage() {
    MinigameController* referee = minigameController.get();
    MinigameBoss* boss = referee ? referee->GetBoss() : nullptr;
    if (!canPunch || !boss || !boss->CanGetDamaged()) return false;
    StopRecoveryAndCooldown();
    // PunchCooldown gives back canPunch alone; isPunchable returns through GetDamagedRecovery or
    // ActivateDeactivateIsPunchable.
    isPunchable = false;
    canPunch = false;
    // The blow is judged final before it lands: 27 power against 20 health leaves -7, so a
    // finishing animation is picked.
    PlayPunchAnim(boss->charHealth - charPower <= 0.0f);
    return true;
}

void MinigameAgent::CrossFade(const std::string& state) {
    if (auto* anim = playerAgentAnimator.get()) anim->CrossFadeInFixedTime(state, 0.08f);
}

float MinigameAgent::GrowRatio() const {
    const ParkourAgent* a = thisAgent.get();
    return a ? a->GetGrowRatio() : 1.0f;
}

void MinigameAgent::SpawnAt(const AnimStateAndParticlePlace& entry) {
    // A lookup with find, since operator[] would insert an empty entry for an unknown place.
    auto it = SpawnAlternativeToParticlePosition.find(entry.spawnType);
    if (it == SpawnAlternativeToParticlePosition.end()) return;
    it->second.Spawn(entry.particle, GrowRatio(), false);
}

void MinigameAgent::PlayPunchAnim(bool isFinalBlow) {
    isFinalHit = isFinalBlow;
    // This also ends MinigameFeverRoutine at its next step, so the meter freezes where the final
    // blow found it.
    if (isFinalBlow) canIncreaseFever = false;
    const auto& list = isFinalBlow ? finalBlowProps : dealDamageProps;
    if (list.empty()) return;
    // The whole entry is kept, because OnHitEnemy needs its place and particle when the hit lands.
    lastPlayedAnimState = list[size_t(engine::Random::Range(0, int(list.size())))];
    CrossFade(lastPlayedAnimState.stateName);
}

void MinigameAgent::OnHitEnemy() {
    if (MinigameController* referee = minigameController.get()) referee->TryDamageBoss(charPower);
    SpawnAt(lastPlayedAnimState);
    if (isFinalHit)
        if (auto* cam = CameraManager::Instance()) cam->ShakeIt(CameraManager::ShakeVariantName::Slight);
}

engine::Routine MinigameAgent::PunchCooldown() {
    canPunch = false;
    co_await engine::WaitForSeconds(dealDamageCooldown);
    canPunch = true;
}

// The cooldown counts from the end of the animation, so the gap between punches is the clip's
// length plus dealDamageCooldown.
void MinigameAgent::OnPunchAnimEnd() {
    StopRecoveryAndCooldown();
    punchCooldownRoutine = StartRoutine(PunchCooldown());
}

engine::Routine MinigameAgent::GetDamagedRecovery() {
    isPunchable = false;
    canPunch = false;
    PlayGetPunchedAnim(false);
    co_await engine::WaitForSeconds(getDamagedCooldown);
    isPunchable = true;
    canPunch = true;
}

void MinigameAgent::GetDamaged(float damageTaken) {
    charHealth -= damageTaken;
    if (charHealth <= 0.0f) {
        charHealth = 0.0f;
        Lose();
    } else {
        // A hit taken during a cooldown replaces what was left of it with a full recovery: with
        // 0.3 s remaining and a recovery of 1 s, the next punch is 1 s away.
        StopRecoveryAndCooldown();
        onGetDamagedRoutine = StartRoutine(GetDamagedRecovery());
    }
    UpdateUI();
}

void MinigameAgent::PlayGetPunchedAnim(bool isCharDead) {
    if (isCharDead) {
        canIncreaseFever = false;
        if (auto* cam = CameraManager::Instance()) cam->ShakeIt(CameraManager::ShakeVariantName::Slight);
    }
    const auto& list = isCharDead ? deathProps : getDamageProps;
    if (list.empty()) return;
    lastPlayedAnimState = list[size_t(engine::Random::Range(0, int(list.size())))];
    CrossFade(lastPlayedAnimState.stateName);
    // A hit reaction shows its effect immediately, whereas a punch waits for OnHitEnemy.
    SpawnAt(lastPlayedAnimState);
}

void MinigameAgent::Lose() {
    PlayGetPunchedAnim(true);
    if (MinigameController* referee = minigameController.get()) referee->PlayerDied();
}

} // namespace stampede
