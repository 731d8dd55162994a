#pragma once
// The player's fighter, added to the giant when it reaches its fight position. Taps charge a fever
// meter that drains and throw punches when the fighter is ready; punches, hit reactions and deaths are
// animation states picked from authored lists, each with an effect at a place of the body. Health and
// power come from the giant's growth when the fight starts.
#include <map>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/time/Routine.h"
#include "game/camera/CameraManager.h"
#include "game/finish/CharParticleTypeAndPosition.h"
#include "game/finish/GenericMinigameChar.h"
#include "game/pooling/ObjectPooler.h"

namespace stampede {

class MinigameController;
class ParkourAgent;
class AnimOnHitSender;

class MinigameAgent : public GenericMinigameChar {
public:
    class AnimStateAndParticlePlace {
    public:
        std::string stateName;
        ParticleSpawnAlternatives spawnType = ParticleSpawnAlternatives::RHand;
        ObjectPooler::ObjectType particle = ObjectPooler::ObjectType::Punch;

        template <class V> void Reflect(V& v) {
            v("stateName", stateName);
            v("spawnType", spawnType);
            v("particle", particle);
        }
    };

    engine::Ref<MinigameController> minigameController;
    engine::Ref<AnimOnHitSender> animOnHitSender;
    float dealDamageCooldown = 1.3f;
    float getDamagedCooldown = 1.0f;
    std::vector<AnimStateAndParticlePlace> finalBlowProps;
    std::vector<AnimStateAndParticlePlace> getDamageProps;
    std::vector<AnimStateAndParticlePlace> deathProps;
    std::vector<AnimStateAndParticlePlace> dealDamageProps;
    std::map<ParticleSpawnAlternatives, CharParticleTypeAndPosition> SpawnAlternativeToParticlePosition;
    engine::Ref<ParkourAgent> thisAgent;
    engine::Ref<engine::Animator> playerAgentAnimator;
    float currentFever = 0.0f;
    bool canPunch = true;
    bool canIncreaseFever = true;
    bool isMinigameStarted = false;
    engine::RoutineHandle punchCooldownRoutine, onGetDamagedRoutine, miniGameFeverRoutine;
    CameraManager::ShakeHandle shake;
    AnimStateAndParticlePlace lastPlayedAnimState;
    bool isFinalHit = false;

    template <class V> void Reflect(V& v) {
        ReflectChar(v);
        v("dealDamageCooldown", dealDamageCooldown);
        v("getDamagedCooldown", getDamagedCooldown);
        v("finalBlowProps", finalBlowProps);
        v("getDamageProps", getDamageProps);
        v("deathProps", deathProps);
        v("dealDamageProps", dealDamageProps);
    }

    void Start() override;
    void Update() override;

    void SetAgent(MinigameAgent* copiedAgent, engine::Animator* newAnimator, ParkourAgent* tempAgent);
    void StartMinigame() override;
    void StopMinigame() override;
    bool TryDealDamage() override;
    bool CanGetDamaged() override { return isPunchable; }
    void OnHitEnemy() override;
    void OnPunchAnimEnd() override;
    void GetDamaged(float damageTaken) override;
    void Lose() override;
    float GetCurrentFever() const { return currentFever; }
    void IncFever();
    void PlayPunchAnim(bool isFinalBlow);
    void PlayGetPunchedAnim(bool isCharDead);

    // One tap of the player: what the first finger touching down does.
    void OnTap();
    ParkourAgent* agent() const { return thisAgent.get(); }

private:
    engine::Routine MinigameFeverRoutine();
    engine::Routine PunchCooldown();
    engine::Routine GetDamagedRecovery();
    void StopRecoveryAndCooldown();
    float GrowRatio() const;
    void SpawnAt(const AnimStateAndParticlePlace& entry);
    void CrossFade(const std::string& state);
    bool feverStarted_ = false;
};

} // namespace stampede
