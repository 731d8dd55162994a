#include "game/levels/ThemeScriptable.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace stampede {

namespace {
void ReadColor(const nlohmann::json& j, const char* key, engine::Color& out) {
    auto it = j.find(key);
    if (it == j.end()) return;
    try {
        out = it->get<engine::Color>();
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("theme: bad colour \"") + key + "\": " + e.what());
    }
}
} // namespace

void from_json(const nlohmann::json& j, ThemeScriptable& t) {
    if (!j.is_object()) {
        engine::Log::Warning("theme: expected an object");
        return;
    }
    if (auto it = j.find("newGroupColors"); it != j.end() && it->is_object()) {
        for (auto g = it->begin(); g != it->end(); ++g) {
            GroupType type = nlohmann::json(g.key()).get<GroupType>();
            // The enum reader maps unknown names to the first value; reject those unless spelled so.
            if (type == GroupType::S_RendererFog && g.key() != "S_RendererFog") {
                engine::Log::Warning("theme: unknown colour group \"" + g.key() + "\"");
                continue;
            }
            try {
                t.newGroupColors[type] = g.value().get<engine::Color>();
            } catch (const std::exception& e) {
                engine::Log::Warning("theme: bad colour for \"" + g.key() + "\": " + e.what());
            }
        }
    }
    ReadColor(j, "gradientZeroColor", t.gradientZeroColor);
    ReadColor(j, "gradientOneColor", t.gradientOneColor);
    ReadColor(j, "fogColor", t.fogColor);
    ReadColor(j, "groundHeightFogColor", t.groundHeightFogColor);
    if (auto it = j.find("fogColorPercentageOnGradient"); it != j.end() && it->is_number())
        t.fogColorPercentageOnGradient = it->get<float>();
    if (auto it = j.find("groundHeightFogColorPercentageOnGradient"); it != j.end() && it->is_number())
        t.groundHeightFogColorPercentageOnGradient = it->get<float>();
}

} // namespace stampede
