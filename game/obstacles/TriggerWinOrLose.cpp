#include "game/obstacles/TriggerWinOrLose.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Reflect.h"
#include "game/core/GameManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(TriggerWinOrLose);

void TriggerWinOrLose::OnTriggerEnter(engine::Collider& other) {
    if (isActivated) return;
    if (!characterLayerMask.Contains(other.gameObject()->layer)) return;
    isActivated = true;
    GameManager* gm = GameManager::I();
    if (!gm) return;
    if (isTriggerWin)
        gm->WinGame();
    else
        gm->Fail();
}

} // namespace stampede
