#include "game/finish/BossTypesManager.h"

#include "engine/reflect/Reflect.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(BossTypesManager);

void BossTypesManager::CheckBossTypeChanges() {
    LevelScript* level = LevelManager::_currentLevel.get();
    currentActiveShowcaseBossType = level ? level->GetThisLevelBossType() : BossType::Godzilla;
}

} // namespace stampede
