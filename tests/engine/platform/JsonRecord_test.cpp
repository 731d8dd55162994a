/*
 * Checks how JSON text becomes a record and how single fields are read from it. Parse reports bad
 * text by returning false with a reason, and the getters fall back to 0 or an empty string when a
 * field is missing or has another type.
 */
#include "engine/platform/JsonRecord.h"

#include <gtest/gtest.h>

#include <climits>

namespace stampede::engine {
namespace {

// Fractions are cut towards zero, so -42.9 gives -42. Numbers outside the int range are clamped:
// 18446744073709551615 gives INT_MAX, where a plain cast of the unsigned value would usually give
// -1.
TEST(JsonRecordTest, ReadsIntFieldsAndTreatsAnythingElseAsZero) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {R"({"user_id": 42})", 42},
        {R"({"user_id": -7, "other": 1})", -7},
        {R"({})", 0},
        {R"({"other": 42})", 0},
        {R"({"user_id": "42"})", 0},
        {R"({"user_id": null})", 0},
        {R"({"user_id": true})", 0},
        {R"({"user_id": [42]})", 0},
        {R"({"user_id": 42.9})", 42},
        {R"({"user_id": -42.9})", -42},
        {R"({"user_id": 1e20})", INT_MAX},
        {R"({"user_id": 18446744073709551615})", INT_MAX},
        {R"({"user_id": -9223372036854775808})", INT_MIN},
        {R"([{"user_id": 42}])", 0},
        {R"(42)", 0},
    };
    for (auto& c : cases) {
        nlohmann::json record;
        std::string error;
        ASSERT_TRUE(JsonRecord::Parse(c.text, record, error)) << c.text;
        EXPECT_EQ(error, "");
        EXPECT_EQ(JsonRecord::GetInt(record, "user_id"), c.expected) << c.text;
    }
}

TEST(JsonRecordTest, InvalidTextIsAFalseReturnWithAReason) {
    for (const char* text :
         {"", "{", "not json", R"({"user_id": })", "<html>502 Bad Gateway</html>", "{} trailing"}) {
        // Filled beforehand, so the null check below shows that a failed Parse clears the record
        // and leaves no old data behind.
        nlohmann::json record = {{"stale", 1}};
        std::string error;
        EXPECT_FALSE(JsonRecord::Parse(text, record, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_TRUE(record.is_null()) << text;
    }
}

TEST(JsonRecordTest, ReadsStringFields) {
    nlohmann::json record;
    std::string error;
    ASSERT_TRUE(JsonRecord::Parse(R"({"name": "Rün", "n": 3})", record, error));
    EXPECT_EQ(JsonRecord::GetString(record, "name"), "Rün");
    // A number is not turned into text; it counts as a missing string.
    EXPECT_EQ(JsonRecord::GetString(record, "n"), "");
    EXPECT_EQ(JsonRecord::GetString(record, "missing"), "");
}

} // namespace
} // namespace stampede::engine
