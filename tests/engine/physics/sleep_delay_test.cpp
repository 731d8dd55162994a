// A body's own sleep delay: how long it must rest before it (and what it rests on) may fall asleep.
#include "PhysicsFixture.h"

namespace stampede::engine::test {
namespace {

class SleepDelay : public PhysicsTest {
protected:
    // A crate resting on the ground from the start.
    Rigidbody* Crate(const std::string& name, glm::vec3 at, float delay) {
        Rigidbody* rb = Box(name, at, {1, 1, 1})->AddComponent<Rigidbody>();
        rb->SetSleepDelay(delay);
        return rb;
    }
    // The step it falls asleep, or -1.
    int StepsUntilAsleep(Rigidbody* rb, int maxSteps) {
        for (int i = 1; i <= maxSteps; ++i) {
            Steps(1);
            if (rb->IsSleeping()) return i;
        }
        return -1;
    }
};

struct DelayCase {
    float delay;
    int earliest, latest; // steps of 0.02 s
};

class SleepDelayTable : public SleepDelay, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(SleepDelayTable, ARestingBodySleepsAfterItsOwnDelay) {
    const DelayCase c = GetParam();
    Ground();
    Rigidbody* rb = Crate("Crate", {0, 1.0f, 0}, c.delay);
    const int at = StepsUntilAsleep(rb, 300);
    EXPECT_GE(at, c.earliest);
    EXPECT_LE(at, c.latest);
}

// 0 keeps the world's two seconds; a delay of its own is shorter or longer.
INSTANTIATE_TEST_SUITE_P(Delays, SleepDelayTable,
                         ::testing::Values(DelayCase{0.0f, 95, 115}, DelayCase{0.5f, 20, 35},
                                           DelayCase{3.0f, 145, 165}),
                         [](const ::testing::TestParamInfo<DelayCase>& info) {
                             return "Tenths" + std::to_string(int(info.param.delay * 10.0f + 0.5f));
                         });

// A quick sleeper resting on a body that keeps the world's delay sleeps with it, not before.
TEST_F(SleepDelay, APileSleepsWhenItsSlowestMemberMay) {
    Ground();
    Rigidbody* below = Crate("Below", {0, 1.0f, 0}, 0.0f);
    Rigidbody* above = Crate("Above", {0, 2.0f, 0}, 0.3f);
    Steps(40);
    EXPECT_FALSE(above->IsSleeping()) << "its support may not sleep yet";
    EXPECT_FALSE(below->IsSleeping());
    Steps(80);
    EXPECT_TRUE(above->IsSleeping());
    EXPECT_TRUE(below->IsSleeping());
}

TEST_F(SleepDelay, ANegativeDelayIsRefused) {
    Ground();
    Rigidbody* rb = Crate("Crate", {0, 1.0f, 0}, 0.4f);
    rb->SetSleepDelay(-1.0f);
    EXPECT_FLOAT_EQ(rb->sleepDelay(), 0.4f);
}

} // namespace
} // namespace stampede::engine::test
