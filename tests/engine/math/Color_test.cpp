/*
 * Checks colour construction, per-channel arithmetic, blending, hex text and JSON conversion,
 * going through the public interface alone. Exact comparison is used where the floats come out
 * exact, and Near where division by 255 or a blend can leave rounding error. The JSON tests also
 * fix which exception a reader gets: type_error when the JSON has the wrong shape,
 * invalid_argument when the shape fits but the content does not.
 */
#include "engine/math/Color.h"

#include "MathTestUtil.h"

#include <nlohmann/json.hpp>

namespace stampede::engine {
namespace {

TEST(Color, DefaultsAndConstants) {
    EXPECT_EQ(Color(), Color::clear);
    EXPECT_EQ(Color(1, 0, 0), Color::red); // alpha defaults to 1
    EXPECT_EQ(Color::black.a, 1.0f);
    EXPECT_EQ(Color::clear.a, 0.0f);
}

TEST(Color, ArithmeticIsPerChannel) {
    const Color tint(0.5f, 1.0f, 0.25f, 1.0f);
    EXPECT_EQ(Color(0.5f, 0.5f, 0.25f, 0.5f), tint * Color(1.0f, 0.5f, 1.0f, 0.5f));
    EXPECT_EQ(Color(1.0f, 2.0f, 0.5f, 2.0f), tint * 2.0f);
    EXPECT_EQ(tint * 2.0f, 2.0f * tint);
    EXPECT_EQ(Color(1.5f, 1.0f, 0.25f, 2.0f), tint + Color(1, 0, 0, 1));
}

TEST(Color, LerpClampsAndApproximatelyHasTolerance) {
    EXPECT_TRUE(Near(Color(0.5f, 0, 0.5f, 1), Color::Lerp(Color::red, Color::blue, 0.5f)));
    // The parameter 3 is clamped to 1, which yields blue exactly. Unclamped, 1.5 carries on past
    // blue: red goes 1 - 1.5 = -0.5 and blue reaches 1.5, so channels may leave 0 to 1.
    EXPECT_EQ(Color::blue, Color::Lerp(Color::red, Color::blue, 3.0f));
    EXPECT_TRUE(Near(Color(-0.5f, 0, 1.5f, 1), Color::LerpUnclamped(Color::red, Color::blue, 1.5f)));
    EXPECT_TRUE(Color::Approximately(Color(0.1f + 0.2f, 0, 0), Color(0.3f, 0, 0)));
    EXPECT_FALSE(Color::Approximately(Color(0.3f, 0, 0), Color(0.31f, 0, 0)));
}

TEST(Color, HexRoundTrip) {
    EXPECT_EQ("#FF8000FF", Color(1.0f, 128.0f / 255.0f, 0.0f).ToHex());
    // Lower-case digits are read, but ToHex writes upper case. 0x33 is 51, and 51 / 255 = 0.2.
    const auto c = Color::FromHex("#3366cc80");
    ASSERT_TRUE(c.has_value());
    EXPECT_TRUE(Near(Color(0.2f, 0.4f, 0.8f, 128.0f / 255.0f), *c));
    EXPECT_EQ("#3366CC80", c->ToHex());
    // Five digits fit no accepted length, and G is no hex digit; both give an empty optional, not
    // an exception.
    EXPECT_FALSE(Color::FromHex("#12345").has_value());
    EXPECT_FALSE(Color::FromHex("#GG0000").has_value());
}

struct ColorJsonCase {
    const char* json;
    Color expected;
};

TEST(ColorJson, AcceptsEveryAuthoredForm) {
    const ColorJsonCase cases[] = {
        {"[0.1, 0.2, 0.3]", Color(0.1f, 0.2f, 0.3f, 1.0f)},
        {"[0.1, 0.2, 0.3, 0.4]", Color(0.1f, 0.2f, 0.3f, 0.4f)},
        {R"({"r": 1, "g": 0.5, "b": 0})", Color(1.0f, 0.5f, 0.0f, 1.0f)},
        {R"({"r": 1, "g": 0.5, "b": 0, "a": 0.25})", Color(1.0f, 0.5f, 0.0f, 0.25f)},
        {R"("#FF0000")", Color::red},
        {R"("#00FF0080")", Color(0, 1, 0, 128.0f / 255.0f)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Near(c.expected, nlohmann::json::parse(c.json).get<Color>())) << c.json;
}

TEST(ColorJson, RoundTripsAsAnArray) {
    const Color c(0.25f, 0.5f, 0.75f, 0.125f);
    const nlohmann::json j = c;
    EXPECT_EQ(nlohmann::json::parse("[0.25, 0.5, 0.75, 0.125]"), j);
    EXPECT_EQ(c, j.get<Color>());
}

TEST(ColorJson, RejectsBadShapes) {
    const char* bad[] = {"[1, 2]", "[1, 2, 3, 4, 5]", R"({"r": 1, "g": 1})", "5", "null", R"(["a", 0, 0])"};
    for (const char* text : bad)
        EXPECT_THROW((void)nlohmann::json::parse(text).get<Color>(), nlohmann::json::type_error) << text;
    // Right type, wrong content.
    const char* badValues[] = {R"("red")", R"("#12345")", R"("FF0000")", R"("#FF00ZZ")"};
    for (const char* text : badValues)
        EXPECT_THROW((void)nlohmann::json::parse(text).get<Color>(), std::invalid_argument) << text;
    // JSON text has no way to write NaN, so the array is built in code.
    EXPECT_THROW((void)nlohmann::json::array({std::nanf(""), 0, 0}).get<Color>(), std::invalid_argument);
}

} // namespace
} // namespace stampede::engine
