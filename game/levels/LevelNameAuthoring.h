#pragma once
// The authoring tool's level-name operations on the game scene's LevelManager: list the level or bonus
// templates, copy the listing into the scene, and report scene names that have no template.
#include <string>

namespace stampede {

class LevelNameAuthoring {
public:
    static constexpr const char* kGameScene = "scenes/Game";

    // Lists "Levels" into the staging names; with `write` also makes them the level names and saves the
    // scene.
    static int ListLevels(const std::string& contentRoot, bool write);
    // Lists "Bonus" into the bonus names; with `write` saves the scene.
    static int ListBonus(const std::string& contentRoot, bool write);
    // Logs "Error name level :  NAME" / "Error name bonus :  NAME" for each scene name without a template;
    // returns 1 when any is missing.
    static int CheckLevels(const std::string& contentRoot);
    static int CheckBonus(const std::string& contentRoot);
};

} // namespace stampede
