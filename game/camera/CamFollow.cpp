/*
 * Drives the rig from two transforms and works out how far back it must sit to frame something of
 * a given size. OnEnable derives the two view angles that CalculateRequiredDistance divides by, so
 * it has to run before a distance is asked for. SetTargets starts the motion that FixedUpdate
 * carries out until DeactivateFollow.
 */
#include "game/camera/CamFollow.h"

#include <cmath>

#include "engine/reflect/Reflect.h"
#include "engine/render/Camera.h"

namespace stampede {

template <class V> void CamFollow::Reflect(V& v) {
    v("watchTarget", watchTarget);
    v("followTarget", followTarget);
    v("characterFitRatio", characterFitRatio);
    v("cam", cam);
}
STAMPEDE_REGISTER_COMPONENT(CamFollow);

namespace {
constexpr float kDeg2Rad = 0.017453292f;
constexpr float kRad2Deg = 57.29578f;
} // namespace

// The second angle is the height of a characterFitRatio box as wide as the view: 60 degrees at
// 9:16 gives about 36 across, and a 1:1 ratio then gives 36 again.
void CamFollow::ComputeFieldsOfView(float verticalFovDeg, float aspect) {
    horizontalFOV = 2.0f * std::atan(std::tan(verticalFovDeg * kDeg2Rad * 0.5f) * aspect) * kRad2Deg;
    followVerticalFOV =
        2.0f *
        std::atan(std::tan(horizontalFOV * kDeg2Rad * 0.5f) * characterFitRatio.y / characterFitRatio.x) *
        kRad2Deg;
}

void CamFollow::OnEnable() {
    if (auto* c = cam.get()) {
        ComputeFieldsOfView(c->fieldOfView, c->aspect());
        return;
    }
    // No camera: a portrait 60-degree one.
    ComputeFieldsOfView(60.0f, 9.0f / 16.0f);
}

void CamFollow::FixedUpdate() {
    if (!isFollowActive) return;
    auto* follow = followTarget.get();
    auto* watch = watchTarget.get();
    if (!follow) return;
    // Move first: the look direction below is measured from the new position.
    transform()->SetPosition(follow->position());
    if (watch) {
        const glm::vec3 to = watch->position() - transform()->position();
        // With both points in one place there is no direction to look in, so the old rotation
        // stays.
        if (glm::dot(to, to) > 1e-12f) transform()->LookAt(watch->position(), glm::vec3(0, 1, 0));
    }
}

void CamFollow::SetTargets(engine::Transform* newWatchTarget, engine::Transform* newFollowTarget) {
    watchTarget.Reset(newWatchTarget);
    followTarget.Reset(newFollowTarget);
    isFollowActive = true;
}

void CamFollow::DeactivateFollow() {
    isFollowActive = false;
    watchTarget.Reset();
    followTarget.Reset();
}

float CamFollow::CalculateRequiredDistance(const glm::vec3& v) const {
    float size, angle;
    // Whichever side is larger relative to the fit ratio decides. The size counts as a half
    // extent: (1, 1) at 1:1 and 36 degrees takes the height branch and gives 1 / tan(18 degrees),
    // about 3.08.
    if (v.x / v.y > characterFitRatio.x / characterFitRatio.y) {
        size = v.x;
        angle = horizontalFOV;
    } else {
        size = v.y;
        angle = followVerticalFOV;
    }
    return std::fabs((size * 2.0f * 0.5f) / std::tan(angle * 0.5f * kDeg2Rad));
}

} // namespace stampede
