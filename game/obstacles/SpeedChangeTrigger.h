#pragma once
// A speed zone. Local: every crowd runner that crosses it runs at speedMultiplier until shortly after it
// leaves. Global: the first runner in sets the whole crowd's multiplier, once per level.
// A contact forwarder's authored enter and exit lists call ApplySpeed and ResetSpeed with the collider.
#include "engine/core/Component.h"
#include "engine/physics/LayerMask.h"

namespace stampede {

class ParkourAgent;

class SpeedChangeTrigger : public engine::Component {
public:
    float speedMultiplier = 1.0f;
    bool changeGlobal = false;
    engine::LayerMask characterLayerMask;
    bool activatedFirstTime = false;

    template <class V> void Reflect(V& v) {
        v("speedMultiplier", speedMultiplier);
        v("changeGlobal", changeGlobal);
    }

    void Start() override;

    void ApplySpeed(engine::Collider& other);
    void ResetSpeed(engine::Collider& other);

private:
    ParkourAgent* RunnerOf(engine::Collider& other) const;
};

} // namespace stampede
