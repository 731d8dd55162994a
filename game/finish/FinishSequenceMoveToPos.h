#pragma once
// The trigger after the finish line that sends the giant to its fight position: a small giant stands
// further along +z than a big one.
#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace stampede {

class FinishSequenceMoveToPos : public engine::Component {
public:
    engine::Ref<engine::Transform> fightPosT;
    float maxZFromFightPosT = 0.0f;
    bool isActivated = false;

    template <class V> void Reflect(V& v) {
        v("fightPosT", fightPosT);
        v("maxZFromFightPosT", maxZFromFightPosT);
    }

    void OnTriggerEnter(engine::Collider& other) override;
    void SetFightPosTLerp();
};

} // namespace stampede
