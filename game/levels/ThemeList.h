#pragma once
// A theme of the level theme pool: its colour variants and its stored progress.
#include <memory>
#include <vector>

#include "game/levels/ThemeScriptable.h"

namespace stampede {

struct ThemeList {
    std::vector<std::shared_ptr<ThemeScriptable>> themeList;
    float levelOpenPercentage = 0.0f;
    int levelIndex = 0;

    template <class V> void Reflect(V& v) {
        v("themeList", themeList);
        v("levelOpenPercentage", levelOpenPercentage);
        v("levelIndex", levelIndex);
    }

    // Loads "levelOpenPercentage" and "themeLevelIndex" (both shared by every theme).
    void GetThemeList();
    void SaveThemeList();
    void Reset();
    // A random variant; empty when the list is empty.
    std::shared_ptr<ThemeScriptable> GetRandomTheme() const;
};

} // namespace stampede
