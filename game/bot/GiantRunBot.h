#pragma once
// The autoplay bot's part for the giant: steers the crowd onto merge zones ahead (a player aims for them
// before a giant-only wall) and reports the level's merges, broken giant walls and final growth.
#include <vector>

#include <glm/glm.hpp>

#include "game/bot/AutoplayBot.h"

namespace stampede {

class GiantRunBot {
public:
    // Finds the merge zones still to come within `lookAhead` of the crowd centre.
    void Scan(const glm::vec3& centre, float lookAhead);
    // Extra lane score for world x: high inside the nearest zone's width, fading with its distance.
    float LaneBonus(float x) const;
    // Fills merges, walls and growth of a finished level.
    static void Fill(AutoplayBot::LevelResult& r);

private:
    struct Zone {
        float minX, maxX, distance;
    };
    std::vector<Zone> zones_;
    float lookAhead_ = 16.0f;
};

} // namespace stampede
