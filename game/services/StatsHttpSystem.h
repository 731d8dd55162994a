#pragma once
// Owns the statistics client's HTTP transfers and drives them once per frame, before anything updates.
// Made on first use and owned by the engine, so no transfer outlives the frame loop that polls it.
#include "engine/core/Engine.h"
#include "engine/platform/HttpClient.h"

namespace stampede {

class StatsHttpSystem : public engine::EngineSystem {
public:
    // How long quitting waits for records still on their way (the last WIN of a run is sent just
    // before the game exits). Bounded so a dead server never holds up the exit.
    static inline long quitWaitMs = 1000;

    engine::HttpClient client;
    void PollInput() override { client.Poll(); }
    ~StatsHttpSystem() override { client.Drain(quitWaitMs); } // what is still running is logged and dropped
};

} // namespace stampede
