/*
 * Derives a variant's sky and fog colours from a two-key gradient and converts the variant to and
 * from JSON. New end colours flow through the keys into skyBoxGradient, which is then sampled for
 * the fog colours and the sky entries of newGroupColors, so the gradient has to be current before
 * the sampling methods run. Reading does not run these derivations: stored colours are taken as
 * they stand. A missing or unusable field keeps the value the object already had.
 */
#include "game/levels/ThemeScriptable.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace stampede {

// Only the key colours are replaced; key times and alpha keys stay as authored. SetKeys comes
// before the three calls because they sample skyBoxGradient and would otherwise use the old
// colours.
void ThemeScriptable::OnGradientColorsChanged() {
    zeroKey.color = gradientZeroColor;
    oneKey.color = gradientOneColor;
    skyBoxGradient.SetKeys({zeroKey, oneKey}, {alphaZero, alphaOne});
    OnFogPercentageChanged();
    OnHeightFogPercentageChanged();
    AddGradientVariables();
}

// Percent becomes a gradient position: 50 samples at 0.5. The result goes to fogColor alone, not
// to newGroupColors.
void ThemeScriptable::OnFogPercentageChanged() {
    fogColor = skyBoxGradient.Evaluate(fogColorPercentageOnGradient / 100.0f);
}

void ThemeScriptable::OnHeightFogPercentageChanged() {
    groundHeightFogColor = skyBoxGradient.Evaluate(groundHeightFogColorPercentageOnGradient / 100.0f);
    // emplace leaves an existing entry untouched, so without the erase a second call would keep
    // the old colour. AddGradientVariables relies on the same pair of steps.
    newGroupColors.erase(GroupType::GroundHeightFog);
    newGroupColors.emplace(GroupType::GroundHeightFog, groundHeightFogColor);
}

void ThemeScriptable::AddGradientVariables() {
    newGroupColors.erase(GroupType::SkyBoxLow);
    newGroupColors.emplace(GroupType::SkyBoxLow, skyBoxGradient.Evaluate(0.0f));
    newGroupColors.erase(GroupType::SkyBoxHigh);
    newGroupColors.emplace(GroupType::SkyBoxHigh, skyBoxGradient.Evaluate(1.0f));
}

// When a group is staged twice the later entry wins, and a colour already in the map is
// overwritten. Clearing the list makes a repeated call a no-op.
void ThemeScriptable::AddFromList() {
    for (const ColorWithPalette& c : colorsToAddGroupColors)
        newGroupColors[c.groupType] = c.color;
    colorsToAddGroupColors.clear();
}

namespace {
void ReadColor(const nlohmann::json& j, const char* key, engine::Color& out) {
    auto it = j.find(key);
    if (it == j.end()) return;
    try {
        // The conversion finishes before the assignment, so when it throws, out keeps its earlier
        // colour.
        out = it->get<engine::Color>();
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("theme: bad colour \"") + key + "\": " + e.what());
    }
}

void ReadFloat(const nlohmann::json& j, const char* key, float& out) {
    if (auto it = j.find(key); it != j.end() && it->is_number()) out = it->get<float>();
}

// The enum reader maps unknown names to the first value; reject those unless spelled so.
bool ReadGroup(const nlohmann::json& name, GroupType& out) {
    // out is written even when the name is then rejected, so callers read into a local and use it
    // only on true.
    out = name.get<GroupType>();
    if (out == GroupType::S_RendererFog &&
        !(name.is_string() && name.get<std::string>() == "S_RendererFog")) {
        engine::Log::Warning("theme: unknown colour group " + name.dump());
        return false;
    }
    return true;
}

void ReadKey(const nlohmann::json& j, const char* key, engine::GradientColorKey& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_object()) return;
    ReadColor(*it, "color", out.color);
    ReadFloat(*it, "time", out.time);
}

void ReadKey(const nlohmann::json& j, const char* key, engine::GradientAlphaKey& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_object()) return;
    ReadFloat(*it, "alpha", out.alpha);
    ReadFloat(*it, "time", out.time);
}
} // namespace

