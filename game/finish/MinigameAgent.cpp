#include "game/finish/MinigameAgent.h"

#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(MinigameAgent);

} // namespace stampede
