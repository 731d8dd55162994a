/*
 * Turns JSON numbers into finite floats and raises one of two exception kinds: one for a wrong
 * JSON type or shape, the other for a value that makes no sense.
 */
#include "engine/math/JsonRead.h"

#include <cmath>
#include <stdexcept>

namespace stampede::engine::jsonread {

void ThrowShape(const nlohmann::json& j, std::string_view expected) {
    std::string what = "expected ";
    what += expected;
    what += ", got ";
    what += j.type_name();
    // The element count makes a wrong length visible: "expected [x, y, z], got array of 2".
    if (j.is_array()) what += " of " + std::to_string(j.size());
    throw nlohmann::json::type_error::create(302, what, &j);
}

void ThrowValue(std::string_view message) {
    throw std::invalid_argument(std::string(message));
}

float ReadFloat(const nlohmann::json& j, std::string_view what) {
    if (!j.is_number()) ThrowShape(j, std::string(what) + " as a number");
    const float v = j.get<float>();
    // Tested after the conversion, since a JSON number such as 1e300 overflows float to infinity.
    if (!std::isfinite(v)) ThrowValue(std::string(what) + " must be a finite number");
    return v;
}

float ReadFloatMember(const nlohmann::json& obj, const char* key, float fallback) {
    const auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    return ReadFloat(*it, key);
}

} // namespace stampede::engine::jsonread
