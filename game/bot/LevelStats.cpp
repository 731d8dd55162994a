/*
 * Measures what happens to the crowd during one run. Begin resets the record, walks the level's
 * object tree for mechanics and the finish line, and opens the run. Observe then samples the crowd
 * once per frame, while OnAdded and OnKilled count single events. These three do nothing unless
 * running_ is set, so counts stop at End and the record stays readable until the next Begin.
 */
#include "game/bot/LevelStats.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "game/crowd/AgentAnimationController.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/finish/MinigameBoss.h"
#include "game/merge/MergeManager.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"

namespace stampede {

const char* const LevelStats::kPlacedTypes[] = {
    "TrapScript",        "SpeedChangeTrigger",   "LinearObstacle", "RotatingObject",
    "TriggerWinOrLose",  "GiantWallBreakTrigger", "HexWallHolder",  "MergeDissolveTrigger",
    "FinishSequenceTreshold", "MinigameBoss",
};

namespace {
void TakeStock(const engine::GameObject* o, LevelStatsRecord& r, engine::Ref<engine::Transform>& finishLine) {
    // An inactive object ends the walk here, so its whole subtree is left out of the counts.
    if (!o->activeInHierarchy()) return;
    if (o->tag == "Kill" || o->tag == "Lava") r.placed[o->tag] += 1;
    // The walk visits a parent before its children, and the first object of this name is kept.
    if (!finishLine && o->name == "FinishLine") finishLine.Reset(o->transform());
    for (const auto& c : o->components()) {
        // The boss kind too, so a set can be checked for every kind.
        if (const auto* boss = dynamic_cast<const MinigameBoss*>(c.get()))
            r.placed["Boss." + nlohmann::json(boss->bossType).get<std::string>()] += 1;
        const std::string_view name = engine::ComponentTypes::NameOf(*c);
        for (const char* t : LevelStats::kPlacedTypes)
            if (name == t) r.placed[t] += 1;
    }
    for (int i = 0; i < o->childCount(); ++i)
        TakeStock(o->GetChild(i), r, finishLine);
}

// Default falls through to kill, the same answer as for a plain death, which is why CauseOf looks
// at positions before settling for it.
LossCause FromDeathState(DeathState s) {
    switch (s) {
    case DeathState::Lava: return LossCause::lava;
    case DeathState::Fall: return LossCause::fall;
    case DeathState::Explode: return LossCause::explode;
    case DeathState::Die1: return LossCause::die;
    case DeathState::Default: break;
    }
    return LossCause::kill;
}
} // namespace

// The names follow the order of the LossCause enum, so a new cause needs its name at the same
// position. The count value itself, or a number outside the enum, gives "?".
const char* LossCauseName(LossCause c) {
    static const char* const kNames[] = {"kill", "lava", "fall", "behind", "explode", "die"};
    const int i = int(c);
    return i >= 0 && i < int(LossCause::count) ? kNames[i] : "?";
}

// The level must already be current and built: with no level, placed stays empty and, lacking a
// finish line, finish stays at -1.
void LevelStats::Begin() {
    record_ = LevelStatsRecord{};
    finishLine_.Reset();
    dissolving_ = false;
    running_ = true;
    if (LevelScript* level = LevelManager::_currentLevel.get()) TakeStock(level->gameObject(), record_, finishLine_);
    if (AgentHandler* crowd = AgentHandler::I()) record_.peak = int(crowd->agents.size());
}

void LevelStats::Observe() {
    if (!running_) return;
    AgentHandler* crowd = AgentHandler::I();
    if (!crowd) return;
    const int size = int(crowd->agents.size());
    if (size > record_.peak) record_.peak = size;
    bool climbing = false, flying = false;
    for (const ParkourAgent* a : crowd->agents) {
        climbing = climbing || a->currentMoveState == ParkourAgent::moveState::climb;
        flying = flying || a->currentMoveState == ParkourAgent::moveState::onAir;
    }
    // A bool adds 0 or 1, so ten members climbing in one frame still count as one climbing frame.
    record_.climbs += climbing;
    if (LevelScript* level = LevelManager::_currentLevel.get())
        if (const MergeManager* merge = level->mergeManager.get()) {
            const bool dissolving = merge->GetMergeState() == MergeStateManager::Dissolve;
            // Only the change into Dissolve counts. A dissolve lasting 40 frames adds 1, because
            // dissolving_ holds the previous frame's state.
            record_.dissolves += dissolving && !dissolving_;
            dissolving_ = dissolving;
        }
    record_.jumps += flying;
    // The test for a negative finish makes this a one-time record: later losses or gains do not
    // change the size noted at the first crossing.
    if (record_.finish < 0 && finishLine_ && crowd->centerTransform &&
        crowd->centerTransform->position().z >= finishLine_->position().z)
        record_.finish = size;
}

void LevelStats::OnAdded(ParkourAgent*) {
    if (running_) record_.joined += 1;
}

void LevelStats::OnKilled(ParkourAgent* agent) {
    AgentHandler* crowd = AgentHandler::I();
    if (!running_ || !agent || !crowd) return;
    // Runners of the crowd only (still listed while the crowd applies its deaths); a waiting runner caught
    // by a trap was never the player's.
    if (std::find(crowd->agents.begin(), crowd->agents.end(), agent) == crowd->agents.end()) return;
    record_.lost[size_t(CauseOf(*agent, crowd))] += 1;
}

LossCause LevelStats::CauseOf(const ParkourAgent& agent, const AgentHandler* crowd) {
    // A specific death state decides the cause at once. The position checks below run only for a
    // Default state, or when the agent has no animation controller.
    DeathState state = DeathState::Default;
    if (const AgentAnimationController* anim = agent.currentAgentAnimationController.get())
        state = anim->lastDeathState;
    if (state != DeathState::Default || !crowd) return FromDeathState(state);
    // The same rule the crowd culls stragglers by.
    const glm::vec3 pos = agent.transform()->position();
    // Without a crowd centre the runner's own position stands in, which makes the distance 0 and
    // so rules out "behind" for any killRadius of zero or more.
    const glm::vec3 centre = crowd->centerTransform ? crowd->centerTransform->position() : pos;
    const glm::vec3 d = centre - pos;
    if (pos.y < crowd->absoluteKillHeight || d.y < -crowd->killHeightDifference) return LossCause::fall;
    // Distance is measured on the ground plane, so a height difference alone does not make a
    // runner count as left behind.
    if (std::sqrt(d.x * d.x + d.z * d.z) > crowd->killRadius) return LossCause::behind;
    return LossCause::kill;
}

} // namespace stampede
