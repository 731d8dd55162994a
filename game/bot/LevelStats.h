#pragma once
// What happened in one played level, measured from the game's own state and events for the bot's
// per-level line: the crowd at its largest and when it crossed the finish line, runners picked up,
// runners lost by cause, climbing and jumping, and which course mechanics the built road carried.
#include <array>
#include <map>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Transform.h"

namespace stampede {

class ParkourAgent;
class AgentHandler;

// Why a runner of the crowd was lost.
enum class LossCause : int { kill = 0, lava, fall, behind, explode, die, count };
const char* LossCauseName(LossCause c);

struct LevelStatsRecord {
    int peak = 0;       // the crowd at its largest
    int finish = -1;    // the crowd when its centre crossed the finish line (-1: never crossed)
    int joined = 0;     // runners picked up
    int climbs = 0;     // frames in which some member was climbing
    int jumps = 0;      // frames in which some member was in the air
    int dissolves = 0;  // dissolves started (the giant let go of the crowd)
    std::array<int, size_t(LossCause::count)> lost{}; // by cause (counted in play, so no allocation)
    std::map<std::string, int> placed; // mechanic components (and "Kill"/"Lava" volumes) on the road
};

class LevelStats {
public:
    // Component types counted in `placed` when a level starts. Names of types this build does not have
    // simply never match.
    static const char* const kPlacedTypes[];

    // A run starts: forget the last one and take stock of the level's road.
    void Begin();
    // Once per frame while the run lasts.
    void Observe();
    void OnAdded(ParkourAgent* agent);
    void OnKilled(ParkourAgent* agent);
    const LevelStatsRecord& record() const { return record_; }
    bool running() const { return running_; }
    void End() { running_ = false; }

    // Cause of a death as the crowd saw it: the death state, or for a plain death the straggler rule
    // that removed a runner that fell ("fall") or was left behind ("behind").
    static LossCause CauseOf(const ParkourAgent& agent, const AgentHandler* crowd);

private:
    LevelStatsRecord record_;
    engine::Ref<engine::Transform> finishLine_;
    bool dissolving_ = false;
    bool running_ = false;
};

} // namespace stampede
