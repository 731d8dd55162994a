/*
 * Keeps theme progress in PlayerPrefs under two keys and picks a random variant. The fields hold
 * defaults or older values until GetThemeList loads them.
 */
#include "game/levels/ThemeList.h"

#include "engine/math/Random.h"
#include "engine/platform/PlayerPrefs.h"

namespace stampede {

using engine::PlayerPrefs;

void ThemeList::GetThemeList() {
    levelOpenPercentage = PlayerPrefs::GetFloatInRange("levelOpenPercentage", 0.0f, 0.0f, 100.0f);
    levelIndex = PlayerPrefs::GetIntInRange("themeLevelIndex", 0, 0, 1'000'000);
}

void ThemeList::SaveThemeList() {
    PlayerPrefs::SetFloat("levelOpenPercentage", levelOpenPercentage);
    PlayerPrefs::SetInt("themeLevelIndex", levelIndex);
}

void ThemeList::Reset() {
    levelIndex = 0;
    levelOpenPercentage = 0.0f;
    // Written at once, so no SaveThemeList call is needed.
    PlayerPrefs::SetFloat("levelOpenPercentage", 0.0f);
    PlayerPrefs::SetInt("themeLevelIndex", 0);
}

std::shared_ptr<ThemeScriptable> ThemeList::GetRandomTheme() const {
    // ChangeTheme takes null as "leave the colours alone".
    if (themeList.empty()) return nullptr;
    return themeList[size_t(engine::Random::Range(0, int(themeList.size())))];
}

} // namespace stampede
