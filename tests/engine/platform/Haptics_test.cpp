/*
 * Checks that pulses are counted by pattern and logged, that switching haptics off stops both, and
 * that a pulse after Shutdown looks for a device again. The switch and the counts belong to the
 * process, so the fixture puts them back between tests. The tests are written to pass with or
 * without a rumble device.
 */
#include "engine/platform/Haptics.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"

namespace stampede::engine {
namespace {

class HapticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Haptics::SetEnabled(true);
        // Needed although TearDown calls Shutdown, which leaves the counts as they are.
        Haptics::ResetCounts();
    }
    void TearDown() override {
        Haptics::SetEnabled(true);
        Haptics::Shutdown();
    }
};

TEST_F(HapticsTest, EachPulseIsCountedByPatternAndLogged) {
    LogCapture log;
    Haptics::LightImpact();
    Haptics::LightImpact();
    Haptics::HeavyImpact();
    Haptics::Selection();
    EXPECT_EQ(Haptics::PulseCount(), 4u);
    EXPECT_EQ(Haptics::PulseCount(HapticPattern::LightImpact), 2u);
    EXPECT_EQ(Haptics::PulseCount(HapticPattern::HeavyImpact), 1u);
    EXPECT_EQ(Haptics::PulseCount(HapticPattern::MediumImpact), 0u);
    EXPECT_EQ(Haptics::PulseCount(HapticPattern::Selection), 1u);
    EXPECT_EQ(log.Count("Haptics: LightImpact"), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Haptics: HeavyImpact"));
    // No rumble device on a test machine is fine: nothing above warns.
    for (const auto& line : log.lines())
        EXPECT_EQ(line.level, LogLevel::Info) << line.text;
}

TEST_F(HapticsTest, SwitchedOffPulsesLeaveNoTrace) {
    Haptics::SetEnabled(false);
    EXPECT_FALSE(Haptics::IsEnabled());
    {
        LogCapture log;
        Haptics::LightImpact();
        Haptics::MediumImpact();
        EXPECT_EQ(Haptics::PulseCount(), 0u);
        EXPECT_FALSE(log.Contains("Haptics: LightImpact"));
    }
    // Pulses asked for while switched off are not made up for later, so the total goes from 0 to
    // 1.
    Haptics::SetEnabled(true);
    Haptics::MediumImpact();
    EXPECT_EQ(Haptics::PulseCount(), 1u);
    EXPECT_EQ(Haptics::PulseCount(HapticPattern::MediumImpact), 1u);
}

TEST_F(HapticsTest, ShutdownLetsTheNextPulseSearchAgain) {
    Haptics::LightImpact();
    // Remembered rather than compared with a fixed value, since it depends on the machine whether
    // a device is found.
    const bool found = Haptics::HasDevice();
    Haptics::Shutdown();
    EXPECT_FALSE(Haptics::HasDevice());
    Haptics::LightImpact();
    EXPECT_EQ(Haptics::HasDevice(), found);
    EXPECT_EQ(Haptics::PulseCount(), 2u);
}

} // namespace
} // namespace stampede::engine
