/*
 * Paints the scene by writing one randomly picked variant's colours into materials. Awake sorts
 * the containers by group and ChangeTheme looks them up there, so Awake must run first.
 */
#include "game/levels/ThemeChanger.h"

#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(ThemeChanger);

void MaterialAndColorName::SetMaterialColor(const engine::Color& newColor) const {
    if (currentMat) currentMat->SetColor(colorPropertyString, newColor);
}

void ColorGroupContainer::SetMaterialsColors(const engine::Color& newColor) const {
    for (const auto& m : memberInfos)
        m.SetMaterialColor(newColor);
}

void ThemeChanger::Awake() {
    typesToGroupContainers.clear();
    // Stores copies, so later changes to groupContainers need another Awake.
    for (const auto& c : groupContainers)
        typesToGroupContainers[c.colorGroupType].push_back(c);
}

void ThemeChanger::ChangeTheme(const ThemeList& newTheme) {
    auto variant = newTheme.GetRandomTheme();
    if (!variant) return;
    for (const auto& [group, color] : variant->newGroupColors) {
        // Recorded even when no container uses the group.
        applied_[group] = color;
        auto it = typesToGroupContainers.find(group);
        if (it == typesToGroupContainers.end()) continue;
        for (const auto& c : it->second)
            c.SetMaterialsColors(color);
    }
}

} // namespace stampede
