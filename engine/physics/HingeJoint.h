#pragma once
// A hinge about `axis` through `anchor`, optionally limited (degrees, relative to the rest pose).
#include "engine/physics/Joint.h"

namespace stampede::engine {

struct JointLimits {
    float min = 0.0f;
    float max = 0.0f;
    template <class V> void Reflect(V& v) {
        v("min", min);
        v("max", max);
    }
};

class HingeJoint final : public Joint {
public:
    bool useLimits = false;
    JointLimits limits;

    // Current angle about the axis relative to the rest pose, degrees (0 when not in a world).
    float angle() const;

    template <class V> void Reflect(V& v) {
        v("connectedBody", connectedBody);
        v("anchor", anchor);
        v("axis", axis);
        v("enableCollision", enableCollision);
        v("useLimits", useLimits);
        v("limits", limits);
    }
};

} // namespace stampede::engine
