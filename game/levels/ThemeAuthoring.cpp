/*
 * Edits theme variants stored as JSON files. The usual path is Load, then Apply, which sets the
 * designer's values and runs one named derivation in memory, then Save, which alone writes the
 * file. CreatePalette goes through the same steps for a new variant and saves it itself. Failures
 * come back as false, with a reason where the caller passed a string for it, and the parse
 * functions return an empty optional instead.
 */
#include "game/levels/ThemeAuthoring.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/platform/AtomicFile.h"
#include "engine/reflect/Reflect.h"

namespace stampede {

namespace {
// Must stay in step with the branches in Apply: a name listed only here is accepted but runs no
// derivation, as ColorWithPalette does on purpose.
constexpr const char* kOperations[] = {"OnGradientColorsChanged",
                                       "OnFogPercentageChanged",
                                       "OnHeightFogPercentageChanged",
                                       "AddGradientVariables",
                                       "AddFromList",
                                       "SetFogColor",
                                       "ColorWithPalette"};

// Four decimals keep the files readable and the diffs of a re-derivation small.
void Round(nlohmann::json& j) {
    // Integers and strings pass through unchanged. 0.123456 becomes 1234.56, rounds to 1235 and
    // ends as 0.1235.
    if (j.is_number_float()) {
        j = std::round(j.get<double>() * 10000.0) / 10000.0;
    } else if (j.is_structured()) {
        // Iterates by reference, so nested values are changed in place.
        for (auto& e : j)
            Round(e);
    }
}

std::string Hex(const engine::Color& c) {
    // Clamped before scaling, so each channel fits two hex digits: 0.5 gives 127.5, rounds to 128
    // and prints as 80, while 1.7 prints as FF. Alpha is left out.
    auto b = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", b(c.r), b(c.g), b(c.b));
    return buf;
}
} // namespace

bool ThemeAuthoring::IsOperation(const std::string& name) {
    for (const char* op : kOperations)
        if (name == op) return true;
    return false;
}

bool ThemeAuthoring::Apply(const std::string& operation, const Edit& edit, ThemeScriptable& theme,
                           std::string* error) {
    // Checked before any edit is applied, so an unknown operation leaves the theme untouched.
    if (!IsOperation(operation)) {
        if (error) *error = "no theme operation \"" + operation + "\"";
        return false;
    }
    // The edits go in first because the derivation below has to work from the new values.
    if (edit.zeroColor) theme.gradientZeroColor = *edit.zeroColor;
    if (edit.oneColor) theme.gradientOneColor = *edit.oneColor;
    if (edit.fogPercentage) theme.fogColorPercentageOnGradient = *edit.fogPercentage;
    if (edit.heightFogPercentage) theme.groundHeightFogColorPercentageOnGradient = *edit.heightFogPercentage;
    // Appended, not replaced: applying the same edit twice stages the colour twice.
    if (edit.stage) theme.colorsToAddGroupColors.push_back(*edit.stage);
    if (operation == "OnGradientColorsChanged")
        theme.OnGradientColorsChanged();
    else if (operation == "OnFogPercentageChanged")
        theme.OnFogPercentageChanged();
    else if (operation == "OnHeightFogPercentageChanged")
        theme.OnHeightFogPercentageChanged();
    else if (operation == "AddGradientVariables")
        theme.AddGradientVariables();
    else if (operation == "AddFromList")
        theme.AddFromList();
    else if (operation == "SetFogColor")
        theme.SetFogColor();
    // ColorWithPalette only stages its colour (above).
    return true;
}

std::string ThemeAuthoring::FileOf(const std::string& name) {
    return engine::ContentPaths::File("themes/" + name, ".json");
}

bool ThemeAuthoring::Load(const std::string& name, ThemeScriptable& out, std::string* error) {
    // Checked before the name becomes part of a path. Until the final parse step, a failure leaves
    // `out` as it was.
    if (!engine::ContentPaths::IsSafeName(name)) {
        if (error) *error = "refused unsafe theme name \"" + name + "\"";
        return false;
    }
    std::string text;
    if (!engine::AtomicFile::Read(FileOf(name), text)) {
        if (error) *error = "no theme variant " + FileOf(name);
        return false;
    }
    // The last argument turns parse exceptions off; bad text gives a discarded value, tested next.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = FileOf(name) + ": not a JSON object";
        return false;
    }
    // Back to defaults first, so nothing from the caller's earlier theme carries over into this
    // one.
    out = ThemeScriptable{};
    from_json(j, out);
    return true;
}

