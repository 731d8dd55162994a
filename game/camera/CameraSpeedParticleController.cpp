/*
 * Keeps an emitter at a stored offset from the camera while active. Activate and Deactivate switch
 * emission, and LateUpdate repositions the emitter after the frame's Update calls, so it uses the
 * camera position they leave.
 */
#include "game/camera/CameraSpeedParticleController.h"

#include "engine/core/GameObject.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Camera.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(CameraSpeedParticleController);

void CameraSpeedParticleController::Place() {
    const engine::Camera* cam = camToFollow.get();
    engine::ParticleSystem* ps = speedParticle.get();
    if (cam && ps) ps->transform()->SetPosition(cam->transform()->position() + offsetToPreserve);
}

void CameraSpeedParticleController::LateUpdate() {
    if (isActive) Place();
}

void CameraSpeedParticleController::Activate() {
    // Place the emitter before emission starts, or the first lines would appear where it was last
    // left.
    Place();
    if (engine::ParticleSystem* ps = speedParticle.get()) {
        ps->emission.enabled = true;
        // Deactivate stops emission but not the system, so it may still be playing here.
        if (!ps->isPlaying()) ps->Play();
    }
    isActive = true;
}

void CameraSpeedParticleController::Deactivate() {
    isActive = false;
    // Lines already out fly on and fade.
    if (engine::ParticleSystem* ps = speedParticle.get()) ps->emission.enabled = false;
}

// The inverse of Place: a camera at (0, 5, -10) and an emitter at (0, 6, 0) store (0, 1, 10). If
// either is missing, the old offset stays.
void CameraSpeedParticleController::TakeCurrentOffset() {
    const engine::Camera* cam = camToFollow.get();
    const engine::ParticleSystem* ps = speedParticle.get();
    if (cam && ps) offsetToPreserve = ps->transform()->position() - cam->transform()->position();
}

} // namespace stampede
