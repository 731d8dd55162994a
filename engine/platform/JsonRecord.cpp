/*
 * Parses JSON text and reads single fields from it, turning parse failures and missing or mistyped
 * fields into plain return values. The getters share one lookup that also copes with a record that
 * is not an object.
 */
#include "engine/platform/JsonRecord.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace stampede::engine {
namespace {
// The pointer refers into record and is valid only while record is left unchanged.
const nlohmann::json* Field(const nlohmann::json& record, std::string_view field) {
    if (!record.is_object()) return nullptr;
    auto it = record.find(field);
    return it == record.end() ? nullptr : &*it;
}
} // namespace

bool JsonRecord::Parse(std::string_view text, nlohmann::json& out, std::string& error) {
    // The parser's exception is the only way to learn where the text went wrong; it stops here.
    try {
        out = nlohmann::json::parse(text);
        error.clear();
        return true;
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
    }
    out = nullptr;
    return false;
}

int JsonRecord::GetInt(const nlohmann::json& record, std::string_view field) {
    const nlohmann::json* v = Field(record, field);
    if (!v) return 0;
    // Tested first because is_number_integer also accepts unsigned values, and a huge one would
    // turn negative as int64. Here 3000000000 becomes 2147483647.
    if (v->is_number_unsigned()) return int(std::min<std::uint64_t>(v->get<std::uint64_t>(), INT_MAX));
    if (v->is_number_integer())
        return int(std::clamp<std::int64_t>(v->get<std::int64_t>(), INT_MIN, INT_MAX));
    if (v->is_number_float()) {
        double d = v->get<double>();
        // NaN passes through clamp unchanged, and converting it to int is undefined. Other values
        // are clamped before the cast, so -2.7 gives -2 and 1e20 gives INT_MAX.
        if (std::isnan(d)) return 0;
        return int(std::clamp(std::trunc(d), double(INT_MIN), double(INT_MAX)));
    }
    return 0;
}

std::string JsonRecord::GetString(const nlohmann::json& record, std::string_view field) {
    const nlohmann::json* v = Field(record, field);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

} // namespace stampede::engine
