#pragma once
// Authored listener list for trigger contacts: each listener takes the other collider.
#include "engine/physics/Collider.h"
#include "game/core/AuthoredListener.h"

namespace stampede {

class CustomTriggerEvent : public AuthoredEvent<engine::Collider> {};

} // namespace stampede
