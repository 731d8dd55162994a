/*
 * Ends the level through GameManager on the first contact that is on a character layer and is not
 * a dead agent.
 */
#include "game/obstacles/TriggerWinOrLose.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Reflect.h"
#include "game/core/GameManager.h"
#include "game/crowd/ParkourAgent.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(TriggerWinOrLose);

void TriggerWinOrLose::OnTriggerEnter(engine::Collider& other) {
    if (isActivated) return;
    if (!characterLayerMask.Contains(other.gameObject()->layer)) return;
    // Bodies of the dead keep their layer; they never finish a course.
    if (const auto* agent = other.gameObject()->GetComponent<ParkourAgent>(); agent && agent->isDead) return;
    // Set before the outcome is reported, so further contacts return at the top and one volume
    // reports at most once.
    isActivated = true;
    GameManager* gm = GameManager::I();
    if (!gm) return;
    if (isTriggerWin)
        gm->WinGame();
    else
        gm->Fail();
}

} // namespace stampede
