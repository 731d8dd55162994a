/*
 * Turns contacts with a zone into pace changes for one runner or the whole crowd. ApplySpeed and
 * ResetSpeed both put the collider through RunnerOf, then changeGlobal decides whether the agent
 * itself or AgentHandler gets the call. The layer mask that RunnerOf tests is copied from
 * GameControl in Start.
 */
#include "game/obstacles/SpeedChangeTrigger.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Reflect.h"
#include "game/core/AuthoredListener.h"
#include "game/core/GameControl.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(SpeedChangeTrigger);
STAMPEDE_LISTENER_METHOD(SpeedChangeTrigger, ApplySpeed, engine::Collider);
STAMPEDE_LISTENER_METHOD(SpeedChangeTrigger, ResetSpeed, engine::Collider);

void SpeedChangeTrigger::Start() {
    if (const GameControl* control = GameControl::I()) characterLayerMask = control->characterLayerMask;
}

ParkourAgent* SpeedChangeTrigger::RunnerOf(engine::Collider& other) const {
    engine::GameObject* go = other.gameObject();
    if (!characterLayerMask.Contains(go->layer)) return nullptr;
    ParkourAgent* agent = go->GetComponent<ParkourAgent>();
    // Waiting runners and the dead do not change pace.
    if (!agent || agent->isDead || !agent->isActivated) return nullptr;
    return agent;
}

void SpeedChangeTrigger::ApplySpeed(engine::Collider& other) {
    // A global zone already used returns before any lookup. Colliders that RunnerOf rejects leave
    // the flag alone, so they don't use the zone up.
    if (changeGlobal && activatedFirstTime) return;
    ParkourAgent* agent = RunnerOf(other);
    if (!agent) return;
    if (!changeGlobal) {
        agent->IncreaseSpeed(speedMultiplier);
        return;
    }
    activatedFirstTime = true;
    if (AgentHandler* crowd = AgentHandler::I()) crowd->SetSpeedMultiplier(speedMultiplier);
}

void SpeedChangeTrigger::ResetSpeed(engine::Collider& other) {
    ParkourAgent* agent = RunnerOf(other);
    if (!agent) return;
    if (!changeGlobal) {
        agent->ResetSpeedMultiplier();
        return;
    }
    // Not latched like the entry: each accepted runner that leaves repeats the crowd reset.
    if (AgentHandler* crowd = AgentHandler::I()) crowd->ResetSpeedMultiplier();
}

} // namespace stampede
