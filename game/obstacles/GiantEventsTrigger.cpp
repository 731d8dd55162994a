/*
 * Registers the contact forwarder; the forwarding itself is inline in the header.
 */
#include "game/obstacles/GiantEventsTrigger.h"

#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(GiantEventsTrigger);

} // namespace stampede
