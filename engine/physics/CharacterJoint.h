#pragma once
// A ball joint with a cone limit and a twist limit, for ragdoll limbs. Twist is about `axis`;
// swing1 about `swingAxis`, swing2 about the axis perpendicular to both. Angles in degrees.
// The twist range is symmetric about the rest pose: +-max(|lowTwistLimit|, |highTwistLimit|).
#include "engine/physics/Joint.h"

namespace stampede::engine {

class CharacterJoint final : public Joint {
public:
    glm::vec3 swingAxis{0, 1.0f, 0};
    float lowTwistLimit = -20.0f;
    float highTwistLimit = 70.0f;
    float swing1Limit = 40.0f;
    float swing2Limit = 40.0f;

    template <class V> void Reflect(V& v) {
        v("connectedBody", connectedBody);
        v("anchor", anchor);
        v("axis", axis);
        v("enableCollision", enableCollision);
        v("swingAxis", swingAxis);
        v("lowTwistLimit", lowTwistLimit);
        v("highTwistLimit", highTwistLimit);
        v("swing1Limit", swing1Limit);
        v("swing2Limit", swing2Limit);
    }
};

} // namespace stampede::engine
