#pragma once
// A person never steers to the same centimetre twice: the bot's chosen lane is put off by a little, from a
// stream of its own seeded from the game's seed, so runs with different seeds take different lines and
// "won on most seeds" means something.
#include <cstdint>

#include "engine/math/Random.h"

namespace stampede {

class HumanTouch {
public:
    void Seed() { rng_.Seed(uint32_t(engine::Random::Range(0, 1 << 30))); }
    // An offset in -reach..reach.
    float Offset(float reach) { return reach > 0 ? rng_.Range(-reach, reach) : 0.0f; }

private:
    engine::Rng rng_{1};
};

} // namespace stampede
