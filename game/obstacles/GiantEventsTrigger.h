#pragma once
// Contact forwarder: passes each of its object's physics contacts on to authored listener lists
// (for example a giant wall's TriggerEnter). It filters nothing itself.
#include "engine/core/Component.h"
#include "game/obstacles/CustomCollisionEvent.h"
#include "game/obstacles/CustomTriggerEvent.h"

namespace stampede {

class GiantEventsTrigger : public engine::Component {
public:
    CustomCollisionEvent onCollisionEnter, onCollisionStay, onCollisionExit;
    CustomTriggerEvent onTriggerEnter, onTriggerStay, onTriggerExit;
    // Authoring flags only.
    bool colActive = false;
    bool triggerActive = false;

    template <class V> void Reflect(V& v) {
        v("onCollisionEnter", onCollisionEnter);
        v("onCollisionStay", onCollisionStay);
        v("onCollisionExit", onCollisionExit);
        v("onTriggerEnter", onTriggerEnter);
        v("onTriggerStay", onTriggerStay);
        v("onTriggerExit", onTriggerExit);
        v("colActive", colActive);
        v("triggerActive", triggerActive);
    }

    void OnTriggerEnter(engine::Collider& other) override { onTriggerEnter.Invoke(other); }
    void OnTriggerStay(engine::Collider& other) override { onTriggerStay.Invoke(other); }
    void OnTriggerExit(engine::Collider& other) override { onTriggerExit.Invoke(other); }
    void OnCollisionEnter(engine::Collision& c) override { onCollisionEnter.Invoke(c); }
    void OnCollisionStay(engine::Collision& c) override { onCollisionStay.Invoke(c); }
    void OnCollisionExit(engine::Collision& c) override { onCollisionExit.Invoke(c); }
};

} // namespace stampede
