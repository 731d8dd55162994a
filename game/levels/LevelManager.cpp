/*
 * Turns the stored level count into a level in the scene and keeps the theme progress beside it.
 * Awake restores the counters and loads the template early, then Start calls SendNewLevel, which
 * replaces the old level and fires onLevelGenerationStart. Each fifth level takes its name from
 * the bonus list, the others from the normal list. The theme methods walk through levelThemePool
 * by bonusLevelIndex, and IncLevelCount advances the level count and the current theme together.
 */
#include "game/levels/LevelManager.h"

#include <algorithm>
#include <filesystem>

#include "engine/content/Resources.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/math/MathTypes.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "game/levels/LevelMatrixHolder.h"
#include "game/levels/LevelScript.h"

namespace stampede {

using engine::Log;
using engine::PlayerPrefs;

STAMPEDE_REGISTER_COMPONENT(LevelManager);

void LevelManager::Awake() {
    // Range-checked: a negative or huge count would index the name lists out of range or overflow.
    LevelCount = PlayerPrefs::GetIntInRange("Level", 0, 0, kMaxLevelCount);
    bonusLevelIndex = PlayerPrefs::GetIntInRange("bonusLevelIndex", 0, 0, kMaxLevelCount);
    // The start level set in the scene also overwrites the stored count, while the theme index
    // keeps its stored value.
    if (_setStartLevel) {
        LevelCount = _levelIndex;
        PlayerPrefs::SetInt("Level", LevelCount);
    }
    // The level's template is read and built while the scene loads, not in its first frame, which lays
    // the road and starts every manager. Start finds it in the cache (or loads another if the count
    // changed meanwhile).
    if (const std::string name = TemplateName(); !name.empty()) engine::Resources::Load(name);
}

void LevelManager::Start() {
    SendNewLevel();
}

std::string LevelManager::GetLevelName() const {
    if (_levelNames.empty()) {
        Log::Error("LevelManager: no level names");
        return {};
    }
    // Bonus levels use up no normal name. With ten names, count 3 gives n = 4 and index 4, and
    // count 5 gives n = 6 and index 6 - 1 = 5. Index 0 comes up only when the list wraps, at n =
    // 12.
    const int n = LevelCount + 1;
    const int index = (n - n / 5) % int(_levelNames.size());
    return _levelNames[size_t(index)];
}

std::string LevelManager::GetBonusName() const {
    if (_bonusLevelNames.empty()) {
        Log::Error("LevelManager: no bonus level names");
        return {};
    }
    // Meant only for counts where IsNormalLevel is false: n = 5 gives index 0 and n = 10 gives
    // index 1, but an n below 5 would give a negative index.
    const int n = LevelCount + 1;
    const int index = (n / 5 - 1) % int(_bonusLevelNames.size());
    return _bonusLevelNames[size_t(index)];
}

std::string LevelManager::TemplateName() const {
    if (_useSampleLevel) return {};
    const bool normal = IsNormalLevel(LevelCount);
    // Tested here so that an empty list yields no name without the error that the name getters
    // log.
    if ((normal ? _levelNames : _bonusLevelNames).empty()) return {};
    return (normal ? "Levels/" : "Bonus/") + (normal ? GetLevelName() : GetBonusName());
}

LevelScript* LevelManager::SendNewLevel() {
    if (LevelScript* old = _currentLevel.get()) engine::Destroy(old->gameObject());
    // Cleared before loading, so a failed load leaves no current level instead of a reference to
    // the destroyed one.
    _currentLevel.Reset();

    const engine::GameObject* source = nullptr;
    if (_useSampleLevel) {
        source = _sampleLevel.get();
    } else {
        const bool normal = IsNormalLevel(LevelCount);
        const std::string name = normal ? GetLevelName() : GetBonusName();
        if (!name.empty()) source = engine::Resources::Load((normal ? "Levels/" : "Bonus/") + name);
    }
    if (source) {
        engine::GameObject* level = engine::Instantiate(source);
        if (level) {
            level->SetActive(true);
            _currentLevel.Reset(level->GetComponent<LevelScript>());
            if (!_currentLevel)
                Log::Error("LevelManager: level template \"" + level->name + "\" has no LevelScript");
        }
    }
    // Fires even when no level could be made, so listeners must expect _currentLevel to be null.
    if (onLevelGenerationStart) onLevelGenerationStart();
    return _currentLevel.get();
}

void LevelManager::StartFromLevelCount(int levelCount) {
    LevelCount = std::max(0, levelCount);
    PlayerPrefs::SetInt("Level", LevelCount);
    // Four wins finish a theme; the last pool entry is never advanced to.
    const int rotation = int(levelThemePool.size()) - 1;
    // For count 9 and a pool of four, rotation is 3, so the theme index is (9 / 4) % 3 = 2. The
    // remainder 9 % 4 = 1 then stores 25 percent and one level won in that theme.
    bonusLevelIndex = rotation > 0 ? (LevelCount / 4) % rotation : 0;
    PlayerPrefs::SetInt("bonusLevelIndex", bonusLevelIndex);
    PlayerPrefs::SetFloat("levelOpenPercentage", float(LevelCount % 4) * 25.0f);
    PlayerPrefs::SetInt("themeLevelIndex", LevelCount % 4);
}

void LevelManager::IncLevelCount() {
    if (!currentTheme) currentTheme = std::make_shared<ThemeList>();
    currentTheme->levelIndex += 1;
    // Four wins bring a theme from 0 to 100, the value at which GetLevelTheme moves on to the next
    // one.
    currentTheme->levelOpenPercentage += 25.0f;
    currentTheme->SaveThemeList();
    LevelCount += 1;
    PlayerPrefs::SetInt("Level", LevelCount);
}

std::vector<const engine::GameObject*> LevelManager::GetLevelTemplates() const {
    std::vector<const engine::GameObject*> out;
    // A matrix holder in the scene takes precedence: the fallback is not asked even if the holder
    // returns no pieces.
    if (auto* holder = LevelMatrixHolder::Instance()) {
        for (auto* t : holder->GetLevel(LevelCount))
            out.push_back(t);
        return out;
    }
    if (roadPiecesFallback) out = roadPiecesFallback(LevelCount);
    return out;
}

std::shared_ptr<ThemeList> LevelManager::GetLevelTheme() {
    if (levelThemePool.empty()) {
        Log::Error("LevelManager: the theme pool is empty");
        if (!currentTheme) currentTheme = std::make_shared<ThemeList>();
        return currentTheme;
    }
    // An index outside the pool or an empty entry falls back to theme 0, and if that entry is
    // empty too, a fresh record is put into the pool.
    if (bonusLevelIndex < 0 || bonusLevelIndex >= int(levelThemePool.size()) ||
        !levelThemePool[size_t(bonusLevelIndex)]) {
        Log::Error("LevelManager: stored theme index " + std::to_string(bonusLevelIndex) +
                   " is outside the theme pool");
        bonusLevelIndex = 0;
    }
    currentTheme = levelThemePool[size_t(bonusLevelIndex)];
    if (!currentTheme) currentTheme = levelThemePool[0] = std::make_shared<ThemeList>();
    if (std::fabs(currentTheme->levelOpenPercentage - 100.0f) < engine::Mathf::Epsilon) return GetNextTheme();
    return currentTheme;
}

std::shared_ptr<ThemeList> LevelManager::GetNextTheme() {
    // This does not recurse, because GetLevelTheme returns early on an empty pool without calling
    // back here.
    if (levelThemePool.empty()) return GetLevelTheme();
    bonusLevelIndex += 1;
    // The last entry is never advanced to (kept as the game has always done it).
    if (bonusLevelIndex >= int(levelThemePool.size()) - 1) bonusLevelIndex = 0;
    PlayerPrefs::SetInt("bonusLevelIndex", bonusLevelIndex);
    currentTheme = levelThemePool[size_t(bonusLevelIndex)];
    if (!currentTheme) currentTheme = levelThemePool[size_t(bonusLevelIndex)] = std::make_shared<ThemeList>();
    // Acts on the shared pool entry itself, so the progress that entry held from an earlier round
    // is reset in the pool as well.
    currentTheme->Reset();
    return currentTheme;
}

// ---- authoring ----

std::vector<std::string> LevelManager::ListTemplateFolder(const std::string& contentRoot,
                                                          const std::string& folder) {
    // Our templates are ".json" files; the name is the file name with every ".json" removed.
    static const std::string ext = ".json";
    std::vector<std::string> names;
    std::error_code ec;
    // Passing the error code makes a missing folder give an empty list instead of an exception.
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(contentRoot) / folder, ec)) {
        if (!e.is_regular_file() || e.path().extension().string() != ext) continue;
        std::string n = e.path().filename().string();
        for (size_t p; (p = n.find(ext)) != std::string::npos;)
            n.erase(p, ext.size());
        names.push_back(n);
    }
    Log::Info(std::to_string(names.size()) + " adet level temp array içine konuldu.");
    return names;
}

