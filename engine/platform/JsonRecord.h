#pragma once
// Reading server replies into records without exceptions: bad JSON is a false return, a missing field a 0.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace stampede::engine {

class JsonRecord {
public:
    // False (and a description in error) when text is not valid JSON; out is then null.
    static bool Parse(std::string_view text, nlohmann::json& out, std::string& error);
    // 0 when record is not an object or the field is missing or not a number; fractions are truncated and
    // values outside int are clamped.
    static int GetInt(const nlohmann::json& record, std::string_view field);
    // Empty when missing or not a string.
    static std::string GetString(const nlohmann::json& record, std::string_view field);
};

} // namespace stampede::engine
