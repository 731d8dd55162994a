#include "game/audio/SoundPlayer.h"

#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(SoundPlayer);

} // namespace stampede
