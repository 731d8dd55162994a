#pragma once
// One colour variant of a theme: a colour per colour group (a shared data asset, "asset:themes/NAME").
#include <map>

#include <nlohmann/json_fwd.hpp>

#include "engine/math/Color.h"
#include "game/levels/GroupType.h"

namespace stampede {

struct ThemeScriptable {
    std::map<GroupType, engine::Color> newGroupColors;
    engine::Color gradientZeroColor{0, 0, 0, 0};
    engine::Color gradientOneColor{0, 0, 0, 0};
    engine::Color fogColor = engine::Color::black;
    float fogColorPercentageOnGradient = 50.0f;
    engine::Color groundHeightFogColor = engine::Color::black;
    float groundHeightFogColorPercentageOnGradient = 50.0f;
};

// {"newGroupColors": {"Ground": "#RRGGBB", ...}, "gradientZeroColor": ..., ...}
void from_json(const nlohmann::json& j, ThemeScriptable& t);

} // namespace stampede
