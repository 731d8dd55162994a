/*
 * Checks the easing curves by value, by symmetry and by name. One table pairs curves with their
 * value at 0.5 and drives both the value test and the name round trip, so a curve added there is
 * covered by both. The symmetry test needs no expected numbers, since it compares the three forms
 * of a family with one another. The JSON tests use the same names, but an unknown one throws
 * there, while EaseFromName returns an empty optional.
 */
#include "engine/math/Easing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace stampede::engine {
namespace {

struct EaseCase {
    Ease ease;
    float atHalf;
};

// Values at 0.5 worked out by hand from the formulas.
const EaseCase kCases[] = {
    {Ease::Linear, 0.5f},       {Ease::InSine, 0.2928932f},    {Ease::OutSine, 0.7071068f},
    {Ease::InOutSine, 0.5f},    {Ease::InQuad, 0.25f},         {Ease::OutQuad, 0.75f},
    {Ease::InOutQuad, 0.5f},    {Ease::InCubic, 0.125f},       {Ease::OutCubic, 0.875f},
    {Ease::InOutCubic, 0.5f},   {Ease::InQuart, 0.0625f},      {Ease::OutQuart, 0.9375f},
    {Ease::InOutQuart, 0.5f},   {Ease::InQuint, 0.03125f},     {Ease::OutQuint, 0.96875f},
    {Ease::InOutQuint, 0.5f},   {Ease::InExpo, 0.03125f},      {Ease::OutExpo, 0.96875f},
    {Ease::InOutExpo, 0.5f},    {Ease::InCirc, 0.1339746f},    {Ease::OutCirc, 0.8660254f},
    {Ease::InOutCirc, 0.5f},    {Ease::InElastic, -0.015625f}, {Ease::OutElastic, 1.015625f},
    {Ease::InOutElastic, 0.5f}, {Ease::InBack, -0.0876975f},   {Ease::OutBack, 1.0876975f},
    {Ease::InOutBack, 0.5f},    {Ease::InBounce, 0.234375f},   {Ease::OutBounce, 0.765625f},
    {Ease::InOutBounce, 0.5f},
};

// The curves in the table agree at both ends, 0 at 0 and 1 at 1, so the table holds the middle
// value alone. For InQuad that is 0.5 * 0.5 = 0.25, and OutQuad mirrors it to 0.75.
TEST(Easing, KnownValuesAtStartMiddleAndEnd) {
    for (const auto& c : kCases) {
        const std::string name(EaseName(c.ease));
        EXPECT_NEAR(0.0f, Evaluate(c.ease, 0.0f), 1e-6f) << name;
        EXPECT_NEAR(c.atHalf, Evaluate(c.ease, 0.5f), 1e-5f) << name;
        EXPECT_NEAR(1.0f, Evaluate(c.ease, 1.0f), 1e-6f) << name;
    }
}

TEST(Easing, InIsOutMirrored) {
    // For every family In(t) = 1 - Out(1 - t), and the in-out form is In on the first half.
    const Ease families[][3] = {
        {Ease::InSine, Ease::OutSine, Ease::InOutSine},
        {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
        {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},
        {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart},
        {Ease::InQuint, Ease::OutQuint, Ease::InOutQuint},
        {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo},
        {Ease::InCirc, Ease::OutCirc, Ease::InOutCirc},
        {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce},
    };
    for (const auto& f : families) {
        // Samples run 0.05, 0.15 and so on up to about 0.95, keeping off the end points that the
        // value test covers.
        for (float t = 0.05f; t < 1.0f; t += 0.1f) {
            EXPECT_NEAR(Evaluate(f[0], t), 1.0f - Evaluate(f[1], 1.0f - t), 1e-5f)
                << EaseName(f[0]) << " " << t;
            // The in-out form squeezes In into half the time and half the height: InQuad(0.5) is
            // 0.25, so InOutQuad(0.25) must be 0.125.
            EXPECT_NEAR(Evaluate(f[2], t / 2.0f), Evaluate(f[0], t) / 2.0f, 1e-5f)
                << EaseName(f[2]) << " " << t;
        }
    }
}

TEST(Easing, ParameterIsClamped) {
    // OutBack rises above 1 on its way (about 1.088 at 0.5), so the clamp has to act on the
    // parameter and not on the result.
    EXPECT_EQ(1.0f, Evaluate(Ease::OutBack, 2.0f));
    // Squaring an unclamped -1 would give 1, so 0 shows the clamp comes first.
    EXPECT_EQ(0.0f, Evaluate(Ease::InQuad, -1.0f));
}

TEST(Easing, NamesRoundTrip) {
    for (const auto& c : kCases)
        EXPECT_EQ(c.ease, EaseFromName(EaseName(c.ease))) << EaseName(c.ease);
    EXPECT_EQ(Ease::OutQuad, EaseFromName("OutQuad"));
    // The first letter may be lower case, but the rest must match exactly, which is why outquad is
    // refused below.
    EXPECT_EQ(Ease::OutQuad, EaseFromName("outQuad"));
    EXPECT_FALSE(EaseFromName("OutQuadd").has_value());
    EXPECT_FALSE(EaseFromName("outquad").has_value());
    EXPECT_FALSE(EaseFromName("").has_value());
}

TEST(EasingJson, NameStrings) {
    EXPECT_EQ(Ease::InOutBack, nlohmann::json("InOutBack").get<Ease>());
    EXPECT_EQ(nlohmann::json("OutBounce"), nlohmann::json(Ease::OutBounce));
    EXPECT_THROW((void)nlohmann::json(3).get<Ease>(), nlohmann::json::type_error);
    EXPECT_THROW((void)nlohmann::json("Wobble").get<Ease>(), std::invalid_argument);
}

} // namespace
} // namespace stampede::engine
