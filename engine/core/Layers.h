#pragma once
// The project's 32 named layers (loaded from content) shared by objects, physics and rendering.
#include <array>
#include <string>
#include <string_view>

namespace stampede::engine {

class Layers {
public:
    static constexpr int kCount = 32;
    // -1 when the name is unknown.
    static int NameToLayer(std::string_view name);
    static const std::string& LayerToName(int layer);
    static void SetName(int layer, std::string name);
    // Reads {"layers": ["Default", ...]} ; unnamed slots stay empty.
    static bool LoadFromFile(const std::string& path);
    static void ResetDefaults();

private:
    static std::array<std::string, kCount>& Names();
};

} // namespace stampede::engine
