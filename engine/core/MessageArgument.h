#pragma once
// The one optional argument of a named call (a button's authored call, SendMessage).
// JSON: true | 3 | 0.5 | "text"; absent means no argument.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace stampede::engine {

struct MessageArgument {
    enum class Kind { None, Bool, Int, Float, String };
    Kind kind = Kind::None;
    bool boolValue = false;
    int intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;

    static MessageArgument Bool(bool v) {
        MessageArgument a;
        a.kind = Kind::Bool;
        a.boolValue = v;
        return a;
    }
    bool empty() const { return kind == Kind::None; }
    // Numbers read as each other; a bool reads as 0 or 1.
    float AsFloat() const;
    int AsInt() const;
    std::string Describe() const;
};

void from_json(const nlohmann::json& j, MessageArgument& a);
void to_json(nlohmann::json& j, const MessageArgument& a);

} // namespace stampede::engine
