/*
 * Converts between layer names and bit masks, with Layers as the name table. An unknown name asked
 * for in code costs a warning and adds no bits, while one in JSON throws.
 */
#include "engine/physics/LayerMask.h"

#include <set>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Layers.h"
#include "engine/core/Log.h"

namespace stampede::engine {

int LayerMask::NameToLayer(std::string_view name) {
    return Layers::NameToLayer(name);
}

std::string LayerMask::LayerToName(int layer) {
    return Layers::LayerToName(layer);
}

int LayerMask::MaskOf(std::string_view name) {
    const int layer = Layers::NameToLayer(name);
    if (layer < 0) {
        // Masks are asked for every frame; a missing layer table must not flood the log.
        static std::set<std::string, std::less<>> warned;
        // The transparent comparator looks the view up without building a string, so repeated
        // misses stay cheap.
        if (warned.find(name) == warned.end()) {
            warned.emplace(name);
            Log::Warning(Str("LayerMask.GetMask: unknown layer \"", name, "\""));
        }
        return 0;
    }
    // Layer 3 gives 8; the unsigned shift keeps layer 31 clear of signed overflow.
    return int(1u << unsigned(layer));
}

void from_json(const nlohmann::json& j, LayerMask& m) {
    if (j.is_number_integer()) {
        m.value = j.get<int>();
        return;
    }
    if (!j.is_array())
        throw std::invalid_argument("expected a layer mask (an integer or an array of layer names)");
    // Gathered apart from m, so a bad entry throws with m unchanged; an empty array gives 0.
    int v = 0;
    for (const auto& e : j) {
        if (!e.is_string()) throw std::invalid_argument("expected layer names in the layer mask array");
        const std::string name = e.get<std::string>();
        const int layer = Layers::NameToLayer(name);
        if (layer < 0) throw std::invalid_argument("unknown layer \"" + name + "\"");
        v |= int(1u << unsigned(layer));
    }
    m.value = v;
}

void to_json(nlohmann::json& j, const LayerMask& m) {
    // Names when every set bit has one, so a dump reads like the authored data.
    nlohmann::json names = nlohmann::json::array();
    for (int i = 0; i < 32; ++i) {
        if (!m.Contains(i)) continue;
        const std::string& n = Layers::LayerToName(i);
        // One unnamed bit turns the whole mask into an integer, dropping the names gathered so
        // far.
        if (n.empty()) {
            j = m.value;
            return;
        }
        names.push_back(n);
    }
    j = std::move(names);
}

} // namespace stampede::engine
