#pragma once
// Small readers shared by the math types' JSON adapters: they throw with a message that says what was
// expected, and the engine's JSON loader adds the file and the path.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace stampede::engine::jsonread {

// A value of the wrong JSON type or shape: nlohmann::json::type_error.
[[noreturn]] void ThrowShape(const nlohmann::json& j, std::string_view expected);
// A value of the right shape that makes no sense (NaN, unknown name): std::invalid_argument.
[[noreturn]] void ThrowValue(std::string_view message);

// A finite number; what names the field in the message.
float ReadFloat(const nlohmann::json& j, std::string_view what);
// Member key of an object as a finite number, or fallback when it is absent.
float ReadFloatMember(const nlohmann::json& obj, const char* key, float fallback);

} // namespace stampede::engine::jsonread
