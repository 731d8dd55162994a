#pragma once
// The volume that fires traps: a body with one of the target tags entering (or leaving) it fires
// every trap of the matching list, in order; with triggerOnce only the first entry counts, and it
// also switches the exit reaction off.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "game/obstacles/TrapScript.h"

namespace stampede {

class TrapTriggerScript : public engine::Component {
public:
    std::vector<engine::Ref<TrapScript>> triggerOnEnterList;
    std::vector<engine::Ref<TrapScript>> triggerOnExitList;
    bool triggerOnce = false;
    bool isTriggered = false;
    std::vector<std::string> targetTags;

    template <class V> void Reflect(V& v) {
        v("triggerOnEnterList", triggerOnEnterList);
        v("triggerOnExitList", triggerOnExitList);
        v("triggerOnce", triggerOnce);
        v("targetTags", targetTags);
    }

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    bool Accepts(const engine::Collider& other) const;
};

} // namespace stampede
