#include "engine/math/Random.h"

#include <algorithm>
#include <random>

namespace stampede::engine {

namespace {

constexpr uint64_t kMultiplier = 6364136223846793005ULL;
// Stream used by the 32-bit seed: "STAMPEDE" in ASCII.
constexpr uint64_t kDefaultStream = 0x5354414D50454445ULL;

// 24 random bits give every float step of 0..1 exactly, both ends included.
constexpr float kUnitScale = 1.0f / 16777215.0f;

} // namespace

void Rng::Seed(uint32_t seed) {
    Seed(seed, kDefaultStream);
}

void Rng::Seed(uint64_t seed, uint64_t stream) {
    // The published seeding: the increment must be odd; two steps mix the seed into the state.
    state_.state = 0;
    state_.increment = (stream << 1u) | 1u;
    NextUInt();
    state_.state += seed;
    NextUInt();
}

uint32_t Rng::NextUInt() {
    const uint64_t old = state_.state;
    state_.state = old * kMultiplier + state_.increment;
    // Output permutation: xorshift the high bits down, then rotate by the top five bits.
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int Rng::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    const auto bound = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Reject the low values that would make r % bound favour small results.
    const uint32_t threshold = (0u - bound) % bound;
    uint32_t r = NextUInt();
    while (r < threshold)
        r = NextUInt();
    return static_cast<int>(static_cast<int64_t>(minInclusive) + r % bound);
}

float Rng::value() {
    return static_cast<float>(NextUInt() >> 8u) * kUnitScale;
}

float Rng::Range(float min, float max) {
    const float v = min + (max - min) * value();
    // Rounding of (max - min) could otherwise step just past an end.
    return std::clamp(v, std::min(min, max), std::max(min, max));
}

Vector2 Rng::insideUnitCircle() {
    // Rejection from the square: exactly uniform, about 1.27 tries per point.
    for (;;) {
        const Vector2 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vector3 Rng::insideUnitSphere() {
    for (;;) {
        const Vector3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vector3 Rng::onUnitSphere() {
    // Uniform height and uniform longitude give a uniform point on the sphere.
    const float z = Range(-1.0f, 1.0f);
    const float phi = Range(0.0f, 2.0f * Mathf::PI);
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return Vector3(r * std::cos(phi), r * std::sin(phi), z);
}

Rng& Random::shared() {
    static Rng rng(0u);
    return rng;
}

uint32_t Random::InitStateUnseeded() {
    std::random_device device;
    const uint32_t seed = device();
    InitState(seed);
    return seed;
}

} // namespace stampede::engine
