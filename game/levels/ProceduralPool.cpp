/*
 * Registers the pool of fixed road pieces and looks up its shared instance.
 */
#include "game/levels/ProceduralPool.h"

#include "engine/reflect/Reflect.h"
#include "game/core/Singleton.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(ProceduralPool);

ProceduralPool* ProceduralPool::Instance() {
    return LookupInstance(_instance);
}

} // namespace stampede
