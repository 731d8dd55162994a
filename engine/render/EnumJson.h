/*
 * Converts enumerations through a table of value and name pairs supplied by the caller, where the
 * first match wins. A failed read throws and leaves the output unchanged.
 */
#pragma once
// Enumerations in JSON by name ("Skybox") or by number (0); anything else is a load error.
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace stampede::engine {

template <class E, size_t N> void EnumFromJson(const nlohmann::json& j, E& out, const std::pair<E, const char*> (&names)[N]) {
    // A number written as 1.0 is not an integer to the library, so it ends in the error.
    if (j.is_number_integer()) {
        const int v = j.get<int>();
        for (const auto& [e, n] : names)
            if (int(e) == v) {
                out = e;
                return;
            }
    } else if (j.is_string()) {
        const std::string s = j.get<std::string>();
        for (const auto& [e, n] : names)
            if (s == n) {
                out = e;
                return;
            }
    }
    // Reached only without a match; the message lists the accepted names, not their numbers.
    std::string allowed;
    for (const auto& [e, n] : names) allowed += (allowed.empty() ? "" : ", ") + std::string(n);
    throw std::invalid_argument("expected one of " + allowed);
}

template <class E, size_t N> void EnumToJson(nlohmann::json& j, E v, const std::pair<E, const char*> (&names)[N]) {
    for (const auto& [e, n] : names)
        if (e == v) {
            j = n;
            return;
        }
    j = int(v);
}

} // namespace stampede::engine
