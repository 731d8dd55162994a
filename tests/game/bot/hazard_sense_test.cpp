// The bot's hazard memory: a blade seen sliding across the road marks the whole band it swept, until
// the crowd has passed it or the sighting is too old.
#include <gtest/gtest.h>

#include "game/bot/HazardSense.h"

namespace stampede {
namespace {

constexpr float kLookAhead = 16.0f;

TEST(HazardSense, RemembersTheBandASlidingBladeSweeps) {
    HazardSense sense;
    // A blade at z = 20 seen moving from x = -4 to x = 0 over one second.
    for (int k = 0; k <= 10; ++k)
        sense.Observe(-4.0f + 0.4f * float(k), 20.0f, 0.1 * k);
    const double now = 1.0;
    // Every lane it crossed is still dangerous, not only where it was last seen.
    for (float x : {-4.0f, -2.5f, -1.0f, 0.0f})
        EXPECT_GT(sense.Danger(x - 0.3f, x + 0.3f, 10.0f, kLookAhead, now), 0.4f) << x;
    EXPECT_EQ(sense.Danger(2.0f, 4.0f, 10.0f, kLookAhead, now), 0.0f) << "never seen there";
    // Nearer is worse.
    EXPECT_GT(sense.Danger(-2.5f, -2.0f, 18.0f, kLookAhead, now),
              sense.Danger(-2.5f, -2.0f, 8.0f, kLookAhead, now));
    // Passed, or forgotten.
    EXPECT_EQ(sense.Danger(-4.0f, 0.0f, 21.0f, kLookAhead, now), 0.0f);
    EXPECT_EQ(sense.Danger(-4.0f, 0.0f, 10.0f, kLookAhead, now + sense.memorySeconds + 0.2), 0.0f);
}

TEST(HazardSense, ANearerSightingIsNotHiddenByAFartherOne) {
    HazardSense sense;
    sense.Observe(1.0f, 12.0f, 0.0);
    sense.Observe(1.0f, 25.0f, 0.5); // the ray passed the near hazard this time and found one behind it
    EXPECT_GT(sense.Danger(0.9f, 1.1f, 5.0f, kLookAhead, 0.6), 0.6f) << "the near one still counts";
    sense.Clear();
    EXPECT_EQ(sense.Danger(0.9f, 1.1f, 5.0f, kLookAhead, 0.6), 0.0f);
}

} // namespace
} // namespace stampede
