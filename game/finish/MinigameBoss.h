#pragma once
// The level's boss fighter. After an opening delay it tries to punch at random intervals, high or low
// by the size of the giant in front of it. When its health runs out it flies back along the level
// (further for a bigger giant and a higher fever), turns into a ragdoll that crashes through the walls
// behind it, pays coins, and the level is won once it has come to rest.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/anim/Animator.h"
#include "engine/math/AnimationCurve.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/time/Routine.h"
#include "game/finish/BossType.h"
#include "game/finish/GenericMinigameChar.h"

namespace stampede {

class MinigameController;

class MinigameBoss : public GenericMinigameChar {
public:
    engine::Ref<MinigameController> minigameController;
    BossType bossType = BossType::Godzilla;
    glm::vec2 startPunchDelayRange{1.5f, 3.0f};
    glm::vec2 afterPunchCooldownRange{0.5f, 3.0f};
    glm::vec2 isNotAvailableToPunchPostponeRange{0.3f, 1.0f};
    float dealDamageCooldown = 1.3f;
    float getDamagedCooldown = 1.0f;
    std::vector<std::string> finalBlowAnims;
    std::vector<std::string> deathAnims;
    std::vector<std::string> getDamageAnims;
    std::vector<std::string> dealDamageUpperAnims;
    std::vector<std::string> dealDamageLowerAnims;
    float dealDamageScaleLerpTreshold = 0.7f;
    engine::Ref<engine::Animator> bossAnimator;
    engine::Ref<engine::Transform> minDeathTarget;
    engine::Ref<engine::Transform> maxDeathTarget;
    std::shared_ptr<engine::AnimationCurve> onDeathCurve;
    float onDeathMaxDuration = 5.0f;
    engine::Ref<engine::Rigidbody> hipsRb;
    engine::Ref<engine::BoxCollider> wallCol;
    std::vector<engine::Ref<engine::Rigidbody>> ragdollRbs;
    engine::Ref<engine::Rigidbody> charRB;
    bool isAlive = true;
    engine::RoutineHandle onGetDamagedRoutine, minigameRoutine, onDeathRoutine, punchCooldownRoutine;
    bool canPunch = true;

    template <class V> void Reflect(V& v) {
        ReflectChar(v);
        v("bossType", bossType);
        v("startPunchDelayRange", startPunchDelayRange);
        v("afterPunchCooldownRange", afterPunchCooldownRange);
        v("isNotAvailableToPunchPostponeRange", isNotAvailableToPunchPostponeRange);
        v("dealDamageCooldown", dealDamageCooldown);
        v("getDamagedCooldown", getDamagedCooldown);
        v("finalBlowAnims", finalBlowAnims);
        v("deathAnims", deathAnims);
        v("getDamageAnims", getDamageAnims);
        v("dealDamageUpperAnims", dealDamageUpperAnims);
        v("dealDamageLowerAnims", dealDamageLowerAnims);
        v("dealDamageScaleLerpTreshold", dealDamageScaleLerpTreshold);
        v("bossAnimator", bossAnimator);
        v("minDeathTarget", minDeathTarget);
        v("maxDeathTarget", maxDeathTarget);
        v("onDeathCurve", onDeathCurve);
        v("onDeathMaxDuration", onDeathMaxDuration);
        v("hipsRb", hipsRb);
        v("wallCol", wallCol);
    }

    void Start() override;

    void StartMinigame() override;
    void StopMinigame() override;
    bool TryDealDamage() override;
    bool CanGetDamaged() override { return isPunchable; }
    void OnHitEnemy() override;
    void OnPunchAnimEnd() override;
    void GetDamaged(float damageTaken) override;
    void Lose() override;

    void PlayPunchAnim(bool isFinalBlow);
    void PlayGetPunchedAnim(bool isCharDead);
    void ActivateDeactivateRagdoll(bool shouldActivate);

    // The knock-back's plan, worked out when it starts (for the bot's summary and for tests).
    float landingZ() const { return landingZ_; }
    float flightTime() const { return flightTime_; }
    const std::string& lastAnim() const { return lastAnim_; }
    int coinsPaid() const { return coinsPaid_; }

private:
    engine::Routine MinigameRoutine();
    engine::Routine PunchCooldown();
    engine::Routine GetDamagedRecovery();
    engine::Routine OnDeathRoutine();
    void FindBodies();
    void CrossFade(const std::vector<std::string>& list);
    void ClearWallsBehindStopWall();
    void BurstWallsMetInFlight();
    void ReleaseHeldPiecesNearBones(bool movingBonesOnly);
    static constexpr float kBonePush = 0.5f; // m/s: a slower bone lets no held piece go
    static float RandomIn(glm::vec2 range);

    bool bodiesFound_ = false;
    float landingZ_ = 0.0f;
    float flightTime_ = 0.0f;
    int coinsPaid_ = 0;
    std::string lastAnim_;
    std::vector<glm::vec3> recorded_;
    std::array<engine::Collider*, 64> hits_{};
};

} // namespace stampede
