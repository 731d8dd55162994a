#pragma once
// A zone on the road that starts a merge (or a dissolve) when the first crowd member enters it. A merge
// zone may also finish the merge at once when the giant leaves it (`shouldHupOnExit`).
#include "engine/core/Component.h"

namespace stampede {

class MergeDissolveTrigger : public engine::Component {
public:
    engine::Ref<engine::Component> rend; // marker visible while authoring
    bool isMerge = true;
    bool shouldHupOnExit = false;
    bool isActivated = false;
    bool didHup = false;

    template <class V> void Reflect(V& v) {
        v("rend", rend);
        v("isMerge", isMerge);
        v("shouldHupOnExit", shouldHupOnExit);
    }

    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};

} // namespace stampede
