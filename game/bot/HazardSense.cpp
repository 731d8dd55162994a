#include "game/bot/HazardSense.h"

#include <algorithm>
#include <cmath>

namespace stampede {

int HazardSense::StripOf(float x) {
    return std::clamp(int(std::floor((x - kMinX) / kStripWidth)), 0, kStrips - 1);
}

void HazardSense::Observe(float x, float z, double now) {
    Sighting& s = strips_[size_t(StripOf(x))];
    // A nearer hazard seen lately in the same strip matters more than a farther one behind it.
    const bool fresh = now - s.time < memorySeconds;
    if (fresh && s.z < z) return;
    s.z = z;
    s.time = now;
}

float HazardSense::Danger(float x0, float x1, float crowdZ, float lookAhead, double now) const {
    float worst = 0.0f;
    for (int k = StripOf(std::min(x0, x1)); k <= StripOf(std::max(x0, x1)); ++k) {
        const Sighting& s = strips_[size_t(k)];
        const double age = now - s.time;
        if (age >= memorySeconds) continue;
        const float ahead = s.z - crowdZ;
        if (ahead < -0.5f || ahead > lookAhead) continue; // passed, or too far to matter yet
        const float nearness = 1.0f - std::clamp(ahead / lookAhead, 0.0f, 1.0f);
        worst = std::max(worst, 0.4f + 0.6f * nearness);
    }
    return worst;
}

} // namespace stampede
