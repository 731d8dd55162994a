/*
 * Sends the first qualifying runner that enters the trigger to a fight position shifted by the
 * current scale.
 */
#include "game/finish/FinishSequenceMoveToPos.h"

#include "engine/core/GameObject.h"
#include "engine/math/MathTypes.h"
#include "engine/physics/Collider.h"
#include "engine/core/Log.h"
#include "engine/reflect/Reflect.h"
#include "game/core/GameControl.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(FinishSequenceMoveToPos);

void FinishSequenceMoveToPos::OnTriggerEnter(engine::Collider& other) {
    if (isActivated) return;
    GameControl* control = GameControl::I();
    if (!control || !control->characterLayerMask.Contains(other.gameObject()->layer)) return;
    ParkourAgent* agent = other.GetComponent<ParkourAgent>();
    if (!agent) return;
    AgentHandler* crowd = AgentHandler::I();
    const bool giant = crowd && crowd->overridenCenterAgent == agent && agent->IsGiant();
    const bool alone = crowd && crowd->agents.size() <= 1;
    // Passes the crowd's giant, or any runner when at most one is left. Others leave isActivated
    // false, so a later entrant can still qualify.
    if (!giant && !alone) return;
    isActivated = true;
    // Moves the target before the runner is pointed at it. The shift adds to the current position,
    // so isActivated must keep it to one run.
    SetFightPosTLerp();
    agent->SetCustomDirectedTarget(fightPosT.get());
    agent->ChangeInputState(ParkourAgent::InputState::customDirected);
}

void FinishSequenceMoveToPos::SetFightPosTLerp() {
    engine::Transform* t = fightPosT.get();
    if (!t) return;
    GameControl* control = GameControl::I();
    const float s = engine::Mathf::Clamp01(control ? control->currentScaleLerp : 0.0f);
    glm::vec3 p = t->position();
    // Equals z + maxZ * (1 - s): from z 100 with 10 extra, s 0.25 gives 107.5 and s 1 gives 100.
    p.z = (p.z + maxZFromFightPosT) + (p.z - (p.z + maxZFromFightPosT)) * s;
    t->SetPosition(p);
}

} // namespace stampede
