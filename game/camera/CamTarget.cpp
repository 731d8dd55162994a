/*
 * Builds a follow and watch pair, optionally swapping the watch point for one attached to the
 * follow point.
 */
#include "game/camera/CamTarget.h"

#include "engine/core/Scene.h"

namespace stampede {

CamTarget::CamTarget(engine::Transform* follow, engine::Transform* watch, bool fixedOnFollow)
    : followTarget(follow), watchTarget(watch) {
    // Without a follow point in a scene there is nothing to attach to, so the given watch point
    // stays in use.
    if (!fixedOnFollow || !follow || !follow->gameObject()->scene()) return;
    engine::Scene* scene = follow->gameObject()->scene();
    engine::GameObject* fixed = scene->CreateGameObject("FixedWatchTarget", follow);
    if (watch) fixed->transform()->SetPosition(watch->position());
    watchTarget.Reset(fixed->transform());
}

} // namespace stampede
