/*
 * Turns crowd contacts with a zone into calls on the current level's merge manager. The first
 * activated agent to enter starts a merge or a dissolve, and for a merge zone the giant's exit can
 * then force the merge to finish. The two latches are separate: isActivated covers entry, didHup
 * covers exit.
 */
#include "game/obstacles/MergeDissolveTrigger.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Reflect.h"
#include "game/core/GameControl.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/merge/MergeManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(MergeDissolveTrigger);

namespace {

// The crowd member behind a collider on the character layers, if it counts for a zone.
ParkourAgent* ActivatedAgent(engine::Collider& other) {
    const GameControl* control = GameControl::I();
    if (!control || !control->characterLayerMask.Contains(other.gameObject()->layer)) return nullptr;
    ParkourAgent* agent = other.gameObject()->GetComponent<ParkourAgent>();
    return agent && agent->isActivated ? agent : nullptr;
}

MergeManager* CurrentMergeManager() {
    LevelScript* level = LevelManager::_currentLevel.get();
    return level ? level->mergeManager.get() : nullptr;
}

} // namespace

void MergeDissolveTrigger::Awake() {
    if (engine::Component* marker = rend.get()) marker->SetEnabled(false);
}

void MergeDissolveTrigger::OnTriggerEnter(engine::Collider& other) {
    if (isActivated || !ActivatedAgent(other)) return;
    isActivated = true;
    MergeManager* merge = CurrentMergeManager();
    // The entry is used up even when the level has no manager.
    if (!merge) return;
    if (isMerge)
        merge->MergeTest();
    else
        merge->DissolveTest();
}

void MergeDissolveTrigger::OnTriggerExit(engine::Collider& other) {
    if (didHup || !isMerge) return;
    ParkourAgent* agent = ActivatedAgent(other);
    if (!agent) return;
    MergeManager* merge = CurrentMergeManager();
    const AgentHandler* crowd = AgentHandler::I();
    // Other runners leaving, or the giant leaving outside the Merge state, do not use up the exit,
    // so a later one can still count.
    if (!merge || merge->currentMergeState != MergeStateManager::Merge || !crowd ||
        crowd->overridenCenterAgent != agent)
        return;
    // Latched even with shouldHupOnExit off.
    didHup = true;
    if (shouldHupOnExit) merge->ForceMergeIfAny();
}

} // namespace stampede
