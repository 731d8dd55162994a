/*
 * Gives a fighter its default behaviour: apart from GetDamaged, the virtual hooks do nothing or
 * answer yes. GetDamaged lowers health and calls Lose at zero. MinigameAgent overrides it without
 * calling this version, so a change to the damage rule here does not reach the player's fighter.
 */
#pragma once
// What both sides of the boss fight share: health, punch power and the punchable flag. The fight's
// animation events reach a fighter through its relay (AnimOnHitSender); the referee passes damage.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"

namespace stampede {

class GenericMinigameChar : public engine::Component {
public:
    enum class ParticleSpawnAlternatives : int32_t {
        Head = 0,
        RHand = 1,
        LHand = 2,
        RFoot = 3,
        LFoot = 4,
        Spine = 5,
        Hips = 6
    };

    bool canDealDamage = true;
    float charHealth = 100.0f;
    float charMaxHealth = 100.0f;
    float charPower = 27.0f;

    template <class V> void ReflectChar(V& v) {
        v("canDealDamage", canDealDamage);
        v("charHealth", charHealth);
        v("charMaxHealth", charMaxHealth);
        v("charPower", charPower);
    }

    virtual void StartMinigame() {}
    virtual void StopMinigame() {}
    virtual bool TryDealDamage() { return true; }
    virtual bool CanGetDamaged() { return true; }
    virtual void OnHitEnemy() {}
    virtual void OnPunchAnimEnd() {}
    // Health is clamped at zero before Lose runs, so Lose never sees a negative value. With 100
    // health and hits of 27 it goes 73, 46, 19, then 0 and Lose on the fourth hit.
    virtual void GetDamaged(float damageTaken) {
        charHealth -= damageTaken;
        if (charHealth <= 0.0f) {
            charHealth = 0.0f;
            Lose();
        }
    }
    virtual void Lose() {}
    virtual void Win() {}
    virtual void UpdateUI() {}

    void ActivateDeactivateIsPunchable(bool shouldActivate) { isPunchable = shouldActivate; }
    bool IsPunchable() const { return isPunchable; }

protected:
    // The default CanGetDamaged ignores this flag; a fighter that should respect it must override
    // that method, as MinigameAgent does.
    bool isPunchable = true;
};

// JSON stores the names, so renaming a string breaks existing data. A name that is not in the
// table reads as the first entry, Head.
NLOHMANN_JSON_SERIALIZE_ENUM(GenericMinigameChar::ParticleSpawnAlternatives,
                             {{GenericMinigameChar::ParticleSpawnAlternatives::Head, "Head"},
                              {GenericMinigameChar::ParticleSpawnAlternatives::RHand, "RHand"},
                              {GenericMinigameChar::ParticleSpawnAlternatives::LHand, "LHand"},
                              {GenericMinigameChar::ParticleSpawnAlternatives::RFoot, "RFoot"},
                              {GenericMinigameChar::ParticleSpawnAlternatives::LFoot, "LFoot"},
                              {GenericMinigameChar::ParticleSpawnAlternatives::Spine, "Spine"},
                              {GenericMinigameChar::ParticleSpawnAlternatives::Hips, "Hips"}})

} // namespace stampede
