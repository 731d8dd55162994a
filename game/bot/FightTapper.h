#pragma once
// The bot's thumb in the boss fight: taps in bursts at a person's pace, with the odd pause to breathe,
// rather than every frame. Its own random stream keeps the game's draws untouched.
#include "engine/math/Random.h"

namespace stampede {

class MinigameAgent;

class FightTapper {
public:
    float minGap = 0.11f;    // seconds between two taps of a burst
    float maxGap = 0.26f;
    float pauseChance = 0.12f; // chance that a tap is followed by a pause
    float minPause = 0.5f;
    float maxPause = 1.3f;

    explicit FightTapper(uint32_t seed = 7) : rng_(seed) {}

    // The fighter the player controls while its fight runs, else nullptr.
    static MinigameAgent* RunningFighter();
    // Called every frame while the fight runs; returns true on a frame it put a finger down.
    bool Update(double now);
    int taps() const { return taps_; }

private:
    engine::Rng rng_;
    double nextTap_ = -1;
    int upIn_ = 0;
    int taps_ = 0;
};

} // namespace stampede