void LevelManager::GetLevelNames(const std::string& contentRoot) {
    _tempLevelNames = ListTemplateFolder(contentRoot, "Levels");
}

// Run GetLevelNames first: this copies whatever the temporary list holds, so an unfilled one
// empties _levelNames. The bonus names have no such second step.
void LevelManager::SetLevelNames() {
    _levelNames = _tempLevelNames;
    Log::Info("Level isimleri asıl array içine aktarıldı.");
}

// Checks one way only: a listed name without a file is logged, but a file that is not in the list
// goes unmentioned.
void LevelManager::CheckLevelNames(const std::string& contentRoot) {
    auto listed = ListTemplateFolder(contentRoot, "Levels");
    for (const auto& n : _levelNames)
        if (std::find(listed.begin(), listed.end(), n) == listed.end())
            Log::Error("Error name level :  " + n);
}

void LevelManager::GetBonuseNames(const std::string& contentRoot) {
    _bonusLevelNames = ListTemplateFolder(contentRoot, "Bonus");
}

void LevelManager::CheckBonusNames(const std::string& contentRoot) {
    auto listed = ListTemplateFolder(contentRoot, "Bonus");
    for (const auto& n : _bonusLevelNames)
        if (std::find(listed.begin(), listed.end(), n) == listed.end())
            Log::Error("Error name bonus :  " + n);
}

} // namespace stampede
