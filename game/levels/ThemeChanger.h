#pragma once
// Writes a theme variant's colours into the materials of the scene's colour groups.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/render/Material.h"
#include "game/core/Singleton.h"
#include "game/levels/GroupType.h"
#include "game/levels/ThemeList.h"

namespace stampede {

// Where a group's colour goes: a shared material and the colour property to write.
struct MaterialAndColorName {
    std::shared_ptr<engine::Material> currentMat; // "asset:materials/Road"
    std::string colorPropertyString = "_BaseColor";
    template <class V> void Reflect(V& v) {
        v("currentMat", currentMat);
        v("colorPropertyString", colorPropertyString);
    }
    void SetMaterialColor(const engine::Color& newColor) const;
};

struct ColorGroupContainer {
    GroupType colorGroupType = GroupType::Ground;
    std::vector<MaterialAndColorName> memberInfos;
    template <class V> void Reflect(V& v) {
        v("colorGroupType", colorGroupType);
        v("memberInfos", memberInfos);
    }
    void SetMaterialsColors(const engine::Color& newColor) const;
};

class ThemeChanger : public Singleton<ThemeChanger> {
public:
    std::vector<ColorGroupContainer> groupContainers;
    std::map<GroupType, std::vector<ColorGroupContainer>> typesToGroupContainers;

    template <class V> void Reflect(V& v) { v("groupContainers", groupContainers); }

    void Awake() override;
    void ChangeTheme(const ThemeList& newTheme);

    // The group colours applied last.
    const std::map<GroupType, engine::Color>& appliedColors() const { return applied_; }

private:
    std::map<GroupType, engine::Color> applied_;
};

} // namespace stampede
