#pragma once
// The referee of the level's boss fight: holds the two fighters, starts and stops the fight with its
// screen, camera and bars, lets damage through only to a punchable fighter, and turns a death into the
// level's outcome. A fighter never changes the other's health itself.
#include <memory>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/math/AnimationCurve.h"

namespace stampede {

class MinigameBoss;
class MinigameAgent;

class MinigameController : public engine::Component {
public:
    engine::Ref<MinigameBoss> currentBoss;
    engine::Ref<MinigameAgent> currentAgent;
    std::shared_ptr<engine::AnimationCurve> playerAttributesCurve;
    glm::vec2 playerHealthRange{100.0f, 100.0f};
    glm::vec2 playerPowerRange{27.0f, 27.0f};

    template <class V> void Reflect(V& v) {
        v("playerAttributesCurve", playerAttributesCurve);
        v("playerHealthRange", playerHealthRange);
        v("playerPowerRange", playerPowerRange);
    }

    void SetBoss(MinigameBoss* newBoss);
    void SetPlayer(MinigameAgent* newPlayer);
    MinigameBoss* GetBoss() const { return currentBoss.get(); }
    MinigameAgent* GetPlayer() const { return currentAgent.get(); }

    void StartMinigame();
    void StopMinigame();
    bool TryDamageBoss(float damageDealt);
    bool TryDamagePlayer(float damageDealt);
    bool CanDamageBoss() const;
    bool CanDamagePlayer() const;
    bool IsFinalBlow(bool toBoss, float damageDealt) const;
    float GetWeightedPunchLerp() const;
    void BossDied();
    void PlayerDied();

    // The attribute blend the curve gives for a growth level (clamped to 0..1); a missing curve is linear.
    float AttributeBlend(float growth) const;

    // What the fight came to, for the bot's summary: -1 not decided, 0 lost, 1 won.
    int outcome() const { return outcome_; }

private:
    int outcome_ = -1;
};

} // namespace stampede
