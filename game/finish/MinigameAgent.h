#pragma once
// The player's fighter (stand-in until the fight exists).
#include "engine/core/Component.h"

namespace stampede {

class MinigameController;
class ParkourAgent;

class MinigameAgent : public engine::Component {
public:
    engine::Ref<MinigameController> minigameController;
    float charHealth = 100.0f;
    float charMaxHealth = 100.0f;
    float currentFever = 0.0f;

    template <class V> void Reflect(V& v) {
        v("charHealth", charHealth);
        v("charMaxHealth", charMaxHealth);
    }

    // Copies the level's template fighter onto the player's character (stand-in: remembers the character).
    void SetAgent(MinigameAgent* agentToBeCopiedFrom, engine::Component* animator, ParkourAgent* agent) {
        (void)agentToBeCopiedFrom;
        (void)animator;
        agent_ = agent;
    }
    ParkourAgent* agent() const { return agent_; }

private:
    ParkourAgent* agent_ = nullptr;
};

} // namespace stampede