// An absent or rejected field keeps its value; an entry made by get<ColorWithPalette>() starts
// from Ground and white.
void from_json(const nlohmann::json& j, ColorWithPalette& c) {
    if (!j.is_object()) {
        engine::Log::Warning("theme: a staged colour must be {\"groupType\": name, \"color\": colour}");
        return;
    }
    if (auto it = j.find("groupType"); it != j.end()) {
        GroupType g;
        if (ReadGroup(*it, g)) c.groupType = g;
    }
    ReadColor(j, "color", c.color);
}

void to_json(nlohmann::json& j, const ColorWithPalette& c) {
    j = nlohmann::json{{"groupType", c.groupType}, {"color", c.color}};
}

void from_json(const nlohmann::json& j, ThemeScriptable& t) {
    if (!j.is_object()) {
        engine::Log::Warning("theme: expected an object");
        return;
    }
    // Groups are merged into the map and staged colours are appended, so reading into an object
    // that already holds data adds to it. A bad group name or colour costs just that one entry.
    if (auto it = j.find("newGroupColors"); it != j.end() && it->is_object()) {
        for (auto g = it->begin(); g != it->end(); ++g) {
            GroupType type;
            if (!ReadGroup(nlohmann::json(g.key()), type)) continue;
            try {
                t.newGroupColors[type] = g.value().get<engine::Color>();
            } catch (const std::exception& e) {
                engine::Log::Warning("theme: bad colour for \"" + g.key() + "\": " + e.what());
            }
        }
    }
    if (auto it = j.find("colorsToAddGroupColors"); it != j.end() && it->is_array())
        for (const auto& e : *it)
            t.colorsToAddGroupColors.push_back(e.get<ColorWithPalette>());
    if (auto it = j.find("skyBoxGradient"); it != j.end()) {
        try {
            t.skyBoxGradient = it->get<engine::Gradient>();
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("theme: bad gradient \"skyBoxGradient\": ") + e.what());
        }
    }
    ReadColor(j, "gradientZeroColor", t.gradientZeroColor);
    ReadColor(j, "gradientOneColor", t.gradientOneColor);
    ReadColor(j, "fogColor", t.fogColor);
    ReadColor(j, "groundHeightFogColor", t.groundHeightFogColor);
    ReadFloat(j, "fogColorPercentageOnGradient", t.fogColorPercentageOnGradient);
    ReadFloat(j, "groundHeightFogColorPercentageOnGradient", t.groundHeightFogColorPercentageOnGradient);
    ReadKey(j, "zeroKey", t.zeroKey);
    ReadKey(j, "oneKey", t.oneKey);
    ReadKey(j, "alphaZero", t.alphaZero);
    ReadKey(j, "alphaOne", t.alphaOne);
}

void to_json(nlohmann::json& j, const ThemeScriptable& t) {
    // Starts as an object so that an empty map is written as {} and not as null, which the reader
    // would skip.
    nlohmann::json groups = nlohmann::json::object();
    for (const auto& [g, c] : t.newGroupColors)
        groups[nlohmann::json(g).get<std::string>()] = c;
    j = nlohmann::json::object();
    j["newGroupColors"] = groups;
    j["colorsToAddGroupColors"] = t.colorsToAddGroupColors;
    j["skyBoxGradient"] = t.skyBoxGradient;
    j["gradientZeroColor"] = t.gradientZeroColor;
    j["gradientOneColor"] = t.gradientOneColor;
    j["fogColor"] = t.fogColor;
    j["fogColorPercentageOnGradient"] = t.fogColorPercentageOnGradient;
    j["groundHeightFogColor"] = t.groundHeightFogColor;
    j["groundHeightFogColorPercentageOnGradient"] = t.groundHeightFogColorPercentageOnGradient;
    // A braced list of pairs that begin with a string becomes a JSON object, the form ReadKey
    // requires.
    j["zeroKey"] = {{"color", t.zeroKey.color}, {"time", t.zeroKey.time}};
    j["oneKey"] = {{"color", t.oneKey.color}, {"time", t.oneKey.time}};
    j["alphaZero"] = {{"alpha", t.alphaZero.alpha}, {"time", t.alphaZero.time}};
    j["alphaOne"] = {{"alpha", t.alphaOne.alpha}, {"time", t.alphaOne.time}};
}

} // namespace stampede
