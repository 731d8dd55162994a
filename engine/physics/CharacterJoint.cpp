/*
 * Registers the CharacterJoint component type; its whole definition sits in the header.
 */
#include "engine/physics/CharacterJoint.h"

#include "engine/reflect/Reflect.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(CharacterJoint);

} // namespace stampede::engine
