#pragma once
// A pooled player of one sound object. Stand-in: it carries the variation modes the sound manager's
// signatures use; playing arrives with the sound players.
#include <cstdint>

#include "game/pooling/Poolable.h"

namespace stampede {

class SoundPlayer : public Poolable {
public:
    enum class variationMode : int32_t { none = 0, ordered = 1, random = 2, randomNoRepeat = 3 };

    variationMode defaultVariationMode = variationMode::none;

    template <class V> void Reflect(V& v) { v("defaultVariationMode", defaultVariationMode); }
};

} // namespace stampede