bool ThemeAuthoring::Save(const std::string& name, const ThemeScriptable& theme) {
    nlohmann::json j = theme;
    // Rounds the JSON copy only; the theme in memory keeps its full precision.
    Round(j);
    return engine::AtomicFile::Write(FileOf(name), j.dump(1) + "\n");
}

bool ThemeAuthoring::CreatePalette(const ColorPaletteEditor& editor, std::string* error) {
    if (editor.createdPaletteName.empty() || !engine::ContentPaths::IsSafeName(editor.createdPaletteName)) {
        if (error) *error = "a palette needs a plain name";
        return false;
    }
    if (std::filesystem::exists(FileOf(editor.createdPaletteName))) {
        if (error) *error = FileOf(editor.createdPaletteName) + " exists already";
        return false;
    }
    ThemeScriptable t;
    const engine::Color& c = editor.paletteTestColor;
    t.gradientZeroColor = c;
    // Blue is darkened less than red and green, so the far end leans towards blue: (0.8, 0.6, 0.4)
    // becomes (0.36, 0.27, 0.22). Alpha is kept.
    t.gradientOneColor = engine::Color(c.r * 0.45f, c.g * 0.45f, c.b * 0.55f, c.a);
    // Must run before saving, or the file would hold the new gradient without the colours derived
    // from it.
    t.OnGradientColorsChanged();
    if (!Save(editor.createdPaletteName, t)) {
        if (error) *error = "could not write " + FileOf(editor.createdPaletteName);
        return false;
    }
    return true;
}

std::string ThemeAuthoring::Describe(const ThemeScriptable& t) {
    std::ostringstream o;
    // Converting the group through JSON prints its serialized name instead of a number.
    for (const auto& [g, c] : t.newGroupColors)
        o << nlohmann::json(g).get<std::string>() << " " << Hex(c) << "\n";
    o << "gradient " << Hex(t.gradientZeroColor) << " -> " << Hex(t.gradientOneColor) << "\n";
    o << "fogColor " << Hex(t.fogColor) << " at " << t.fogColorPercentageOnGradient << "%\n";
    o << "groundHeightFogColor " << Hex(t.groundHeightFogColor) << " at "
      << t.groundHeightFogColorPercentageOnGradient << "%\n";
    o << "staged " << t.colorsToAddGroupColors.size() << "\n";
    return o.str();
}

std::optional<engine::Color> ThemeAuthoring::ParseColor(const std::string& text) {
    if (!text.empty() && text.front() == '#') return engine::Color::FromHex(text);
    // Alpha starts at 1, so "0.2,0.4,0.6" gives an opaque colour.
    float v[4] = {0, 0, 0, 1};
    int n = 0;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        // A fifth part is refused before it could be written past the end of the array.
        if (n == 4) return std::nullopt;
        char* end = nullptr;
        v[n] = std::strtof(part.c_str(), &end);
        // strtof stops at the first character it cannot use, so "0.5x" leaves `end` on the x and
        // is refused; leading spaces are accepted, trailing ones are not.
        if (part.empty() || !end || *end) return std::nullopt;
        ++n;
    }
    if (n < 3) return std::nullopt;
    return engine::Color(v[0], v[1], v[2], v[3]);
}

std::optional<GroupType> ThemeAuthoring::ParseGroup(const std::string& text) {
    GroupType g = nlohmann::json(text).get<GroupType>();
    // The conversion can yield S_RendererFog for text that does not spell it, so that value counts
    // only on an exact match.
    if (g == GroupType::S_RendererFog && text != "S_RendererFog") return std::nullopt;
    return g;
}

} // namespace stampede
