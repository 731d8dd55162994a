/*
 * Takes the parent folder of the store's file: saves/player.db gives saves, and a bare file name
 * gives an empty string.
 */
#include "game/services/SaveFolder.h"

#include <filesystem>

#include "engine/platform/PlayerPrefs.h"

namespace stampede {

std::string SaveFolder::Current() {
    const std::string& db = engine::PlayerPrefs::Store().Path();
    if (db.empty()) return {};
    return std::filesystem::path(db).parent_path().string();
}

} // namespace stampede
