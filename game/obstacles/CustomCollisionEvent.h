#pragma once
// Authored listener list for solid contacts: each listener takes the collision record.
#include "engine/physics/Collision.h"
#include "game/core/AuthoredListener.h"

namespace stampede {

class CustomCollisionEvent : public AuthoredEvent<engine::Collision> {};

} // namespace stampede
