#include "game/camera/CameraSpeedParticleController.h"

#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(CameraSpeedParticleController);

} // namespace stampede
