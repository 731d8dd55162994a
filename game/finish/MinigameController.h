#pragma once
// The referee of the level's boss fight (stand-in: registers the fighters; the duel itself comes later).
#include "engine/core/Component.h"

namespace stampede {

class MinigameBoss;
class MinigameAgent;

class MinigameController : public engine::Component {
public:
    engine::Ref<MinigameBoss> currentBoss;
    engine::Ref<MinigameAgent> currentAgent;

    template <class V> void Reflect(V&) {}

    void SetBoss(MinigameBoss* newBoss);
    void SetPlayer(MinigameAgent* newPlayer);
    MinigameBoss* GetBoss() const { return currentBoss.get(); }
    MinigameAgent* GetPlayer() const { return currentAgent.get(); }
    void StartMinigame() {}
    void StopMinigame() {}
};

} // namespace stampede
