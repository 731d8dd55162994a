#include "game/finish/MinigameController.h"

#include "engine/reflect/Reflect.h"
#include "game/finish/MinigameAgent.h"
#include "game/finish/MinigameBoss.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(MinigameController);

void MinigameController::SetBoss(MinigameBoss* newBoss) {
    currentBoss.Reset(newBoss);
    if (newBoss) newBoss->minigameController.Reset(this);
}

void MinigameController::SetPlayer(MinigameAgent* newPlayer) {
    currentAgent.Reset(newPlayer);
    if (newPlayer) newPlayer->minigameController.Reset(this);
}

} // namespace stampede
