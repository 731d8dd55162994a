/*
 * Plays shakes by name and can also steer the camera directly. Start copies the authored variants
 * into a map, and both shake calls look up their settings there, so a request made before Start
 * finds nothing. Follow runs from both Update and FixedUpdate and idles until the shared camera
 * and target transforms are set.
 */
#include "game/camera/CameraManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/math/MathTypes.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraShaker.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(CameraManager);

namespace {
const char* VariantName(CameraManager::ShakeVariantName name) {
    switch (name) {
    case CameraManager::ShakeVariantName::Slight:
        return "Slight";
    case CameraManager::ShakeVariantName::SoftLikeACotton:
        return "SoftLikeACotton";
    case CameraManager::ShakeVariantName::Soft:
        return "Soft";
    }
    return "?";
}
} // namespace

void CameraManager::Start() {
    if (engine::Camera* cam = engine::Camera::main()) _cam.Reset(cam->transform());
    ShakeNameToProperties.clear();
    // A later entry of the same name replaces an earlier one.
    for (const auto& v : shakeVariants)
        ShakeNameToProperties[v.name] = v;
}

// The pointer leads into the map, so it holds only until Start rebuilds it. A miss logs a warning
// and gives null, which callers turn into an empty handle.
const CameraManager::ShakeVariantProperties* CameraManager::Find(ShakeVariantName name) const {
    auto it = ShakeNameToProperties.find(name);
    if (it != ShakeNameToProperties.end()) return &it->second;
    engine::Log::Warning(std::string("CameraManager: no shake variant named ") + VariantName(name));
    return nullptr;
}

CameraManager::ShakeHandle CameraManager::ShakeIt(ShakeVariantName name) {
    const ShakeVariantProperties* p = Find(name);
    engine::CameraShaker* shaker = engine::CameraShaker::Instance();
    if (!p || !shaker) return {};
    // Counted only once both the variant and the shaker are found.
    ++shakes_;
    // Each variant scales the shared per-axis influence: a posInflMag of 0.5 on (1, 1, 0) gives
    // (0.5, 0.5, 0).
    return ShakeHandle(shaker->ShakeOnce(p->mag, p->rough, p->fadeIn, p->fadeOut, p->posInflMag * shakePosInfluence,
                                         p->rotInflMag * shakeRotInfluence));
}

CameraManager::ShakeHandle CameraManager::StartTheShake(ShakeVariantName name) {
    const ShakeVariantProperties* p = Find(name);
    engine::CameraShaker* shaker = engine::CameraShaker::Instance();
    if (!p || !shaker) return {};
    ++shakes_;
    // The variant's fadeOut is not passed on; the caller picks the time when it calls StartFadeOut
    // on the handle.
    return ShakeHandle(
        shaker->StartShake(p->mag, p->rough, p->fadeIn, p->posInflMag * shakePosInfluence, p->rotInflMag * shakeRotInfluence));
}

void CameraManager::SetTarget(engine::Transform* tr, engine::Transform* lookAtTarget) {
    _target.Reset(tr);
    _lookAtTarget.Reset(lookAtTarget);
}

void CameraManager::Follow() {
    const engine::Transform* target = _target.get();
    engine::Transform* cam = _cam.get();
    if (!target || !cam) return;
    const glm::vec3 t = target->position();
    // An offset of (0, 2, -5) is 2 up and 5 back along the target's own axes in child mode, but
    // along the world axes otherwise.
    glm::vec3 desired = _makeCamChildOfTarget
                            ? t + _offset.x * target->right() + _offset.y * target->up() + _offset.z * target->forward()
                            : t + _offset;
    // This is an absolute world x that replaces the computed one, not an addition to it.
    if (_followWithXOffset) desired.x = _xValue;
    const glm::vec3 p = cam->position();
    // The speed is the share of the remaining gap closed per call: 0.25 covers a quarter, and 1 or
    // more, like the default 6, covers it all.
    cam->SetPosition(p + (desired - p) * engine::Mathf::Clamp01(_followSpeed));

    glm::vec3 euler = _camRotation;
    // Only the target's yaw is added, so its pitch and roll do not tilt the camera.
    if (_makeCamChildOfTarget) euler.y += target->eulerAngles().y;
    const glm::quat base = engine::Euler(euler);
    glm::quat goal = base;
    if (engine::Transform* data = _camChildForData.get()) {
        // This transform is turned just to read a look-at rotation from it.
        data->LookAt(t, glm::vec3(0, 1, 0));
        // q and -q are the same rotation, so flipping the sign on a negative dot product blends
        // the short way round. The blend shortens the quaternion, hence the normalize. A
        // _lookAtValue of 0 keeps the base rotation.
        goal = glm::normalize(glm::lerp(base, glm::dot(base, data->rotation()) < 0 ? -data->rotation() : data->rotation(),
                                        engine::Mathf::Clamp01(_lookAtValue)));
    }
    cam->SetRotation(engine::RotateTowards(cam->rotation(), goal, _rotateSpeed));
}

} // namespace stampede
