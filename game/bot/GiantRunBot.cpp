/*
 * Scores lanes by how near they are to a merge zone, and reads a level's merge, wall and growth
 * figures. Scan has to run first for each new crowd position, because LaneBonus works purely from
 * the zones and look-ahead distance that Scan stored. Fill depends on neither and reads the
 * current level directly.
 */
#include "game/bot/GiantRunBot.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "game/core/GameControl.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/merge/MergeManager.h"
#include "game/obstacles/GiantWallBreakTrigger.h"
#include "game/obstacles/MergeDissolveTrigger.h"

namespace stampede {

void GiantRunBot::Scan(const glm::vec3& centre, float lookAhead) {
    lookAhead_ = lookAhead;
    zones_.clear();
    static thread_local std::vector<MergeDissolveTrigger*> found;
    found.clear();
    engine::FindObjectsOfType(found);
    // While a merge runs, stay inside the zone that started it: leaving early would force the rest in.
    const LevelScript* level = LevelManager::_currentLevel.get();
    const MergeManager* merge = level ? level->mergeManager.get() : nullptr;
    const bool merging = merge && merge->currentMergeState == MergeStateManager::Merge;
    for (const MergeDissolveTrigger* t : found) {
        // A zone that has already fired drops out, except while the level's merge state is Merge.
        if (!t->isMerge || (t->isActivated && !merging)) continue;
        const engine::Collider* col = t->gameObject()->GetComponent<engine::Collider>();
        if (!col) continue;
        const engine::Bounds b = col->bounds();
        const float ahead = b.min().z - centre.z;
        // A zone counts until its far edge lies behind the centre, so a crowd standing inside one
        // still sees it.
        if (b.max().z < centre.z || ahead > lookAhead + 8.0f) continue;
        // Aim well inside the edges: the zone fires on whoever touches it first, but the crowd is wide.
        const float margin = std::min(0.8f, (b.max().x - b.min().x) * 0.25f);
        // The quarter-width limit keeps the range from inverting: a zone 2 wide loses 0.5 on each
        // side and keeps 1, while one 4 wide loses 0.8. Distance is 0 once the near edge is
        // passed.
        zones_.push_back({b.min().x + margin, b.max().x - margin, std::max(ahead, 0.0f)});
    }
}

float GiantRunBot::LaneBonus(float x) const {
    float bonus = 0.0f;
    for (const Zone& z : zones_) {
        const float outside = x < z.minX ? z.minX - x : (x > z.maxX ? x - z.maxX : 0.0f);
        const float nearness = 1.0f - std::clamp(z.distance / (lookAhead_ + 8.0f), 0.0f, 0.9f);
        // With a look-ahead of 16, a zone 12 ahead has nearness 1 - 12/24 = 0.5, giving 6 inside
        // it and 0.5 * 12/5 = 1.2 at 2 units outside. The best zone wins; bonuses do not add up.
        bonus = std::max(bonus, nearness * (outside == 0.0f ? 12.0f : 12.0f / (1.0f + outside * outside)));
    }
    return bonus;
}

void GiantRunBot::Fill(AutoplayBot::LevelResult& r) {
    LevelScript* level = LevelManager::_currentLevel.get();
    // Without a level the result keeps the values it came with.
    if (!level) return;
    if (const MergeManager* merge = level->mergeManager.get()) r.merges = merge->mergesStarted;
    static thread_local std::vector<GiantWallBreakTrigger*> walls;
    walls.clear();
    level->gameObject()->GetComponentsInChildren<GiantWallBreakTrigger>(walls, true);
    r.walls = int(std::count_if(walls.begin(), walls.end(), [](const GiantWallBreakTrigger* w) { return w->isWallBroken; }));
    walls.clear();
    if (const GameControl* control = GameControl::I()) r.growth = control->currentScaleLerp;
}

} // namespace stampede
