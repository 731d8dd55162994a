#pragma once
// Speed lines in front of the camera while a character runs boosted: an emitter kept at a fixed world
// offset from the camera, its emission switched on and off.
#include <glm/glm.hpp>

#include "game/core/Singleton.h"

namespace stampede {

namespace engine {
class Camera;
class ParticleSystem;
} // namespace engine

class CameraSpeedParticleController : public Singleton<CameraSpeedParticleController> {
public:
    engine::Ref<engine::Camera> camToFollow;
    engine::Ref<engine::ParticleSystem> speedParticle;
    glm::vec3 offsetToPreserve{0.0f}; // emitter position minus camera position
    bool isActive = false;

    template <class V> void Reflect(V& v) {
        v("camToFollow", camToFollow);
        v("speedParticle", speedParticle);
        v("offsetToPreserve", offsetToPreserve);
    }

    void Start() override { Deactivate(); }
    void LateUpdate() override;

    void Activate();
    void Deactivate();
    bool IsActive() const { return isActive; }
    // Authoring aid: keeps the offset the emitter has now.
    void TakeCurrentOffset();

private:
    void Place();
};

} // namespace stampede
