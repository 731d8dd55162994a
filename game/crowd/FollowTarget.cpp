/*
 * Eases an object toward a goal point, closing a set share of the gap per physics step. Start
 * fixes the offset and, in radius mode, listens for level generation; FixedUpdate asks Goal for
 * the point. A new level switches radius mode off for 0.6 seconds, so meanwhile the follower
 * closes in on its plain offset point.
 */
#include "game/crowd/FollowTarget.h"

#include "engine/math/MathTypes.h"
#include "engine/reflect/Reflect.h"
#include "game/levels/LevelManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(FollowTarget);

void FollowTarget::Start() {
    if (const engine::Transform* target = targetTransform.get())
        offset = hasOffset ? transform()->position() - target->position() : glm::vec3(0.0f);
    if (!radiusFollowMode) return;
    if (LevelManager* levels = LevelManager::Instance()) {
        // The level list cannot drop one listener; ours goes quiet once we are gone.
        engine::Ref<FollowTarget> self(this);
        levels->onLevelGenerated += [self] {
            if (FollowTarget* f = self.get(); f && f->subscribed_) f->ResetFollower();
        };
        subscribed_ = true;
    }
}

void FollowTarget::OnDestroy() {
    subscribed_ = false;
}

glm::vec3 FollowTarget::Goal() {
    const engine::Transform* target = targetTransform.get();
    if (!target) return transform()->position();
    const glm::vec3 b = target->position() + offset;
    if (!radiusFollowMode) return b;
    glm::vec3 d = transform()->position() - b;
    if (!x_Axis) d.x = 0.0f;
    if (!y_Axis) d.y = 0.0f;
    if (!z_Axis) d.z = 0.0f;
    const float len = glm::length(d);
    // Two limits keep the mode from flickering. With stopRadius 2, stopRadiusThreshold 0.5 and
    // followRadius 5, slack begins below 2.5 and lasts until the distance passes 5.
    if (isInRadius) {
        if (len > followRadius) isInRadius = false;
    } else if (len < stopRadius + stopRadiusThreshold) {
        isInRadius = true;
    }
    if (isInRadius) return b + d;
    // Right on top of b there is no direction to follow, so the goal is b itself.
    return len > 1e-6f ? b + d / len * stopRadius : b;
}

void FollowTarget::FixedUpdate() {
    if (!targetTransform) return;
    const glm::vec3 p = transform()->position();
    transform()->SetPosition(p + (Goal() - p) * engine::Mathf::Clamp01(followSmoothness));
}

void FollowTarget::ResetFollower() {
    StartRoutine(PlainForAWhile());
}

engine::Routine FollowTarget::PlainForAWhile() {
    radiusFollowMode = false;
    co_await engine::WaitForSeconds(0.6f);
    radiusFollowMode = true;
}

} // namespace stampede
