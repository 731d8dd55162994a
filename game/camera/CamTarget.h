#pragma once
// A camera target: where the camera sits (follow) and what it looks at (watch).
#include "engine/core/Transform.h"

namespace stampede {

struct CamTarget {
    engine::Ref<engine::Transform> followTarget;
    engine::Ref<engine::Transform> watchTarget;

    CamTarget() = default;
    // With fixedOnFollow the watch point becomes a new child of the follow point placed on the current
    // watch point, so it then moves rigidly with the follow point.
    CamTarget(engine::Transform* followTarget, engine::Transform* watchTarget, bool fixedOnFollow = false);

    template <class V> void Reflect(V& v) {
        v("followTarget", followTarget);
        v("watchTarget", watchTarget);
    }
};

} // namespace stampede
