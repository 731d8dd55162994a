#include "game/core/CustomDelegate.h"
