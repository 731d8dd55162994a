#pragma once
// The authoring side of theme variants, shared by the authoring tool and its tests: read a variant
// (content/themes/NAME.json), apply the designer's edit, run one of ThemeScriptable's derivations and
// write the variant back.
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "game/levels/ThemeScriptable.h"

namespace stampede {

class ThemeAuthoring {
public:
    // What the designer changed before the derivation runs; unset fields keep the file's values.
    struct Edit {
        std::optional<engine::Color> zeroColor, oneColor;
        std::optional<float> fogPercentage, heightFogPercentage;
        std::optional<ColorWithPalette> stage; // appended to colorsToAddGroupColors
    };

    // The derivations by name: OnGradientColorsChanged, OnFogPercentageChanged,
    // OnHeightFogPercentageChanged, AddGradientVariables, AddFromList, SetFogColor, ColorWithPalette
    // (stage one colour). False for any other name.
    static bool IsOperation(const std::string& name);
    // Applies the edit and the operation to `theme`; false (with the reason) when the operation is unknown.
    static bool Apply(const std::string& operation, const Edit& edit, ThemeScriptable& theme,
                      std::string* error);

    // "themes/NAME" under the content root. Load fails on a missing or malformed file.
    static std::string FileOf(const std::string& name);
    static bool Load(const std::string& name, ThemeScriptable& out, std::string* error);
    static bool Save(const std::string& name, const ThemeScriptable& theme);

    // ColorPaletteEditor: a new variant named createdPaletteName, its gradient running from the test
    // colour to a darker shade of it, derived. Refuses to overwrite an existing variant.
    static bool CreatePalette(const ColorPaletteEditor& editor, std::string* error);

    // The colours the game reads, one line per group, and the derived reference colours.
    static std::string Describe(const ThemeScriptable& theme);
    // "#RRGGBB", "#RRGGBBAA" or "r,g,b[,a]" (0..1).
    static std::optional<engine::Color> ParseColor(const std::string& text);
    static std::optional<GroupType> ParseGroup(const std::string& text);
};

} // namespace stampede
