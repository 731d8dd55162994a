#pragma once
// Bounds lives with the other math types now; this include keeps older code building.
#include "engine/math/Bounds.h"
