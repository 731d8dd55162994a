/*
 * Marks a character's state by swapping the material in one slot of its renderer, and recolours
 * the collected material from a colour group whose index is kept in PlayerPrefs. Start restores
 * that index before SetCurrentColor writes the group's three colours. Moving on to the next group
 * edits the material itself, so no character is visited.
 */
#include "game/crowd/AgentsColorManager.h"

#include <algorithm>

#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Renderer.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(AgentsColorManager);

void AgentsColorGroupsContainer::StartHolder() {
    currentColorIndex = engine::PlayerPrefs::GetInt("currentColorIndex", 0);
    // A list shortened since the index was stored starts over at the first group.
    if (currentColorIndex < 0 || currentColorIndex >= int(collectedAgentColors.size())) currentColorIndex = 0;
}

AgentsColorGroup AgentsColorGroupsContainer::GetCurrentColor() const {
    // With no groups the result is a default group, all white. Otherwise the clamp keeps a stale
    // index in range: 5 with three groups reads group 2.
    if (collectedAgentColors.empty()) return {};
    return collectedAgentColors[size_t(
        std::clamp(currentColorIndex, 0, int(collectedAgentColors.size()) - 1))];
}

void AgentsColorGroupsContainer::IterateColor() {
    if (collectedAgentColors.empty()) return;
    // Wraps round: with three groups, 2 becomes (2 + 1) % 3 = 0. The empty check above also keeps
    // the modulo from dividing by zero.
    currentColorIndex = (currentColorIndex + 1) % int(collectedAgentColors.size());
    engine::PlayerPrefs::SetInt("currentColorIndex", currentColorIndex);
}

void AgentsColorManager::Start() {
    colorGroupsContainer.StartHolder();
    SetCurrentColor();
}

void AgentsColorManager::AgentActivated(engine::Component* tempRend, int matIndex) {
    Apply(tempRend, matIndex, collectedMat);
}

void AgentsColorManager::AgentDeactivated(engine::Component* tempRend, int matIndex) {
    Apply(tempRend, matIndex, notCollectedMat);
}

void AgentsColorManager::AgentKilled(engine::Component* tempRend, int matIndex) {
    // If the flag is set but killedMat is null, Apply returns early and the character keeps the
    // material it had.
    Apply(tempRend, matIndex, isKillMatDifferent ? killedMat : notCollectedMat);
}

void AgentsColorManager::SetCurrentColor() {
    if (!collectedMat || colorGroupsContainer.collectedAgentColors.empty()) return;
    const AgentsColorGroup g = colorGroupsContainer.GetCurrentColor();
    collectedMat->SetColor(mainColorString, g.mainC);
    collectedMat->SetColor(highlightColorString, g.highlightC);
    collectedMat->SetColor(shadowColorString, g.shadowC);
}

void AgentsColorManager::IterateColor() {
    colorGroupsContainer.IterateColor();
    SetCurrentColor();
}

void AgentsColorManager::Apply(engine::Component* tempRend, int matIndex,
                               const std::shared_ptr<engine::Material>& m) {
    auto* renderer = dynamic_cast<engine::Renderer*>(tempRend);
    if (!renderer || !m || matIndex < 0) return;
    renderer->SetSharedMaterial(matIndex, m);
}

} // namespace stampede
