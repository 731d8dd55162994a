/*
 * Drives the boss through the fight and its death. MinigameRoutine keeps trying to punch at random
 * intervals; damage goes through the controller in OnHitEnemy, and GetDamaged leads either to a
 * short recovery or to Lose. Lose starts OnDeathRoutine, which moves the kinematic body along z to
 * a landing point, hands the bones over to physics with the speed of the last step, waits for the
 * hips to stop and then wins the level. The order of its stages matters, since later ones use
 * positions recorded by earlier ones. The overlap queries share one buffer, hits_, so its contents
 * last only until the next query.
 */
#include "game/finish/MinigameBoss.h"

#include <algorithm>
#include <array>
#include <limits>

#include "engine/content/Templates.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/math/MathTypes.h"
#include "engine/physics/Collider.h"
#include "engine/math/Random.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/audio/GameSounds.h"
#include "game/core/GameControl.h"
#include "game/core/GameManager.h"
#include "game/finish/MinigameAgent.h"
#include "game/finish/MinigameController.h"
#include "game/levels/LevelManager.h"
#include "game/obstacles/HexWallHolder.h"
#include "game/obstacles/HexWallSingle.h"
#include "game/levels/LevelScript.h"
#include "game/ui/ProgressBarManager.h"
#include "game/ui/UIManager.h"

