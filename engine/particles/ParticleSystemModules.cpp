/*
 * Turns authored JSON into the enumerations, number ranges and colour ranges of the particle
 * modules, and writes the ranges back. Each from_json tests the form of the value first and throws
 * std::invalid_argument when no form fits. The enumeration readers share one template that takes a
 * list of names. The trigger module's collider slots are handled here too, as a list that grows on
 * demand.
 */
#include "engine/particles/ParticleSystemModules.h"

#include <stdexcept>

namespace stampede::engine {

namespace {
// Names or numbers; anything else is an error the field reader reports with its path.
template <class E, size_t N> void EnumFromJson(const Json& j, E& e, const std::array<const char*, N>& names) {
    if (j.is_number_integer()) {
        const auto v = j.get<long long>();
        // An integer out of range falls through to the error at the end, just as an unknown name
        // does.
        if (v >= 0 && v < (long long)N) {
            e = E(v);
            return;
        }
    } else if (j.is_string()) {
        const std::string s = j.get<std::string>();
        for (size_t i = 0; i < N; ++i)
            if (s == names[i]) {
                // The position in the list is the value, so each list must keep the order in which
                // its enum is declared: "Cone" is at index 2 and becomes
                // ParticleSystemShapeType::Cone.
                e = E(i);
                return;
            }
    }
    std::string list;
    for (size_t i = 0; i < N; ++i)
        list += (i ? ", " : "") + std::string("\"") + names[i] + "\"";
    throw std::invalid_argument("expected one of " + list);
}

// Looks only at the outer form, and only at the first element of an array; reading the content is
// left to the Color conversion.
bool IsColorValue(const Json& j) {
    return j.is_string() || (j.is_array() && !j.empty() && j[0].is_number()) ||
           (j.is_object() && (j.contains("r") || j.contains("g") || j.contains("b")));
}
} // namespace

void from_json(const Json& j, ParticleSystemSimulationSpace& e) {
    EnumFromJson(j, e, std::array{"Local", "World"});
}
void from_json(const Json& j, ParticleSystemShapeType& e) {
    EnumFromJson(j, e, std::array{"Sphere", "Hemisphere", "Cone", "Box"});
}
void from_json(const Json& j, ParticleSystemOverlapAction& e) {
    EnumFromJson(j, e, std::array{"Ignore", "Kill", "Callback"});
}
void from_json(const Json& j, ParticleSystemRenderMode& e) {
    EnumFromJson(j, e, std::array{"Billboard", "Stretch", "Mesh"});
}

void from_json(const Json& j, MinMaxCurve& c) {
    auto number = [](const Json& v) {
        if (!v.is_number())
            throw std::invalid_argument("expected a number, [min, max] or {\"min\", \"max\"}");
        return v.get<float>();
    };
    if (j.is_number()) {
        c = MinMaxCurve(j.get<float>());
    } else if (j.is_array() && j.size() == 2) {
        c = MinMaxCurve(number(j[0]), number(j[1]));
    } else if (j.is_object() && j.contains("min") && j.contains("max")) {
        c = MinMaxCurve(number(j["min"]), number(j["max"]));
    } else if (j.is_object() && j.contains("constant")) {
        c = MinMaxCurve(number(j["constant"]));
    } else {
        // A null value is not a number, so this call always throws, reusing the message in the
        // lambda.
        number(Json());
    }
}

void to_json(Json& j, const MinMaxCurve& c) {
    // Both outputs are forms that from_json accepts. A range authored as {"min": 1, "max": 3}
    // comes back as [1, 3].
    if (c.mode == ParticleSystemCurveMode::Constant)
        j = c.constantMax;
    else
        j = Json::array({c.constantMin, c.constantMax});
}

void from_json(const Json& j, MinMaxGradient& g) {
    // Tested before the plain colour, so an object holding both "min" and "max" is always read as
    // a pair.
    if (j.is_object() && j.contains("min") && j.contains("max")) {
        g = MinMaxGradient(j["min"].get<Color>(), j["max"].get<Color>());
    } else if (IsColorValue(j)) {
        g = MinMaxGradient(j.get<Color>());
    } else {
        throw std::invalid_argument("expected a colour or {\"min\": colour, \"max\": colour}");
    }
}

void to_json(Json& j, const MinMaxGradient& g) {
    if (g.mode == ParticleSystemGradientMode::Color)
        j = g.colorMax;
    else
        j = Json{{"min", g.colorMin}, {"max", g.colorMax}};
}

void ParticleTriggerModule::SetCollider(int index, Component* collider) {
    if (index < 0 || index > 63) return; // a handful of slots is all any effect needs
    // The list only grows: filling slot 3 of an empty list makes four slots, and emptying a slot
    // later leaves colliderCount() unchanged.
    if (size_t(index) >= colliders.size()) colliders.resize(size_t(index) + 1);
    colliders[size_t(index)].Reset(collider);
}

Component* ParticleTriggerModule::GetCollider(int index) const {
    if (index < 0 || size_t(index) >= colliders.size()) return nullptr;
    return colliders[size_t(index)].get();
}

} // namespace stampede::engine
