/*
 * Produces the raw piece lists that the level matrix is built from. GetTemplatesList rebuilds each
 * holder's entries, restarts the units' first passes, then asks the entries for pieces holder by
 * holder, repeat after repeat.
 */
#include "game/levels/LevelMatrixManager.h"

#include "engine/reflect/Reflect.h"
#include "game/core/Singleton.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(LevelMatrixManager);

std::shared_ptr<ILevelGeneratorEntry>& LevelElementHolder::ElementAt(int i) {
    switch (i) {
    case 0:
        return element0;
    case 1:
        return element1;
    case 2:
        return element2;
    case 3:
        return element3;
    case 4:
        return element4;
    case 5:
        return element5;
    case 6:
        return element6;
    default:
        return elementBoss;
    }
}

// Empty elements close up: with only element0, element2 and elementBoss set, element2 lands at
// position 1. The boss must stay last, because LevelMatrixHolder takes the final container as the
// boss.
void LevelElementHolder::RebuildEntries() {
    entries.clear();
    for (int i = 0; i < 8; ++i)
        if (auto& e = ElementAt(i)) entries.push_back(e);
}

void LevelElementHolder::ClearIndices() {
    for (int i = 0; i < 8; ++i)
        if (auto& e = ElementAt(i)) e->ClearIndex();
}

LevelMatrixManager* LevelMatrixManager::Instance() {
    return LookupInstance(_instance);
}

void LevelMatrixManager::SetLevelElementHolders() {
    for (auto& h : holders)
        h.RebuildEntries();
}

std::vector<std::vector<LevelTemplateContainer>> LevelMatrixManager::GetTemplatesList(int repeatTime) {
    SetLevelElementHolders();
    // All holders are cleared before the first draw because they can share units; clearing between
    // draws would restart a shared unit's pass midway. Later repeats continue where earlier ones
    // stopped.
    for (auto& h : holders)
        h.ClearIndices();
    std::vector<std::vector<LevelTemplateContainer>> result;
    for (int r = 0; r < repeatTime; ++r)
        for (size_t k = 0; k < holders.size(); ++k) {
            const int levelIndex = int(k) + r * repeatTime;
            std::vector<LevelTemplateContainer> list;
            // An entry that yields nothing keeps its slot as an empty container, reported "not valid".
            for (auto& e : holders[k].entries)
                list.push_back(e->GetTemplate(levelIndex).value_or(LevelTemplateContainer{}));
            if (!list.empty()) result.push_back(std::move(list));
        }
    return result;
}

} // namespace stampede
