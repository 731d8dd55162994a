#include "game/merge/MergeManager.h"

#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(MergeManager);

} // namespace stampede
