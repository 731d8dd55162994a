/*
 * Stores the generated level matrix and answers which road pieces a level number gets.
 * GenerateList optionally cuts the list down to the ranges to keep, asks LevelMatrixManager for
 * lists of containers and appends the complete ones as entries. GetLevel maps the level number to
 * an entry through EntryIndexFor and returns that entry's pieces in road order, boss last.
 */
#include "game/levels/LevelMatrixHolder.h"

#include "engine/core/Log.h"
#include "engine/reflect/Reflect.h"
#include "game/core/Singleton.h"
#include "game/levels/LevelMatrixManager.h"

namespace stampede {
using engine::Color;
using engine::GameObject;
using engine::Log;
using engine::Str;

STAMPEDE_REGISTER_COMPONENT(LevelMatrixHolder);

// Slots 0 to 6 are the ordinary pieces and any other number, negative ones included, means the
// boss. ColorAt must keep the same mapping, because Set writes both with one index.
engine::Ref<GameObject>& LevelInFinalList::TemplateAt(int i) {
    switch (i) {
    case 0:
        return templateObj0;
    case 1:
        return templateObj1;
    case 2:
        return templateObj2;
    case 3:
        return templateObj3;
    case 4:
        return templateObj4;
    case 5:
        return templateObj5;
    case 6:
        return templateObj6;
    default:
        return boss;
    }
}

Color& LevelInFinalList::ColorAt(int i) {
    switch (i) {
    case 0:
        return color0;
    case 1:
        return color1;
    case 2:
        return color2;
    case 3:
        return color3;
    case 4:
        return color4;
    case 5:
        return color5;
    case 6:
        return color6;
    default:
        return colorBoss;
    }
}

std::vector<GameObject*> LevelInFinalList::GetLevel() const {
    // TemplateAt has no const form; the cast is used for reading only.
    auto* self = const_cast<LevelInFinalList*>(this);
    std::vector<GameObject*> road;
    // Empty slots are skipped, so the road can be shorter than eight pieces, and a position in it
    // need not equal the slot number.
    for (int i = 0; i < 7; ++i)
        if (GameObject* piece = self->TemplateAt(i).get()) road.push_back(piece);
    if (GameObject* b = boss.get())
        road.push_back(b);
    else
        Log::Error("BOSS NOT FOUND!");
    return road;
}

void LevelInFinalList::Set(int tempIndex, GameObject* tempObj, const Color& tempColor) {
    // Without this check an index such as 9 or -1 would fall into the default case and overwrite
    // the boss.
    if (tempIndex < 0 || tempIndex > 7) return;
    TemplateAt(tempIndex) = tempObj;
    ColorAt(tempIndex) = tempColor;
}

bool LevelInFinalList::GetIsColorActive() const {
    LevelMatrixHolder* holder = LevelMatrixHolder::Instance();
    return holder && holder->canChangeColor;
}

LevelMatrixHolder* LevelMatrixHolder::Instance() {
    return LookupInstance(_instance);
}

int LevelMatrixHolder::EntryIndexFor(int levelIndex) const {
    const int n = int(levels.size());
    if (n == 0) return -1;
    if (levelIndex < 0) levelIndex = 0;
    if (levelIndex < n) return levelIndex;
    if (n <= 4) {
        // Too short to repeat from the fifth entry: an authoring error; cycle through what there is.
        Log::Warning(Str("LevelMatrixHolder: the matrix has only ", n, " entries; level ", levelIndex,
                         " reuses entry ", levelIndex % n));
        return levelIndex % n;
    }
    // The first four entries are played once and the rest repeat. With 10 entries, level 10 gives
    // 6 % 6 + 4 = 4 and level 13 gives 9 % 6 + 4 = 7. The branch above keeps n - 4 from being zero
    // or negative.
    return (levelIndex - 4) % (n - 4) + 4;
}

std::vector<GameObject*> LevelMatrixHolder::GetLevel(int levelIndex) const {
    int entry = EntryIndexFor(levelIndex);
    if (entry < 0) {
        Log::Error("LevelMatrixHolder: the level matrix is empty");
        return {};
    }
    return levels[size_t(entry)].GetLevel();
}

void LevelMatrixHolder::GenerateList() {
    if (shouldRecreate) {
        std::vector<LevelInFinalList> kept;
        // Entries are copied in the order of the ranges, both ends included: [0, 3] keeps four.
        // Overlapping ranges would copy an entry twice.
        for (const IntPair& range : levelsToKeep)
            for (int i = range.x; i <= range.y; ++i) {
                if (i < 0 || i >= int(levels.size()))
                    continue; // a kept range beyond the list keeps what exists
                kept.push_back(levels[size_t(i)]);
            }
        levels = std::move(kept);
    }
    LevelMatrixManager* manager = LevelMatrixManager::Instance();
    if (!manager) {
        Log::Error("LevelMatrixHolder: no LevelMatrixManager to generate from");
        return;
    }
    auto lists = manager->GetTemplatesList(repeatTime);
    for (const auto& list : lists) {
        LevelInFinalList level;
        // The last container is left for the boss, so a list of five fills slots 0 to 3 and the
        // boss. Writing t + 1 avoids subtracting from an unsigned size.
        for (size_t t = 0; t + 1 < list.size(); ++t) {
            if (GameObject* piece = list[t].templateObj.get()) {
                level.Set(int(t), piece, list[t].moduleColor);
                Log::Info("valid");
            } else {
                Log::Info("not valid");
            }
        }
        // GetTemplatesList leaves out empty lists, which back() depends on.
        const LevelTemplateContainer& last = list.back();
        if (GameObject* b = last.templateObj.get()) {
            level.boss = b;
            level.colorBoss = last.moduleColor;
            Log::Info("valid");
        } else {
            Log::Info("not valid");
        }
        // An entry needs its first piece and its boss; a gap between them is accepted, and
        // GetLevel skips it.
        if (level.templateObj0 && level.boss) levels.push_back(level);
    }
}

} // namespace stampede
