#pragma once
// Seedable random numbers that repeat exactly on every machine for a given seed: PCG32 (O'Neill's
// permuted congruential generator, 64-bit state, 32-bit output) with our own range and geometry
// draws on top. Random is the game's one shared stream; Rng is a stream of one's own.
#include "engine/math/MathTypes.h"

#include <cstdint>

namespace stampede::engine {

class Rng {
public:
    struct State {
        uint64_t state = 0;
        uint64_t increment = 1;
        bool operator==(const State&) const = default;
    };

    explicit Rng(uint32_t seed = 0) { Seed(seed); }
    // Full PCG32 seeding: the same seed on different streams gives unrelated sequences.
    Rng(uint64_t seed, uint64_t stream) { Seed(seed, stream); }

    void Seed(uint32_t seed);
    void Seed(uint64_t seed, uint64_t stream);

    uint32_t NextUInt();

    // Uniform in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    // Uniform in the closed range between min and max (either order).
    float Range(float min, float max);
    // Uniform in the closed range 0..1.
    float value();

    // Uniform point in the unit disc / inside the unit ball / on the unit sphere.
    Vector2 insideUnitCircle();
    Vector3 insideUnitSphere();
    Vector3 onUnitSphere();

    State state() const { return state_; }
    void SetState(const State& s) { state_ = s; }

private:
    State state_;
};

// The shared stream (main thread only). It starts as InitState(0); the game seeds it from --seed.
class Random {
public:
    static void InitState(uint32_t seed) { shared().Seed(seed); }
    // Seeds from the system's entropy source, for runs that ask not to be repeatable; returns the
    // seed so it can be logged and the run replayed.
    static uint32_t InitStateUnseeded();

    static int Range(int minInclusive, int maxExclusive) {
        return shared().Range(minInclusive, maxExclusive);
    }
    static float Range(float min, float max) { return shared().Range(min, max); }
    static float value() { return shared().value(); }
    static Vector2 insideUnitCircle() { return shared().insideUnitCircle(); }
    static Vector3 insideUnitSphere() { return shared().insideUnitSphere(); }
    static Vector3 onUnitSphere() { return shared().onUnitSphere(); }

    static Rng::State state() { return shared().state(); }
    static void SetState(const Rng::State& s) { shared().SetState(s); }

    static Rng& shared();
};

} // namespace stampede::engine
