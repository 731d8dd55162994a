#include "game/finish/FinishSequenceTreshold.h"

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/time/Time.h"
#include "engine/reflect/Reflect.h"
#include "game/core/GameControl.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/merge/MergeManager.h"
#include "game/ui/ProgressBarManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(FinishSequenceTreshold);

namespace {
MergeManager* LevelMerge() {
    LevelScript* level = LevelManager::_currentLevel.get();
    return level ? level->mergeManager.get() : nullptr;
}
} // namespace

void FinishSequenceTreshold::Start() {
    if (GameControl* control = GameControl::I()) characterLayerMask = control->characterLayerMask;
    if (const LevelScript* level = LevelManager::_currentLevel.get())
        AgentToHasCrossed.reserve(size_t(std::max(level->totalAgentCount, 0)));
}

void FinishSequenceTreshold::OnDisable() { Detach(); }

void FinishSequenceTreshold::Detach() {
    if (!listening_) return;
    listening_ = false;
    if (AgentHandler* crowd = AgentHandler::I()) {
        crowd->onAgentAdded.Remove(addedToken_);
        crowd->onAgentKilled.Remove(killedToken_);
    }
}

void FinishSequenceTreshold::FillTable() {
    AgentHandler* crowd = AgentHandler::I();
    if (!crowd) return;
    AgentToHasCrossed.reserve(crowd->agents.size());
    for (ParkourAgent* a : crowd->agents) AgentToHasCrossed[a] = false;
    // Kept in step with the crowd from the first crossing on, so a member dying short of the line
    // cannot hold the finish up forever.
    if (listening_) return;
    listening_ = true;
    engine::Ref<FinishSequenceTreshold> self(this);
    addedToken_ = crowd->onAgentAdded.Add([self](ParkourAgent* a) {
        if (auto* s = self.get()) s->OnAgentAdded(a);
    });
    killedToken_ = crowd->onAgentKilled.Add([self](ParkourAgent* a) {
        if (auto* s = self.get()) s->OnAgentRemoved(a);
    });
}

void FinishSequenceTreshold::OnTriggerEnter(engine::Collider& other) {
    if (stfu) return;
    if (!characterLayerMask.Contains(other.gameObject()->layer)) return;
    ParkourAgent* agent = other.GetComponent<ParkourAgent>();
    if (!agent) return;
    if (AgentToHasCrossed.empty()) FillTable();
    auto it = AgentToHasCrossed.find(agent);
    if (it == AgentToHasCrossed.end()) {
        engine::Log::Info("Parkour agent key not found.");
        return;
    }
    it->second = true;
    TryStartGather();
}

void FinishSequenceTreshold::FixedUpdate() {
    // Runners can be past the line without ever entering it: a dissolve near the end sets them down
    // beyond it, or they crossed while being pulled (on another layer). They count as crossed too.
    if (stfu) return;
    AgentHandler* crowd = AgentHandler::I();
    if (!crowd) return;
    const float lineZ = transform()->position().z;
    bool any = false;
    for (ParkourAgent* a : crowd->agents) {
        if (a->isDead || a->CurrentMergeStateAgent != MergeStateAgent::Free) continue;
        if (a->transform()->position().z <= lineZ) continue;
        if (AgentToHasCrossed.empty()) FillTable();
        auto it = AgentToHasCrossed.find(a);
        if (it != AgentToHasCrossed.end() && !it->second) {
            it->second = true;
            any = true;
        }
    }
    if (any) TryStartGather();
}

void FinishSequenceTreshold::TryStartGather() {
    if (stfu || AgentToHasCrossed.empty()) return;
    for (const auto& [agent, crossed] : AgentToHasCrossed)
        if (!crossed) return;
    stfu = true;
    StartGather();
}

void FinishSequenceTreshold::OnAgentAdded(ParkourAgent* tempAgent) {
    if (tempAgent) AgentToHasCrossed[tempAgent] = false;
}

void FinishSequenceTreshold::OnAgentRemoved(ParkourAgent* tempAgent) {
    auto it = AgentToHasCrossed.find(tempAgent);
    if (it == AgentToHasCrossed.end()) return;
    AgentToHasCrossed.erase(it);
    // The last one still out there died: the ones that made it gather now.
    TryStartGather();
}

void FinishSequenceTreshold::StartGather() {
    MergeManager* merge = LevelMerge();
    AgentHandler* crowd = AgentHandler::I();
    if (!merge || !crowd) return;
    engine::Ref<FinishSequenceTreshold> self(this);
    merge->onMergeStart.AddListener([self] {
        if (auto* s = self.get()) s->OnMergeStart();
    });
    merge->onMergeEnd.AddListener([self] {
        if (auto* s = self.get()) s->OnMergeEnd();
    });
    if (merge->currentMergeState == MergeStateManager::Dissolve) {
        // A dissolve has no merge end to wait for: let it finish, then gather whoever it let go.
        StartRoutine(MergeAfterDissolve());
        return;
    }
    const std::vector<ParkourAgent*> everyone = crowd->agents;
    merge->StartMerge(everyone);
}

engine::Routine FinishSequenceTreshold::MergeAfterDissolve() {
    for (;;) {
        MergeManager* merge = LevelMerge();
        if (!merge) co_return;
        if (merge->currentMergeState != MergeStateManager::Dissolve) break;
        co_await engine::NextFrame{};
    }
    // Released runners join the crowd at its next update.
    co_await engine::WaitForFixedUpdate{};
    MergeManager* merge = LevelMerge();
    AgentHandler* crowd = AgentHandler::I();
    if (!merge || !crowd) co_return;
    const std::vector<ParkourAgent*> everyone = crowd->agents;
    merge->StartMerge(everyone);
}

void FinishSequenceTreshold::OnMergeStart() {
    if (didDelegateWork) return;
    if (auto* bars = ProgressBarManager::Instance()) bars->EndInGameFill();
    AgentHandler* crowd = AgentHandler::I();
    closestAgent = crowd ? crowd->overridenCenterAgent : nullptr;
    ParkourAgent* giant = closestAgent;
    if (!giant) return;
    if (giant->currentMoveState != ParkourAgent::moveState::onAir) {
        giant->ChangeInputState(ParkourAgent::InputState::stop);
        return;
    }
    giant->SetDiveBlend(true);
    giant->onLandDelagate.Clear();
    engine::Ref<ParkourAgent> ref(giant);
    giant->onLandDelagate.Add([ref] {
        if (ParkourAgent* a = ref.get()) {
            a->ChangeInputState(ParkourAgent::InputState::stop);
            a->SetDiveBlend(false);
        }
    });
}

void FinishSequenceTreshold::OnMergeEnd() {
    if (didDelegateWork) return;
    didDelegateWork = true;
    AgentHandler* crowd = AgentHandler::I();
    if (crowd) crowd->anchorLock = false;
    // A merge that was already running when the gather started never told us who the giant is.
    if (!closestAgent && crowd) closestAgent = crowd->overridenCenterAgent;
    ParkourAgent* giant = closestAgent;
    if (!giant) return;
    if (auto* col = giant->agentCollider.get()) col->SetEnabled(true);
    giant->SetDiveBlend(false);
    giant->onLandDelagate.Clear();
    // Already sent on to its fight position (it was past that trigger when the merge ended): keep going.
    if (giant->currentInputState == ParkourAgent::InputState::customDirected ||
        giant->currentInputState == ParkourAgent::InputState::minigame)
        return;
    giant->ChangeInputState(ParkourAgent::InputState::normal);
}

} // namespace stampede
