/*
 * Evaluates animators from a snapshot, since evaluating one can add, disable or destroy others.
 */
#include "engine/anim/AnimatorSystem.h"

#include "engine/anim/Animator.h"
#include "engine/core/Scene.h"

namespace stampede::engine {

void AnimatorSystem::Animate(float dt) {
    const auto* list = ComponentRegistry::Of(typeid(Animator));
    if (!list || list->empty()) return;
    batch_.clear();
    for (Component* c : *list)
        if (c->isActiveAndEnabled()) batch_.emplace_back(static_cast<Animator*>(c));
    // Checked again because an earlier Evaluate may have disabled or destroyed this one.
    for (auto& ref : batch_)
        if (Animator* a = ref.get(); a && a->isActiveAndEnabled()) a->Evaluate(dt);
}

} // namespace stampede::engine
