#pragma once
// The bot's memory of hazards it has seen. Every ray hit on a hazard is kept for a few seconds in a
// strip of road width, so a blade or a bar that sweeps to and fro marks the whole band it covers, the
// way a player remembers where the saw goes rather than where it is this instant. It knows only what
// the rays showed, never an obstacle's own state. Fixed size: nothing is allocated while playing.
#include <array>

namespace stampede {

class HazardSense {
public:
    static constexpr int kStrips = 56;
    static constexpr float kStripWidth = 0.25f;
    static constexpr float kMinX = -7.0f;

    float memorySeconds = 2.5f;

    // A hazard surface seen at world (x, z).
    void Observe(float x, float z, double now);
    // How threatening the strips across [x0, x1] are for a crowd at crowdZ: 0 when nothing was seen
    // there lately or it is behind, up to 1 for something seen just ahead.
    float Danger(float x0, float x1, float crowdZ, float lookAhead, double now) const;
    void Clear() { strips_ = {}; }

private:
    struct Sighting {
        float z = 0.0f;
        double time = -1e9;
    };
    static int StripOf(float x);
    std::array<Sighting, kStrips> strips_{};
};

} // namespace stampede
