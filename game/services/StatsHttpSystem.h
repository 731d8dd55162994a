#pragma once
// Owns the statistics client's HTTP transfers and drives them once per frame, before anything updates.
// Made on first use and owned by the engine, so no transfer outlives the frame loop that polls it.
#include "engine/core/Engine.h"
#include "engine/platform/HttpClient.h"

namespace stampede {

class StatsHttpSystem : public engine::EngineSystem {
public:
    engine::HttpClient client;
    void PollInput() override { client.Poll(); }
};

} // namespace stampede
