#include "game/finish/MinigameBoss.h"

#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(MinigameBoss);

} // namespace stampede
