/*
 * Filters colliders by exact tag and forwards accepted ones to the traps of the matching list,
 * skipping empty references.
 */
#include "game/obstacles/TrapTriggerScript.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(TrapTriggerScript);

bool TrapTriggerScript::Accepts(const engine::Collider& other) const {
    if (isTriggered) return false;
    const std::string& tag = other.gameObject()->tag;
    // With no target tags nothing matches, so the volume stays inert.
    return std::find(targetTags.begin(), targetTags.end(), tag) != targetTags.end();
}

void TrapTriggerScript::OnTriggerEnter(engine::Collider& other) {
    if (!Accepts(other)) return;
    for (const auto& trap : triggerOnEnterList)
        if (TrapScript* t = trap.get()) t->EnterTrigger();
    if (triggerOnce) isTriggered = true;
}

void TrapTriggerScript::OnTriggerExit(engine::Collider& other) {
    if (!Accepts(other)) return;
    for (const auto& trap : triggerOnExitList)
        if (TrapScript* t = trap.get()) t->ExitTrigger();
    // Both directions share this flag, so an accepted exit that comes first also silences later
    // entries.
    if (triggerOnce) isTriggered = true;
}

} // namespace stampede
