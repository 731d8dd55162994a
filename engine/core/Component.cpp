/*
 * Switches a component between live and not live. GoLive registers it with a running scene, calls
 * OnEnable and queues a Start still owed; GoDead unregisters it and stops its routines. Both test
 * live_ first, so repeated calls do nothing.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace stampede::engine {

Component::~Component() {
    // Uses the type saved at attach, since typeid(*this) in this destructor gives Component, not
    // the derived type.
    if (type_) ComponentRegistry::Remove(this, *type_);
    if (gameObject_ && gameObject_->scene_) gameObject_->scene_->Unregister(this);
    RoutineScheduler::StopAllOf(this);
}

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (!gameObject_ || !gameObject_->activeInHierarchy() || destroyQueued_) return;
    if (on) GoLive();
    else GoDead();
}

void Component::GoLive() {
    if (live_) return;
    Scene* s = gameObject_->scene();
    if (!s || !s->running()) return;
    // Set before OnEnable so routines can start there; OnEnable may also disable the component,
    // hence the recheck below.
    live_ = true;
    s->Register(this);
    OnEnable();
    if (live_ && !started_) {
        if (mask_ & kStart) s->QueueStart(this);
        else started_ = true; // nothing to call
    }
}

void Component::GoDead() {
    if (!live_) return;
    // Cleared first, so StartRoutine called from OnDisable is refused.
    live_ = false;
    if (Scene* s = gameObject_->scene()) s->Unregister(this);
    OnDisable();
    StopAllRoutines();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!live_) return {}; // like any engine: an inactive component cannot start routines
    return RoutineScheduler::Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) { RoutineScheduler::Stop(handle); }
void Component::StopAllRoutines() { RoutineScheduler::StopAllOf(this); }

} // namespace stampede::engine