namespace stampede {

using engine::Time;

STAMPEDE_REGISTER_COMPONENT(MinigameBoss);

// The bounds may be authored in either order: (3, 1) gives the same range as (1, 3).
float MinigameBoss::RandomIn(glm::vec2 range) {
    return engine::Random::Range(std::min(range.x, range.y), std::max(range.x, range.y));
}

void MinigameBoss::Start() {
    if (!minigameController)
        if (LevelScript* level = LevelManager::_currentLevel.get())
            minigameController = level->minigameController;
    FindBodies();
}

// Called from Start and again from OnDeathRoutine, so the bones are known even if the boss dies
// before Start has run; the flag makes the second call free.
void MinigameBoss::FindBodies() {
    if (bodiesFound_) return;
    bodiesFound_ = true;
    charRB.Reset(GetComponent<engine::Rigidbody>());
    std::vector<engine::Rigidbody*> all;
    gameObject()->GetComponentsInChildren<engine::Rigidbody>(all, true);
    ragdollRbs.clear();
    // The search also returns the boss's own body, which must stay out of the list because it is
    // moved as a whole during the flight.
    for (engine::Rigidbody* rb : all)
        if (rb != charRB.get()) ragdollRbs.emplace_back(rb);
    // Reserved now so that recording the bones at the end of the flight does not allocate.
    recorded_.reserve(ragdollRbs.size());
}

void MinigameBoss::CrossFade(const std::vector<std::string>& list) {
    if (list.empty()) return;
    lastAnim_ = list[size_t(engine::Random::Range(0, int(list.size())))];
    if (auto* anim = bossAnimator.get()) anim->CrossFadeInFixedTime(lastAnim_, 0.08f);
}

// ---------------------------------------------------------------- fight

void MinigameBoss::StartMinigame() {
    if (auto* anim = bossAnimator.get()) anim->CrossFadeInFixedTime("MinigameIdle", 0.08f);
    // Starting twice must not leave two punching loops running side by side.
    if (minigameRoutine) StopRoutine(minigameRoutine);
    minigameRoutine = StartRoutine(MinigameRoutine());
}

void MinigameBoss::StopMinigame() {
    if (minigameRoutine) StopRoutine(minigameRoutine);
}

engine::Routine MinigameBoss::MinigameRoutine() {
    isPunchable = true;
    co_await engine::WaitForSeconds(RandomIn(startPunchDelayRange));
    while (isAlive) {
        const bool punched = TryDealDamage();
        // A refused attempt waits for the postpone range instead of the longer-term cooldown
        // range, then tries again. Refusals are normal: the boss may still be in its
        // PunchCooldown, or the player may not be punchable.
        const float wait = RandomIn(punched ? afterPunchCooldownRange : isNotAvailableToPunchPostponeRange);
        co_await engine::WaitForSeconds(wait);
    }
}

bool MinigameBoss::TryDealDamage() {
    MinigameController* referee = minigameController.get();
    MinigameAgent* player = referee ? referee->GetPlayer() : nullptr;
    if (!canPunch || !player || !player->CanGetDamaged()) return false;
    // A pending recovery would set isPunchable back to true in the middle of the punch.
    if (onGetDamagedRoutine) StopRoutine(onGetDamagedRoutine);
    isPunchable = false;
    canPunch = false;
    // The final blow is predicted from current health, before any damage is dealt: a player with
    // 20 health facing 27 power gets the finishing animation.
    PlayPunchAnim(player->charHealth - charPower <= 0.0f);
    return true;
}

void MinigameBoss::PlayPunchAnim(bool isFinalBlow) {
    GameSounds::Play(GameSounds::Sounds::punch);
    if (isFinalBlow) {
        CrossFade(finalBlowAnims);
        return;
    }
    GameControl* control = GameControl::I();
    const float growth = control ? control->currentScaleLerp : 0.0f;
    // Growth equal to the threshold already counts as the upper set.
    CrossFade(growth >= dealDamageScaleLerpTreshold ? dealDamageUpperAnims : dealDamageLowerAnims);
}

void MinigameBoss::OnHitEnemy() {
    if (MinigameController* referee = minigameController.get()) referee->TryDamagePlayer(charPower);
    GameSounds::Play(GameSounds::Sounds::punchHit);
}

engine::Routine MinigameBoss::PunchCooldown() {
    canPunch = false;
    co_await engine::WaitForSeconds(dealDamageCooldown);
    canPunch = true;
}

void MinigameBoss::OnPunchAnimEnd() {
    if (punchCooldownRoutine) StopRoutine(punchCooldownRoutine);
    punchCooldownRoutine = StartRoutine(PunchCooldown());
}

// Unlike the player's recovery, this one leaves canPunch alone, so being hit does not itself
// forbid the boss's next punch.
engine::Routine MinigameBoss::GetDamagedRecovery() {
    isPunchable = false;
    PlayGetPunchedAnim(false);
    co_await engine::WaitForSeconds(getDamagedCooldown);
    isPunchable = true;
}

void MinigameBoss::GetDamaged(float damageTaken) {
    charHealth -= damageTaken;
    if (charHealth <= 0.0f) {
        charHealth = 0.0f;
        Lose();
    } else {
        // The recovery restarts in full on a new hit; the older timer would otherwise make the
        // boss punchable too early.
        if (onGetDamagedRoutine) StopRoutine(onGetDamagedRoutine);
        onGetDamagedRoutine = StartRoutine(GetDamagedRecovery());
    }
    UpdateUI();
}

void MinigameBoss::PlayGetPunchedAnim(bool isCharDead) { CrossFade(isCharDead ? deathAnims : getDamageAnims); }

void MinigameBoss::ActivateDeactivateRagdoll(bool shouldActivate) {
    // The animator must be in the opposite state to the ragdoll, since both would write the bones'
    // poses. Equal values therefore mean it has to be switched.
    if (auto* anim = bossAnimator.get())
        if (anim->enabled() == shouldActivate) anim->SetEnabled(!shouldActivate);
    for (const auto& ref : ragdollRbs) {
        engine::Rigidbody* rb = ref.get();
        if (!rb) continue;
        rb->SetCollisionDetectionMode(shouldActivate ? engine::CollisionDetectionMode::ContinuousSpeculative
                                                     : engine::CollisionDetectionMode::Discrete);
        rb->SetIsKinematic(!shouldActivate);
        rb->SetUseGravity(shouldActivate);
    }
}

// ---------------------------------------------------------------- knock-back

void MinigameBoss::Lose() {
    // Down for good: no second death restarting the knock-back and paying twice.
    isPunchable = false;
    canPunch = false;
    PlayGetPunchedAnim(true);
    if (MinigameController* referee = minigameController.get()) referee->BossDied();
    if (onDeathRoutine) StopRoutine(onDeathRoutine);
    onDeathRoutine = StartRoutine(OnDeathRoutine());
}

void MinigameBoss::ClearWallsBehindStopWall() {
    engine::BoxCollider* wall = wallCol.get();
    GameControl* control = GameControl::I();
    if (!wall || !control) return;
    engine::Transform* t = wall->transform();
    // Half extents in world units: a size of 10 at scale 2 gives 10. The absolute value keeps a
    // mirrored, negative scale from producing a negative extent.
    const glm::vec3 half = wall->size() * glm::abs(t->lossyScale()) * 0.5f;
    const glm::vec3 centre = t->TransformPoint(wall->center());
    const int n = engine::Physics::OverlapBoxNonAlloc(centre, half, hits_, t->rotation(),
                                                      control->hexLayerMask.value);
    const HexWallHolder* last = nullptr;
    for (int i = 0; i < n; ++i) {
        engine::Collider* c = hits_[size_t(i)];
        // Switching a holder off makes its remaining pieces inactive, so this test drops them when
        // they turn up later in the results.
        if (!c || !c->gameObject()->activeInHierarchy()) continue;
        HexWallHolder* holder = c->GetComponentInParent<HexWallHolder>();
        // Neighbouring hits often belong to one holder; comparing with the last one avoids
        // handling it again.
        if (!holder || holder == last) continue;
        last = holder;
        holder->gameObject()->SetActive(false);
    }
}

void MinigameBoss::BurstWallsMetInFlight() {
    // The boss's bones are kinematic until the flight ends, and two kinematic bodies report no
    // contact: the walls on the flight path are burst here, the ones further on by the ragdoll itself.
    GameControl* control = GameControl::I();
    engine::Rigidbody* hips = hipsRb.get();
    if (!control || !hips) return;
    glm::vec3 half(1.0f);
    // The box is half as large again as the hips' bounds, so walls are caught slightly before
    // contact: an extent of 0.2 reaches 0.3. Without a collider it reaches 1 unit each way.
    if (auto* col = hips->GetComponent<engine::Collider>()) half = col->bounds().extents * 1.5f;
    const int n = engine::Physics::OverlapBoxNonAlloc(hips->position(), half, hits_, glm::quat(1, 0, 0, 0),
                                                      control->hexLayerMask.value,
                                                      engine::QueryTriggerInteraction::Ignore);
    for (int i = 0; i < n; ++i) {
        engine::Collider* c = hits_[size_t(i)];
        HexWallHolder* holder = c ? c->GetComponentInParent<HexWallHolder>() : nullptr;
        if (holder && !holder->isActivated && !holder->finalShit) holder->ActivateAllHex();
    }
    // This must follow the loop above, because it overwrites hits_.
    ReleaseHeldPiecesNearBones(false);
}

// The flight passes false and checks the bones whatever their speed. The ragdoll stage passes
// true, so bones lying still do not keep letting pieces go.
void MinigameBoss::ReleaseHeldPiecesNearBones(bool movingBonesOnly) {
    // A hexagon piece held where it came to rest is kinematic and would not feel the flying (kinematic)
    // bones, nor move for the rolling ragdoll that was already touching it: whatever held piece a bone
    // reaches is let go, to be shoved aside like the others.
    GameControl* control = GameControl::I();
    if (!control) return;
    for (const auto& ref : ragdollRbs) {
        const engine::Rigidbody* bone = ref.get();
        const engine::Collider* col = bone ? bone->GetComponent<engine::Collider>() : nullptr;
        if (!col) continue;
        if (movingBonesOnly) {
            const glm::vec3 v = bone->velocity();
            // Squared lengths are compared, which gives the same answer without a square root.
            if (glm::dot(v, v) < kBonePush * kBonePush) continue;
        }
        const engine::Bounds b = col->bounds();
        const int m = engine::Physics::OverlapBoxNonAlloc(b.center, b.extents, hits_, glm::quat(1, 0, 0, 0),
                                                          control->hexLayerMask.value,
                                                          engine::QueryTriggerInteraction::Ignore);
        for (int i = 0; i < m; ++i) {
            HexWallSingle* piece = hits_[size_t(i)] ? hits_[size_t(i)]->GetComponent<HexWallSingle>() : nullptr;
            if (piece && piece->isHeld()) piece->Release();
        }
    }
}

engine::Routine MinigameBoss::OnDeathRoutine() {
    FindBodies();
    MinigameController* referee = minigameController.get();
    GameControl* control = GameControl::I();
    engine::Transform* minT = minDeathTarget.get();
    engine::Transform* maxT = maxDeathTarget.get();
    engine::Rigidbody* body = charRB.get();
    // Clamped so that the landing stays between the two targets; without a controller the boss
    // lands at the nearer setting, minDeathTarget.
    const float w = engine::Mathf::Clamp01(referee ? referee->GetWeightedPunchLerp() : 0.0f);

    if (minT && maxT && body) {
        // 1. The landing point, kept as a marker object.
        const glm::vec3 landing = glm::mix(minT->position(), maxT->position(), w);
        if (engine::GameObject* marker =
                engine::Instantiate(minT->gameObject(), minT->position(), minT->rotation(), minT->parent()))
            marker->transform()->SetPosition(landing);
        // 2. The flight path from where the boss stands.
        const float farZ = maxT->position().z;
        const glm::vec3 start = body->position();
        // From here the two targets are reused as the ends of the flight path. Both the landing
        // point and farZ have to be read before this, as the original positions are lost. The path
        // keeps the boss's x and y and runs along z alone.
        minT->SetPosition(start);
        maxT->SetPosition(glm::vec3(start.x, start.y, landing.z));
        landingZ_ = landing.z;
        // Duration scales with distance, so speed stays comparable between short and long flights.
        // With a maximum of 3 s, a start at z 0, a far target at 50 and a landing at 30, the
        // flight takes 3 * 30 / 50 = 1.8 s.
        const float span = farZ - start.z;
        // A landing at the boss's own z (or a far target there) gives no flight: it is skipped.
        flightTime_ = span != 0.0f ? onDeathMaxDuration * (landing.z - start.z) / span : 0.0f;
        // Written as a negated comparison so that NaN ends up as zero along with negative times,
        // which occur when the landing lies behind the boss.
        if (!(flightTime_ > 0.0f)) flightTime_ = 0.0f;
        // 3. The stop wall behind the landing point.
        if (engine::BoxCollider* wall = wallCol.get()) {
            const float d = control ? control->wallDistanceAfterRagdoll : 15.0f;
            // maxT already stands at the landing z, so a landing at 30 with the fallback distance
            // of 15 puts the wall at 45. The wall keeps its own height.
            const glm::vec3 m = maxT->position();
            wall->transform()->SetPosition(glm::vec3(m.x, wall->transform()->position().y, m.z + d));
            ClearWallsBehindStopWall();
        }
    }

    // 4. Where every bone was before the flight.
    co_await engine::WaitForFixedUpdate{};
    engine::Rigidbody* hips = hipsRb.get();
    glm::vec3 hipPos = hips ? hips->position() : glm::vec3(0.0f);
    glm::vec3 lastHip = hipPos;

    // 5. The flight, one physics step at a time.
    if (minT && maxT && body && flightTime_ > 0.0f) {
        for (float timer = 0.0f; timer <= flightTime_;) {
            // Read before the move, so that after the loop lastHip and the hips' position are one
            // physics step apart.
            lastHip = hips ? hips->position() : lastHip;
            // Without a curve the progress is linear.
            const float k = onDeathCurve ? onDeathCurve->Evaluate(timer / flightTime_) : timer / flightTime_;
            body->MovePosition(minT->position() + (maxT->position() - minT->position()) * k);
            BurstWallsMetInFlight();
            co_await engine::WaitForFixedUpdate{};
            timer += Time::fixedDeltaTime;
        }
    }

    // 6. Launch velocity from the hips' last step.
    hipPos = hips ? hips->position() : hipPos;
    // The fallback step avoids a division by zero.
    const float step = Time::fixedDeltaTime > 0.0f ? Time::fixedDeltaTime : 0.02f;
    // Hips that moved 0.3 in a 0.02 s step launch at 15 units per second along z. With no flight
    // both readings are the same and the launch speed is zero.
    const glm::vec3 launch = glm::vec3(0, 0, 1) * ((hipPos.z - lastHip.z) / step);
    recorded_.clear();
    // A lost bone still gets a placeholder, so indexes in recorded_ keep matching ragdollRbs; the
    // loop that restores positions skips it.
    for (const auto& ref : ragdollRbs) recorded_.push_back(ref ? ref->position() : glm::vec3(0.0f));
    if (auto* anim = bossAnimator.get()) anim->SetEnabled(false);
    // The animator is off for one physics step before the bones are released. Whatever that step
    // does to the pose is undone by writing back the recorded positions.
    co_await engine::WaitForFixedUpdate{};

    // 7. Ragdoll.
    ActivateDeactivateRagdoll(true);
    GameSounds::Play(GameSounds::Sounds::bossFall);
    // Added to the existing constraints, so the hips cannot drift sideways out of the lane while
    // the body rolls.
    if (hips) hips->SetConstraints(hips->constraints() | engine::RigidbodyConstraints::FreezePositionX);
    for (size_t i = 0; i < ragdollRbs.size() && i < recorded_.size(); ++i) {
        engine::Rigidbody* rb = ragdollRbs[i].get();
        if (!rb) continue;
        rb->SetPosition(recorded_[i]);
        rb->SetVelocity(launch);
    }

    // 8. Reward and the fly bar.
    coinsPaid_ = engine::Random::Range(50, 151);
    if (auto* ui = UIManager::Instance()) ui->AddToThisLevelCoin(coinsPaid_);
    if (auto* bars = ProgressBarManager::Instance()) bars->StartMinigameFly();

    // 9. Until the hips stop moving on.
    while (hips && hips->velocity().z > std::numeric_limits<float>::denorm_min()) {
        ReleaseHeldPiecesNearBones(true);
        co_await engine::WaitForEndOfFrame{};
    }

    // 10. The fly bar counts down, then the level is won.
    auto* bars = ProgressBarManager::Instance();
    for (float t = 1.0f; t >= 0.0f; t -= Time::deltaTime) {
        if (bars) bars->SetMiniGameFlyLateFill(t);
        co_await engine::WaitForEndOfFrame{};
    }
    // The countdown's last frame usually stops a little above zero, so the bar is emptied
    // explicitly.
    if (bars) bars->SetMiniGameFlyLateFill(0.0f);
    if (auto* gm = GameManager::I()) gm->WinGame();
}

} // namespace stampede
