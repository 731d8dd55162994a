/*
 * Registers PlatformScript with the engine, so road pieces can carry camera holders.
 */
#include "game/levels/PlatformScript.h"

#include "engine/reflect/Reflect.h"
#include "game/camera/CamTargetSender.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(PlatformScript);

} // namespace stampede
