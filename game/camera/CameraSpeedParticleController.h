#pragma once
// Speed lines in front of the camera while a character runs boosted (stand-in: tracks the switch only).
#include <glm/glm.hpp>

#include "game/core/Singleton.h"

namespace stampede {

class CameraSpeedParticleController : public Singleton<CameraSpeedParticleController> {
public:
    glm::vec3 offsetToPreserve{0.0f};
    bool isActive = false;
    template <class V> void Reflect(V& v) { v("offsetToPreserve", offsetToPreserve); }
    void Start() override { Deactivate(); }
    void Activate() { isActive = true; }
    void Deactivate() { isActive = false; }
    bool IsActive() const { return isActive; }
};

} // namespace stampede
