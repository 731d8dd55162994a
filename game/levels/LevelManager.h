#pragma once
// Which level is played next, creating it, and the player's stored progress (level count, theme progress).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "game/core/CustomDelegate.h"
#include "game/core/Shuffles.h"
#include "game/core/Singleton.h"
#include "game/levels/ThemeList.h"

namespace stampede {

class LevelScript;

class LevelManager : public engine::Component {
public:
    using OnLevelGenerated = CustomDelegate;

    static LevelManager* Instance() { return LookupInstance(_instance); }

    // Levels won so far (0-based; the number shown is LevelCount + 1).
    static inline int LevelCount = 0;
    // The highest level count (and theme index) taken from the store; far beyond any real player.
    static constexpr int kMaxLevelCount = 1'000'000;
    static inline engine::Ref<LevelScript> _currentLevel;

    std::vector<std::string> _levelNames;
    std::vector<std::string> _bonusLevelNames;
    std::vector<std::string> _tempLevelNames;
    bool _setStartLevel = false;
    int _levelIndex = 0;
    bool _useSampleLevel = false;
    engine::Ref<engine::GameObject> _sampleLevel;
    engine::Ref<engine::GameObject> playerTemplate;
    glm::vec3 charOffsetFromStart{0.0f, 0.75f, 5.5f};
    // Shared records: the current theme is the pool entry itself, so progress loaded into it stays there.
    std::vector<std::shared_ptr<ThemeList>> levelThemePool;
    int bonusLevelIndex = 0;
    std::shared_ptr<ThemeList> currentTheme;
    OnLevelGenerated onLevelGenerated;
    OnLevelGenerated onLevelGenerationStart;

    template <class V> void Reflect(V& v) {
        v("_levelNames", _levelNames);
        v("_bonusLevelNames", _bonusLevelNames);
        v("_setStartLevel", _setStartLevel);
        v("_levelIndex", _levelIndex);
        v("_useSampleLevel", _useSampleLevel);
        v("_sampleLevel", _sampleLevel);
        v("playerTemplate", playerTemplate);
        v("charOffsetFromStart", charOffsetFromStart);
        v("levelThemePool", levelThemePool);
    }

    void Awake() override;
    void Start() override;

    LevelScript* SendNewLevel();
    // Play from this level count on as a player who won every level before it from a fresh install:
    // stores the count and the theme progress those wins would have left. Before the scene starts.
    void StartFromLevelCount(int levelCount);
    void IncLevelCount();
    LevelScript* GetLevel() const { return _currentLevel.get(); }
    int GetLevelCount() const { return LevelCount; }
    // The road pieces for the current level count, from the level matrix (boss piece last).
    std::vector<const engine::GameObject*> GetLevelTemplates() const;
    // Never empty: an empty pool answers a fresh record (error logged).
    std::shared_ptr<ThemeList> GetLevelTheme();
    std::shared_ptr<ThemeList> GetNextTheme();

    // Template names for a level count: false when the level n = count + 1 is a bonus level.
    static bool IsNormalLevel(int levelCount) { return (levelCount + 1) % 5 != 0; }
    std::string GetLevelName() const;
    std::string GetBonusName() const;

    // Road pieces used when the scene holds no level matrix (tests, early content).
    static inline std::function<std::vector<const engine::GameObject*>(int levelCount)> roadPiecesFallback;

    template <class T> static void Shuffle(std::vector<T>& ts) { stampede::Shuffle(ts); }

    // Authoring operations (the authoring tool; never during play). Folders are read from `contentRoot`.
    static std::vector<std::string> ListTemplateFolder(const std::string& contentRoot,
                                                       const std::string& folder);
    void GetLevelNames(const std::string& contentRoot);
    void SetLevelNames();
    void CheckLevelNames(const std::string& contentRoot);
    void GetBonuseNames(const std::string& contentRoot);
    void CheckBonusNames(const std::string& contentRoot);

private:
    // The template SendNewLevel would load now ("Levels/NAME" or "Bonus/NAME"); empty with a sample
    // level or no names.
    std::string TemplateName() const;
    static inline engine::Ref<LevelManager> _instance;
};

} // namespace stampede
