/*
 * Keeps one process-wide table of layer names, indexed by layer number. Names() fills in the
 * built-in ones on first use, and the lookups, setter, reset and JSON loader all work on that same
 * table.
 */
#include "engine/core/Layers.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace stampede::engine {

std::array<std::string, Layers::kCount>& Layers::Names() {
    static std::array<std::string, kCount> names = [] {
        std::array<std::string, kCount> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}

// Scans upward, so the lowest layer wins when names repeat. Unnamed slots are skipped: an empty
// name gives -1, not slot 3 of the default table.
int Layers::NameToLayer(std::string_view name) {
    auto& n = Names();
    for (int i = 0; i < kCount; ++i)
        if (!n[size_t(i)].empty() && n[size_t(i)] == name) return i;
    return -1;
}

const std::string& Layers::LayerToName(int layer) {
    static const std::string empty;
    return (layer >= 0 && layer < kCount) ? Names()[size_t(layer)] : empty;
}

void Layers::SetName(int layer, std::string name) {
    if (layer >= 0 && layer < kCount) Names()[size_t(layer)] = std::move(name);
}

void Layers::ResetDefaults() {
    auto& n = Names();
    // Also drops names set or loaded outside the built-in slots.
    n = {};
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
}

bool Layers::LoadFromFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        Log::Error(Str(path, ": is a folder, not the layer table"));
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        Log::Error(Str(path, ": cannot open the layer table"));
        return false;
    }
    // With exceptions off, bad JSON comes back as a discarded value, caught below.
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.contains("layers") || !j["layers"].is_array()) {
        Log::Error(Str(path, ": expected {\"layers\": [names]}"));
        return false;
    }
    auto& arr = j["layers"];
    // Overlays by position without a reset: ["A", null, "B"] renames 0 and 2 and leaves 1 and 3
    // onward as they were.
    for (size_t i = 0; i < arr.size() && i < size_t(kCount); ++i)
        if (arr[i].is_string()) Names()[i] = arr[i].get<std::string>();
    return true;
}

} // namespace stampede::engine
