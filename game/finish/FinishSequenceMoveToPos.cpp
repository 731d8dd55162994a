#include "game/finish/FinishSequenceMoveToPos.h"

#include "engine/core/GameObject.h"
#include "engine/math/MathTypes.h"
#include "engine/physics/Collider.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "engine/reflect/Reflect.h"
#include "game/core/GameControl.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/merge/MergeManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(FinishSequenceMoveToPos);

namespace {
MergeStateManager LevelMergeState() {
    LevelScript* level = LevelManager::_currentLevel.get();
    MergeManager* merge = level ? level->mergeManager.get() : nullptr;
    return merge ? merge->currentMergeState : MergeStateManager::Free;
}

bool Accepted(const ParkourAgent* agent) {
    AgentHandler* crowd = AgentHandler::I();
    if (!crowd || !agent || agent->isDead) return false;
    // A giant still gathering, or dissolving back into the crowd, is not ready for the fight.
    const MergeStateManager state = LevelMergeState();
    if (state == MergeStateManager::Merge || state == MergeStateManager::Dissolve) return false;
    const bool giant = crowd->overridenCenterAgent == agent && agent->IsGiant();
    const bool alone = crowd->agents.size() <= 1;
    return giant || alone;
}
} // namespace

void FinishSequenceMoveToPos::OnTriggerEnter(engine::Collider& other) {
    if (isActivated) return;
    GameControl* control = GameControl::I();
    if (!control || !control->characterLayerMask.Contains(other.gameObject()->layer)) return;
    ParkourAgent* agent = other.GetComponent<ParkourAgent>();
    if (!Accepted(agent)) return;
    SendToFight(agent);
}

void FinishSequenceMoveToPos::FixedUpdate() {
    // A giant that became one beyond this trigger (its merge ended past it) never enters it: it is
    // sent on from here.
    if (isActivated || LevelMergeState() != MergeStateManager::MergedGiant) return;
    AgentHandler* crowd = AgentHandler::I();
    ParkourAgent* giant = crowd ? crowd->overridenCenterAgent : nullptr;
    if (!giant || giant->transform()->position().z <= transform()->position().z) return;
    if (giant->currentInputState != ParkourAgent::InputState::normal) return; // still gathering
    if (Accepted(giant)) SendToFight(giant);
}

void FinishSequenceMoveToPos::SendToFight(ParkourAgent* agent) {
    isActivated = true;
    SetFightPosTLerp();
    // Runners only go forward: a giant already past its fight position (a long crowd's middle runner
    // becomes the giant far along) fights where it stands.
    if (engine::Transform* t = fightPosT.get()) {
        const float z = agent->transform()->position().z;
        if (t->position().z < z) t->SetPosition(glm::vec3(t->position().x, t->position().y, z));
    }
    agent->SetCustomDirectedTarget(fightPosT.get());
    agent->ChangeInputState(ParkourAgent::InputState::customDirected);
}

void FinishSequenceMoveToPos::SetFightPosTLerp() {
    engine::Transform* t = fightPosT.get();
    if (!t) return;
    GameControl* control = GameControl::I();
    const float s = engine::Mathf::Clamp01(control ? control->currentScaleLerp : 0.0f);
    glm::vec3 p = t->position();
    p.z = (p.z + maxZFromFightPosT) + (p.z - (p.z + maxZFromFightPosT)) * s;
    t->SetPosition(p);
}

} // namespace stampede
