/*
 * Checks the seeded generator for repeatable output, correct range limits and even spread, and
 * checks that the shared Random stream matches a private Rng with the same seed. The statistical
 * tests use fixed seeds, so they give the same result on each run. Drawing advances the generator,
 * which means adding or reordering draws changes the numbers that later checks see.
 */
#include "engine/math/Random.h"

#include "MathTestUtil.h"

#include <climits>
#include <set>
#include <vector>

namespace stampede::engine {
namespace {

TEST(Rng, MatchesThePublishedPcg32Sequence) {
    // Reference output of PCG32 seeded with state 42, stream 54.
    Rng rng(42u, 54u);
    const uint32_t expected[] = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u,
                                 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};
    for (uint32_t e : expected)
        EXPECT_EQ(e, rng.NextUInt());
}

// Mixes integer, float and circle draws, so a difference in any of the three shows up in the
// compared list. The generator is taken by reference and stays advanced afterwards.
std::vector<float> Draws(Rng& rng) {
    std::vector<float> out;
    for (int i = 0; i < 50; ++i) {
        out.push_back(static_cast<float>(rng.Range(0, 1000)));
        out.push_back(rng.Range(-5.0f, 5.0f));
        out.push_back(rng.insideUnitCircle().x);
    }
    return out;
}

TEST(Rng, SameSeedSameSequence) {
    Rng a(1234u);
    Rng b(1234u);
    Rng c(1235u);
    EXPECT_EQ(Draws(a), Draws(b));
    EXPECT_NE(Draws(a), Draws(c));

    // The state is saved in mid-sequence, not just after seeding, and restoring it must replay the
    // same draws.
    const Rng::State saved = a.state();
    const auto first = Draws(a);
    a.SetState(saved);
    EXPECT_EQ(first, Draws(a));
}

TEST(Random, SharedStreamRestartsWithInitState) {
    Random::InitState(99);
    std::vector<int> first;
    for (int i = 0; i < 20; ++i)
        first.push_back(Random::Range(0, 100));
    Random::InitState(99);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(first[static_cast<size_t>(i)], Random::Range(0, 100));
    // Same generator as a private stream with that seed.
    Rng own(99u);
    Random::InitState(99);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(own.value(), Random::value());
}

TEST(Rng, IntRangeIsHalfOpen) {
    Rng rng(7u);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = rng.Range(3, 7);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 7);
        seen.insert(v);
    }
    // 2000 draws over four values make a missed one practically impossible, so the set must match
    // exactly.
    EXPECT_EQ((std::set<int>{3, 4, 5, 6}), seen);
    for (int i = 0; i < 100; ++i) {
        const int v = rng.Range(-3, 0);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 0);
    }
    EXPECT_EQ(5, rng.Range(5, 5));
    // An empty or reversed integer range returns its lower argument, unlike the float version,
    // which accepts its ends in either order.
    EXPECT_EQ(5, rng.Range(5, 2));
    EXPECT_EQ(0, rng.Range(0, 1));
    // This range spans 2^32 - 1 values, more than a signed int can hold, so computing its width as
    // an int would overflow.
    for (int i = 0; i < 100; ++i)
        EXPECT_LT(rng.Range(INT_MIN, INT_MAX), INT_MAX);
}

TEST(Rng, FloatRangeIsClosedEitherWayRound) {
    Rng rng(8u);
    for (int i = 0; i < 2000; ++i) {
        const float v = rng.value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        const float r = rng.Range(0.1f, 0.3f);
        ASSERT_GE(r, 0.1f);
        ASSERT_LE(r, 0.3f);
        const float s = rng.Range(2.0f, -1.0f);
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 2.0f);
    }
    EXPECT_EQ(4.0f, rng.Range(4.0f, 4.0f));
}

TEST(Rng, TwoItemDrawIsFair) {
    // The shuffle's last-but-one step: j in [i, i + 2).
    Rng rng(2024u);
    int zeros = 0;
    const int n = 10000;
    for (int i = 0; i < n; ++i)
        zeros += rng.Range(0, 2) == 0 ? 1 : 0;
    // The bounds are 4700 and 5300. A fair draw has a standard deviation of 50 here, so they lie
    // six deviations out.
    EXPECT_GT(zeros, n * 47 / 100);
    EXPECT_LT(zeros, n * 53 / 100);
}

TEST(Rng, GeometricDraws) {
    Rng rng(5u);
    const int n = 10000;
    int innerHalf = 0;
    Vector2 mean(0.0f);
    for (int i = 0; i < n; ++i) {
        const Vector2 p = rng.insideUnitCircle();
        ASSERT_LE(glm::length(p), 1.0f);
        // Picking the radius evenly would put half the points inside 0.5 and crowd the centre.
        innerHalf += glm::length(p) < 0.5f ? 1 : 0;
        mean += p / static_cast<float>(n);
    }
    // Uniform over the area: a quarter of the points lie within radius 0.5.
    EXPECT_NEAR(0.25, static_cast<double>(innerHalf) / n, 0.02);
    // With no favoured direction the points cancel out, so their mean stays near the centre.
    EXPECT_NEAR(0.0f, glm::length(mean), 0.03f);

    for (int i = 0; i < 1000; ++i) {
        ASSERT_LE(glm::length(rng.insideUnitSphere()), 1.0f);
        ASSERT_NEAR(1.0f, glm::length(rng.onUnitSphere()), 1e-5f);
    }
}

} // namespace
} // namespace stampede::engine
