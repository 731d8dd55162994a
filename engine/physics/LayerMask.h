#pragma once
// A set of the 32 named layers as a bit mask; converts to and from int like any engine's layer mask.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp> // JSON form for reflected fields

namespace stampede::engine {

struct LayerMask {
    int value = 0;

    constexpr LayerMask() = default;
    constexpr LayerMask(int v) : value(v) {}
    constexpr operator int() const { return value; }

    constexpr bool Contains(int layer) const {
        return layer >= 0 && layer < 32 && ((unsigned(value) >> unsigned(layer)) & 1u) != 0;
    }

    // Mask of the named layers; an unknown name logs a warning and adds nothing.
    template <class... S> static int GetMask(const S&... names) {
        int m = 0;
        ((m |= MaskOf(std::string_view(names))), ...);
        return m;
    }
    // -1 when the name is unknown.
    static int NameToLayer(std::string_view name);
    static std::string LayerToName(int layer);

private:
    static int MaskOf(std::string_view name);
};

// JSON: an integer, or an array of layer names (["Ground", "Wall"]). Unknown names are load errors.
void from_json(const nlohmann::json& j, LayerMask& m);
void to_json(nlohmann::json& j, const LayerMask& m);

} // namespace stampede::engine
