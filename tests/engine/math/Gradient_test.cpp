/*
 * Checks that a gradient evaluates its colour keys and alpha keys as two separate tracks, each
 * with its own times. The fixture supplies the same three colours and two alphas to the blending,
 * clamping and Fixed mode tests. The remaining tests cover default keys, time clamping in SetKeys,
 * and the JSON forms, where bad data throws instead of being adjusted.
 */
#include "engine/math/Gradient.h"

#include "MathTestUtil.h"

#include <nlohmann/json.hpp>

namespace stampede::engine {
namespace {

// Red to blue over three colour keys, fading out from a quarter on.
class ThreeKeyGradient : public testing::Test {
protected:
    void SetUp() override {
        // The keys are passed out of time order on purpose, so SetKeys has to sort them. Alpha
        // keys list the alpha first and then the time: 1 at 0.25, 0 at 0.75.
        g.SetKeys({{Color::blue, 1.0f}, {Color::red, 0.0f}, {Color::green, 0.5f}},
                  {{1.0f, 0.25f}, {0.0f, 0.75f}});
    }
    Gradient g;
};

TEST_F(ThreeKeyGradient, BlendsBetweenNeighbouringKeys) {
    EXPECT_TRUE(Near(Color(1, 0, 0, 1), g.Evaluate(0.0f)));
    EXPECT_TRUE(Near(Color(0.5f, 0.5f, 0, 1), g.Evaluate(0.25f)));
    // Colour sits right on the green key, while alpha is half-way between its own keys: (0.5 -
    // 0.25) / 0.5 = 0.5.
    EXPECT_TRUE(Near(Color(0, 1, 0, 0.5f), g.Evaluate(0.5f)));
    EXPECT_TRUE(Near(Color(0, 0.5f, 0.5f, 0), g.Evaluate(0.75f)));
    EXPECT_TRUE(Near(Color(0, 0, 1, 0), g.Evaluate(1.0f)));
}

TEST_F(ThreeKeyGradient, ClampsOutsideTheKeys) {
    // Alpha keys start at 0.25 and end at 0.75.
    EXPECT_NEAR(1.0f, g.Evaluate(0.1f).a, 1e-6f);
    EXPECT_NEAR(0.0f, g.Evaluate(0.9f).a, 1e-6f);
    EXPECT_TRUE(Near(Color(1, 0, 0, 1), g.Evaluate(-2.0f)));
    EXPECT_TRUE(Near(Color(0, 0, 1, 0), g.Evaluate(3.0f)));
}

TEST_F(ThreeKeyGradient, FixedModeTakesTheFirstLaterKey) {
    g.mode = GradientMode::Fixed;
    // The time must not be clamped to 0 before the lookup, or this would give green like the next
    // line.
    EXPECT_TRUE(Near(Color(1, 0, 0, 1), g.Evaluate(-0.1f)));
    // Later means strictly later: the red key at 0 no longer counts at time 0, so green at 0.5 is
    // taken.
    EXPECT_TRUE(Near(Color(0, 1, 0, 1), g.Evaluate(0.0f)));
    EXPECT_TRUE(Near(Color(0, 1, 0, 0), g.Evaluate(0.4f)));
    EXPECT_TRUE(Near(Color(0, 0, 1, 0), g.Evaluate(0.5f)));
    // No key lies after 1, so the last one is used.
    EXPECT_TRUE(Near(Color(0, 0, 1, 0), g.Evaluate(1.0f)));
}

TEST(Gradient, DefaultIsOpaqueWhiteAndKeyTimesAreClamped) {
    Gradient g;
    EXPECT_EQ(Color::white, g.Evaluate(0.3f));
    // The colour at 0.5 would be mid grey even with times -1 and 2 left alone, so the two key time
    // checks are what prove the clamp. The empty alpha list leaves the gradient opaque.
    g.SetKeys({{Color::black, -1.0f}, {Color::white, 2.0f}}, {});
    EXPECT_EQ(0.0f, g.colorKeys().front().time);
    EXPECT_EQ(1.0f, g.colorKeys().back().time);
    EXPECT_TRUE(Near(Color(0.5f, 0.5f, 0.5f, 1.0f), g.Evaluate(0.5f)));
}

TEST(GradientJson, ReadsBothKeyFormsAndRoundTrips) {
    const auto j = nlohmann::json::parse(R"({
        "mode": "Fixed",
        "colorKeys": [{"color": "#FF0000", "time": 0}, [[0, 0, 1], 1]],
        "alphaKeys": [[0.5, 0], {"alpha": 1, "time": 1}]})");
    const Gradient g = j.get<Gradient>();
    EXPECT_EQ(GradientMode::Fixed, g.mode);
    ASSERT_EQ(2u, g.colorKeys().size());
    EXPECT_EQ(Color::blue, g.colorKeys()[1].color);
    // In Fixed mode the next keys after 0.5 are blue and alpha 1, both at time 1.
    EXPECT_TRUE(Near(Color(0, 0, 1, 1), g.Evaluate(0.5f)));
    EXPECT_EQ(g, nlohmann::json::parse(nlohmann::json(g).dump()).get<Gradient>());

    // Missing lists keep the defaults.
    const Gradient onlyAlpha = nlohmann::json::parse(R"({"alphaKeys": [[0, 0], [1, 1]]})").get<Gradient>();
    EXPECT_TRUE(Near(Color(1, 1, 1, 0.5f), onlyAlpha.Evaluate(0.5f)));
}

TEST(GradientJson, RejectsBadData) {
    EXPECT_THROW((void)nlohmann::json::parse("[1, 2]").get<Gradient>(), nlohmann::json::type_error);
    EXPECT_THROW((void)nlohmann::json::parse(R"({"colorKeys": [["#FF0000"]]})").get<Gradient>(),
                 nlohmann::json::type_error);
    EXPECT_THROW((void)nlohmann::json::parse(R"({"alphaKeys": {"alpha": 1}})").get<Gradient>(),
                 nlohmann::json::type_error);
    // A time outside 0 to 1 is an error in JSON, although SetKeys clamps it.
    EXPECT_THROW((void)nlohmann::json::parse(R"({"colorKeys": [["#FF0000", 1.5]]})").get<Gradient>(),
                 std::invalid_argument);
    EXPECT_THROW((void)nlohmann::json::parse(R"({"mode": "Smooth"})").get<Gradient>(), std::invalid_argument);
}

} // namespace
} // namespace stampede::engine
