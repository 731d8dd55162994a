/*
 * Checks AnimationCurve against values worked out by hand: evaluation between, on and outside the
 * keys, the ready-made shapes, inserting keys, and reading and writing JSON. A Keyframe is time,
 * value, incoming slope and outgoing slope. A segment uses the outgoing slope of its left key and
 * the incoming slope of its right key. The JSON tests lean on the equality of whole curves, so
 * every accepted notation must end in the same keys.
 */
#include "engine/math/AnimationCurve.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace stampede::engine {
namespace {

// Leaves the first key rising steeply, arrives at the second falling, then eases flat into a third.
class HermiteCurve : public testing::Test {
protected:
    // The middle key arrives with slope -1 and leaves with slope 0, so mixing up the two sides
    // changes the results of both segments.
    AnimationCurve curve{{Keyframe{0, 0, 0, 2}, Keyframe{2, 1, -1, 0}, Keyframe{3, 5, 0, 0}}};
};

TEST_F(HermiteCurve, HitsEveryKeyExactly) {
    for (const Keyframe& k : curve.keys())
        EXPECT_FLOAT_EQ(k.value, curve.Evaluate(k.time)) << k.time;
}

TEST_F(HermiteCurve, FollowsTheHermiteSplineBetweenKeys) {
    // Segment [0, 2]: length 2, so the slopes 2 and -1 become 4 and -2 in segment units.
    // s = 0.5: 0.125 * 4 + 0.5 * 1 - 0.125 * -2
    EXPECT_NEAR(1.25f, curve.Evaluate(1.0f), 1e-5f);
    // s = 0.25: 0.140625 * 4 + 0.15625 * 1 - 0.046875 * -2
    EXPECT_NEAR(0.8125f, curve.Evaluate(0.5f), 1e-5f);
    // Segment [2, 3] with flat tangents: the smoothstep from 1 to 5.
    EXPECT_NEAR(3.0f, curve.Evaluate(2.5f), 1e-5f);
    // s = 0.25: 3 * 0.0625 - 2 * 0.015625 = 0.15625 of the way from 1 to 5, which is 1.625.
    EXPECT_NEAR(1.0f + 4.0f * 0.15625f, curve.Evaluate(2.25f), 1e-5f);
}

TEST_F(HermiteCurve, HoldsEndValuesOutsideTheKeys) {
    EXPECT_EQ(0.0f, curve.Evaluate(-10.0f));
    EXPECT_EQ(5.0f, curve.Evaluate(3.5f));
    EXPECT_EQ(5.0f, curve.Evaluate(1e9f));
    // NaN compares false with every number, so it passes plain range checks unnoticed. The result
    // must still be a finite number, here equal to the first key's value.
    EXPECT_EQ(0.0f, curve.Evaluate(std::nanf("")));
}

TEST(AnimationCurve, EmptyAndSingleKey) {
    EXPECT_EQ(0.0f, AnimationCurve().Evaluate(0.5f));
    // With one key there is no segment, so its slopes of 1 play no part and the value holds on
    // both sides.
    const AnimationCurve one({Keyframe{0.3f, 7, 1, 1}});
    EXPECT_EQ(7.0f, one.Evaluate(0.0f));
    EXPECT_EQ(7.0f, one.Evaluate(0.3f));
    EXPECT_EQ(7.0f, one.Evaluate(2.0f));
}

TEST(AnimationCurve, Constructors) {
    const AnimationCurve line = AnimationCurve::Linear(0, 0, 2, 4);
    for (float t : {0.0f, 0.3f, 1.0f, 1.7f, 2.0f})
        EXPECT_NEAR(2.0f * t, line.Evaluate(t), 1e-5f) << t;
    // The end value is held; the line does not run on to 6.
    EXPECT_EQ(4.0f, line.Evaluate(3.0f));

    const AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_NEAR(0.15625f, ease.Evaluate(0.25f), 1e-6f); // 3s^2 - 2s^3
    EXPECT_NEAR(0.5f, ease.Evaluate(0.5f), 1e-6f);
    EXPECT_NEAR(0.84375f, ease.Evaluate(0.75f), 1e-6f);

    const AnimationCurve flat = AnimationCurve::Constant(0, 1, 3);
    EXPECT_EQ(3.0f, flat.Evaluate(0.5f));

    // Both ends at the same time would make the slope (5 - 2) / 0, so only one key is kept, with
    // the first value.
    EXPECT_EQ(1, AnimationCurve::Linear(1, 2, 1, 5).length());
    EXPECT_EQ(2.0f, AnimationCurve::Linear(1, 2, 1, 5).Evaluate(1.0f));
}

TEST(AnimationCurve, AddKeyKeepsTimeOrder) {
    AnimationCurve c;
    // AddKey returns the place the key took. The key at 0 goes in front and pushes the one at 1 to
    // place 1, which the key at 0.5 then takes over.
    EXPECT_EQ(0, c.AddKey(1.0f, 10.0f));
    EXPECT_EQ(0, c.AddKey(0.0f, 0.0f));
    EXPECT_EQ(1, c.AddKey(0.5f, 5.0f));
    // A second key at a taken time is refused with -1 and the old value of 5 stays.
    EXPECT_EQ(-1, c.AddKey(0.5f, 6.0f));
    ASSERT_EQ(3, c.length());
    EXPECT_EQ(0.0f, c.keys()[0].time);
    EXPECT_EQ(0.5f, c.keys()[1].time);
    EXPECT_EQ(1.0f, c.keys()[2].time);
    EXPECT_EQ(5.0f, c.Evaluate(0.5f));
}

TEST(AnimationCurve, InfiniteTangentMakesAStep) {
    const float inf = std::numeric_limits<float>::infinity();
    // An infinite slope put into the spline sum would give infinity or NaN. The segment holds its
    // left value instead and jumps exactly at the right key.
    const AnimationCurve step({Keyframe{0, 1, 0, inf}, Keyframe{1, 3, inf, 0}});
    EXPECT_EQ(1.0f, step.Evaluate(0.99f));
    EXPECT_EQ(3.0f, step.Evaluate(1.0f));
}

TEST(AnimationCurveJson, KeyFormsAndShorthands) {
    // The keys are out of order on purpose. They are those of HermiteCurve, so the value at 1 is
    // again 1.25.
    const auto arrays = nlohmann::json::parse(R"({"keys": [[2, 1, -1, 0], [0, 0, 0, 2], [3, 5]]})");
    const AnimationCurve fromArrays = arrays.get<AnimationCurve>();
    ASSERT_EQ(3, fromArrays.length());
    EXPECT_EQ(0.0f, fromArrays.keys()[0].time); // sorted on load
    EXPECT_NEAR(1.25f, fromArrays.Evaluate(1.0f), 1e-5f);

    const auto objects = nlohmann::json::parse(R"({"keys": [
        {"time": 0, "value": 0, "inTangent": 0, "outTangent": 2},
        {"time": 2, "value": 1, "inTangent": -1},
        {"time": 3, "value": 5}]})");
    // The object at time 2 leaves out outTangent where the array writes 0, so equality shows that
    // a missing slope reads as 0.
    EXPECT_EQ(fromArrays, objects.get<AnimationCurve>());

    EXPECT_EQ(AnimationCurve::Linear(0, 1, 1, 0),
              nlohmann::json::parse(R"({"linear": [0, 1, 1, 0]})").get<AnimationCurve>());
    EXPECT_EQ(AnimationCurve::EaseInOut(0, 0, 1, 2),
              nlohmann::json::parse(R"({"easeInOut": [0, 0, 1, 2]})").get<AnimationCurve>());
    EXPECT_EQ(AnimationCurve::Constant(0, 1, 4),
              nlohmann::json::parse(R"({"constant": [0, 1, 4]})").get<AnimationCurve>());
    EXPECT_EQ(0, nlohmann::json::parse("{}").get<AnimationCurve>().length());
}

