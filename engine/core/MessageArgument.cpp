/*
 * Converts an optional tagged value to and from JSON and reads it as a number. The JSON type
 * decides the kind in from_json, to_json writes the one field that kind names, and Describe reuses
 * to_json for its text.
 */
#include "engine/core/MessageArgument.h"

#include <nlohmann/json.hpp>

namespace stampede::engine {

float MessageArgument::AsFloat() const {
    switch (kind) {
    case Kind::Bool:
        return boolValue ? 1.0f : 0.0f;
    case Kind::Int:
        return float(intValue);
    case Kind::Float:
        return floatValue;
    default:
        return 0.0f;
    }
}

int MessageArgument::AsInt() const {
    // A float is cut toward zero: 2.9 gives 2 and -2.9 gives -2. Other kinds follow AsFloat, so a
    // string or no argument gives 0.
    return kind == Kind::Float ? int(floatValue) : int(AsFloat());
}

std::string MessageArgument::Describe() const {
    nlohmann::json j;
    to_json(j, *this);
    return j.dump();
}

void from_json(const nlohmann::json& j, MessageArgument& a) {
    // Clears whatever the target held, so null ends as kind None.
    a = MessageArgument{};
    if (j.is_boolean()) {
        a.kind = MessageArgument::Kind::Bool;
        a.boolValue = j.get<bool>();
    } else if (j.is_number_integer()) {
        a.kind = MessageArgument::Kind::Int;
        a.intValue = j.get<int>();
    } else if (j.is_number()) {
        a.kind = MessageArgument::Kind::Float;
        a.floatValue = j.get<float>();
    } else if (j.is_string()) {
        a.kind = MessageArgument::Kind::String;
        a.stringValue = j.get<std::string>();
    } else if (!j.is_null()) {
        throw nlohmann::json::type_error::create(302, "an argument is a bool, a number or a string", &j);
    }
}

void to_json(nlohmann::json& j, const MessageArgument& a) {
    switch (a.kind) {
    case MessageArgument::Kind::Bool:
        j = a.boolValue;
        break;
    case MessageArgument::Kind::Int:
        j = a.intValue;
        break;
    case MessageArgument::Kind::Float:
        j = a.floatValue;
        break;
    case MessageArgument::Kind::String:
        j = a.stringValue;
        break;
    default:
        j = nullptr;
        break;
    }
}

} // namespace stampede::engine
