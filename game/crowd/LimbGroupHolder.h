#pragma once
// One limb group's scale range: which of a character's limbTransforms it covers and how they grow.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/math/AnimationCurve.h"
#include "engine/math/Color.h"
#include "game/crowd/LimbGroup.h"

namespace stampede {

struct LimbGroupHolder {
    LimbGroup limbGroup = LimbGroup::MainParent;
    std::vector<int> groupTransformIndices;
    glm::vec2 localScaleRange{1.0f, 1.0f};
    bool useAnimCurve = false;
    std::shared_ptr<engine::AnimationCurve> limbCurve;

    // Authoring colour of the record: green when the curve shapes the growth.
    engine::Color useAnimCurveGuiColor() const {
        return useAnimCurve ? engine::Color{0.0f, 1.0f, 0.0f, 1.0f} : engine::Color{1.0f, 0.0f, 0.0f, 1.0f};
    }

    template <class V> void Reflect(V& v) {
        v("limbGroup", limbGroup);
        v("groupTransformIndices", groupTransformIndices);
        v("localScaleRange", localScaleRange);
        v("useAnimCurve", useAnimCurve);
        v("limbCurve", limbCurve);
    }
};

} // namespace stampede
