/*
 * Adds extra runners each time the level manager reports a generated level. Start subscribes
 * Populate to that event, and Populate clones the player template into a grid of slots, appending
 * each clone's agent to the crowd handler's list. The level's agent total is raised only after the
 * loop, when the number placed is known.
 */
#include "game/crowd/StartCrowd.h"

#include <algorithm>

#include "engine/content/Templates.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/reflect/Reflect.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/pooling/ObjectPooler.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(StartCrowd);

void StartCrowd::Start() {
    LevelManager* levels = LevelManager::Instance();
    if (!levels) return;
    engine::Ref<StartCrowd> self(this);
    levels->onLevelGenerated += [self] {
        if (StartCrowd* s = self.get()) s->Populate();
    };
}

int StartCrowd::ExtraMembers() {
    const auto* all = engine::ComponentRegistry::Of(typeid(StartCrowd));
    if (!all) return 0;
    // The first enabled component alone decides; a size of 1 or less gives 0.
    for (const engine::Component* c : *all)
        if (c->isActiveAndEnabled()) return std::max(static_cast<const StartCrowd*>(c)->size - 1, 0);
    return 0;
}

void StartCrowd::Populate() {
    LevelManager* levels = LevelManager::Instance();
    LevelScript* level = LevelManager::_currentLevel.get();
    AgentHandler* crowd = AgentHandler::I();
    if (!levels || !level || !crowd || size <= 1 || perRow < 1) return;
    const engine::GameObject* proto = levels->playerTemplate.get();
    engine::Transform* parent = level->_levelRoadParent.get();
    const engine::Transform* player = level->_player.get();
    if (!proto || !parent || !player) return;
    const glm::vec3 first = player->position();
    // Counts the character already there, so a size of 10 adds 9 clones. The loop ends on this
    // count, not on slots, so a skipped slot is made up further back.
    int placed = 1;
    for (int slot = 0; placed < size; ++slot) {
        const int row = slot / perRow, col = slot % perRow;
        // Centres each row on the first character: 9 per row at 0.9 spacing gives x offsets from
        // -3.6 to 3.6.
        const glm::vec3 p(first.x + (float(col) - float(perRow - 1) * 0.5f) * spacingX, first.y,
                          firstRowZ + float(row) * spacingZ);
        // The first character already stands somewhere in the rows.
        const glm::vec2 d(p.x - first.x, p.z - first.z);
        // Compares squared distances, skipping slots within 0.5 of the first character.
        if (glm::dot(d, d) < 0.5f * 0.5f) continue;
        engine::GameObject* copy = engine::Instantiate(proto, p, glm::quat(1, 0, 0, 0), parent);
        if (!copy) return;
        auto* agent = copy->GetComponentInChildren<ParkourAgent>();
        if (!agent) continue;
        agent->isActivated = true;
        crowd->agents.push_back(agent);
        ++placed;
    }
    level->totalAgentCount += placed - 1;
    if (ObjectPooler* pooler = ObjectPooler::I()) pooler->ReserveForLevel(*level);
}

} // namespace stampede
