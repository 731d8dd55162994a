#include "game/bot/LevelStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "engine/physics/Rigidbody.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "game/crowd/AgentAnimationController.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/finish/MinigameBoss.h"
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
    if (!o->activeInHierarchy()) return;
    if (o->tag == "Kill" || o->tag == "Lava") r.placed[o->tag] += 1;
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

const char* DeathName(DeathState s) {
    switch (s) {
    case DeathState::Lava: return "lava";
    case DeathState::Fall: return "fall";
    case DeathState::Explode: return "explode";
    case DeathState::Die1: return "die";
    case DeathState::Default: break;
    }
    return "kill";
}
} // namespace

void LevelStats::Begin() {
    record_ = LevelStatsRecord{};
    finishLine_.Reset();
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
    static int dbg = 0;
    if (std::getenv("STATS_DEBUG") && ++dbg % 120 == 0) {
        const auto c = crowd->centerTransform->position();
        for (const ParkourAgent* a : crowd->agents) {
            const auto p = a->transform()->position();
            if (std::fabs(p.z - c.z) > 12) {
                const engine::Rigidbody* b = a->rb.get();
                const auto v = b->velocity();
                std::fprintf(stderr, "t%d centre z %.1f far state %d at %.2f %.2f %.2f v %.2f %.2f %.2f grav %d kin %d climbDir %d input %.2f %.2f %.2f\n", dbg, c.z, int(a->currentMoveState), p.x, p.y, p.z, v.x, v.y, v.z, int(b->useGravity()), int(b->isKinematic()), a->climbDirection, a->inputDirection.x, a->inputDirection.y, a->inputDirection.z);
            }
        }
    }
    record_.climbs += climbing;
    record_.jumps += flying;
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
    record_.lost[CauseOf(*agent, crowd)] += 1;
}

std::string LevelStats::CauseOf(const ParkourAgent& agent, const AgentHandler* crowd) {
    DeathState state = DeathState::Default;
    if (const AgentAnimationController* anim = agent.currentAgentAnimationController.get())
        state = anim->lastDeathState;
    if (state != DeathState::Default || !crowd) return DeathName(state);
    // The same rule the crowd culls stragglers by.
    const glm::vec3 pos = agent.transform()->position();
    const glm::vec3 centre = crowd->centerTransform ? crowd->centerTransform->position() : pos;
    const glm::vec3 d = centre - pos;
    if (pos.y < crowd->absoluteKillHeight || d.y < -crowd->killHeightDifference) return "fall";
    if (std::sqrt(d.x * d.x + d.z * d.z) > crowd->killRadius) return "behind";
    return "kill";
}

} // namespace stampede
