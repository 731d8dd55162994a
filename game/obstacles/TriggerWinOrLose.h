#pragma once
// End-of-course volume: the first character to enter wins the level (or fails it).
#include "engine/core/Component.h"
#include "engine/physics/LayerMask.h"

namespace stampede {

class TriggerWinOrLose : public engine::Component {
public:
    engine::LayerMask characterLayerMask;
    bool isTriggerWin = true;
    bool isActivated = false;

    template <class V> void Reflect(V& v) {
        v("characterLayerMask", characterLayerMask);
        v("isTriggerWin", isTriggerWin);
    }

    void OnTriggerEnter(engine::Collider& other) override;
};

} // namespace stampede