TEST(AnimationCurveJson, RoundTrip) {
    const float inf = std::numeric_limits<float>::infinity();
    const AnimationCurve c({Keyframe{0, 0.5f, 0, 1.5f}, Keyframe{0.25f, 2, -3, inf}, Keyframe{1, 1, 0, 0}});
    // Going through text matters: JSON has no infinity and the library dumps such a number as
    // null, so the infinite slope has to be written in some other form to survive.
    const nlohmann::json j = c;
    EXPECT_EQ(c, nlohmann::json::parse(j.dump()).get<AnimationCurve>());
}

TEST(AnimationCurveJson, RejectsBadData) {
    // Wrong shapes give type_error, while the cases further down have a usable shape but bad
    // content and give invalid_argument. A key array has two or four entries, so three are
    // refused. The misspelt name must be refused too, since ignoring it would leave an empty
    // curve, as "{}" does.
    const char* shapes[] = {
        "[[0, 0, 0, 0]]", // keys without the object
        R"({"keys": 5})",
        R"({"keys": [[0]]})",
        R"({"keys": [[0, 1, 2]]})",
        R"({"keys": [[0, "a", 0, 0]]})",
        R"({"keys": [{"value": 1}]})",
        R"({"linear": [0, 1]})",
        R"({"constant": [0, 1]})",
        R"({"kyes": []})",
    };
    for (const char* text : shapes)
        EXPECT_THROW((void)nlohmann::json::parse(text).get<AnimationCurve>(), nlohmann::json::type_error)
            << text;

    nlohmann::json withNan = nlohmann::json::parse(R"({"keys": [[0, 0, 0, 0], [1, 1, 0, 0]]})");
    // Set after parsing because JSON text cannot hold NaN.
    withNan["keys"][1][1] = std::nan("");
    EXPECT_THROW((void)withNan.get<AnimationCurve>(), std::invalid_argument);
    // A word in a slope's place counts as bad content, unlike the "a" in a value's place above.
    EXPECT_THROW((void)nlohmann::json::parse(R"({"keys": [[0, 0, "up", 0]]})").get<AnimationCurve>(),
                 std::invalid_argument);
    // Two notations at once are refused even though the key list is empty, so neither silently
    // wins.
    EXPECT_THROW((void)nlohmann::json::parse(R"({"keys": [], "linear": [0, 0, 1, 1]})").get<AnimationCurve>(),
                 std::invalid_argument);
}

} // namespace
} // namespace stampede::engine
