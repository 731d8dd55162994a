#include "game/ui/OpenThemeManager.h"

#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(OpenThemeManager);

} // namespace stampede
