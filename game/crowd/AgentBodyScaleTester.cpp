/*
 * Turns one growth value into limb scales for a single character. SetScale can be reached by
 * message name or directly; it walks the tuning store's limb groups, blends within each group's
 * own range and writes the result to the limbs that the group lists by index.
 */
#include "game/crowd/AgentBodyScaleTester.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/reflect/Reflect.h"
#include "game/core/GameControl.h"
#include "game/crowd/ParkourAgent.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(AgentBodyScaleTester);

// Returning false tells the caller that the name was not handled here.
bool AgentBodyScaleTester::OnMessage(std::string_view method) {
    if (method != "SetScale") return false;
    SetScale();
    return true;
}

void AgentBodyScaleTester::SetScale() {
    ParkourAgent* agent = currentAgent.get();
    GameControl* control = GameControl::I();
    if (!agent || !control) return;
    const float t = std::clamp(lerpVal, 0.0f, 1.0f);
    for (const LimbGroupHolder& holder : control->limbGroupHolders) {
        // A range of 1 to 3 at growth 0.25 gives 1 + 2 * 0.25 = 1.5, used on all three axes.
        const float s = holder.localScaleRange.x + (holder.localScaleRange.y - holder.localScaleRange.x) * t;
        for (int i : holder.groupTransformIndices) {
            // A record that names a limb the character does not have is an authoring slip, not a crash.
            if (i < 0 || i >= int(agent->limbTransforms.size()) || !agent->limbTransforms[size_t(i)]) {
                engine::Log::Warning(engine::Str("AgentBodyScaleTester: no limb transform ", i, " on \"",
                                                 agent->gameObject()->name, "\""));
                continue;
            }
            agent->limbTransforms[size_t(i)]->SetLocalScale(glm::vec3(s));
        }
    }
}

} // namespace stampede
