#pragma once
// One colour variant of a theme: a colour per colour group (a shared data asset, "asset:themes/NAME").
// The game reads only newGroupColors; the gradient and its derived colours are the designer's
// working fields, derived by the authoring tool (stampede-author theme-*), never during play.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/math/Color.h"
#include "engine/math/Gradient.h"
#include "game/levels/GroupType.h"

namespace stampede {

// A staged colour for one group, added to the variant by AddFromList.
struct ColorWithPalette {
    GroupType groupType = GroupType::Ground;
    engine::Color color = engine::Color::white;
};

struct ThemeScriptable {
    std::map<GroupType, engine::Color> newGroupColors;
    std::vector<ColorWithPalette> colorsToAddGroupColors;
    engine::Gradient skyBoxGradient;
    engine::Color gradientZeroColor{0, 0, 0, 0};
    engine::Color gradientOneColor{0, 0, 0, 0};
    engine::Color fogColor = engine::Color::black;
    float fogColorPercentageOnGradient = 50.0f;
    engine::Color groundHeightFogColor = engine::Color::black;
    float groundHeightFogColorPercentageOnGradient = 50.0f;
    engine::GradientColorKey zeroKey{engine::Color::white, 0.0f};
    engine::GradientColorKey oneKey{engine::Color::black, 1.0f};
    engine::GradientAlphaKey alphaZero{1.0f, 0.0f};
    engine::GradientAlphaKey alphaOne{1.0f, 1.0f};

    // Authoring derivations, each as the designer's editor would run it after an edit.
    void OnGradientColorsChanged();
    void OnFogPercentageChanged();
    void OnHeightFogPercentageChanged();
    void AddGradientVariables();
    void AddFromList();
    // Kept for the designer's panel; it has never done anything.
    void SetFogColor() {}
};

// The designer's palette scratch pad: a name for a new variant and a colour to try.
struct ColorPaletteEditor {
    std::string createdPaletteName;
    engine::Color paletteTestColor = engine::Color::white;
};

// {"newGroupColors": {"Ground": [r, g, b, a], ...}, "gradientZeroColor": ..., "skyBoxGradient": ...}
void from_json(const nlohmann::json& j, ThemeScriptable& t);
void to_json(nlohmann::json& j, const ThemeScriptable& t);
void from_json(const nlohmann::json& j, ColorWithPalette& c);
void to_json(nlohmann::json& j, const ColorWithPalette& c);

} // namespace stampede
