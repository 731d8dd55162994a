// The crowd's neighbour query must find exactly what testing every runner's capsule against the
// pickup sphere finds, minus the hits that neither push (beyond the spacing radius) nor wake
// (already running).
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/CapsuleCollider.h"
#include "game/crowd/AgentProximity.h"
#include "tests/game/crowd/CrowdTestWorld.h"

namespace stampede {
namespace {

using testing::CrowdTestWorld;
using MS = ParkourAgent::moveState;

// Projects p onto the line through a and b and clamps to the ends. For a = (0,0,0), b = (0,2,0), p
// = (1,3,0), t = 6/4 is clamped to 1 and the result is 1 + 1 = 2. A segment of no length uses t =
// 0, which avoids dividing by zero and treats the capsule as a sphere.
float SegmentDistanceSq(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    const glm::vec3 d = p - (a + ab * t);
    return glm::dot(d, d);
}

// The plain way: every other runner's enabled capsule on the mask, against the sphere.
bool Touches(const ParkourAgent& other, const glm::vec3& center, float radius, int mask) {
    const engine::CapsuleCollider* col = other.agentCollider.get();
    // The runner's layer picks one bit of the mask. The casts to unsigned keep the shift well
    // defined when the mask has its top bit set.
    if (!col || !col->isActiveAndEnabled() || !((unsigned(mask) >> unsigned(int(col->gameObject()->layer))) & 1u))
        return false;
    const engine::ColliderDims dims = col->WorldDims();
    const glm::vec3 c = col->WorldCenter();
    // The capsule's core segment runs along its local Y axis, so a runner lying down or tilted
    // gets its ends in the right place.
    const glm::vec3 axis = col->WorldRotation() * glm::vec3(0.0f, dims.halfSegment, 0.0f);
    const float r = radius + dims.radius;
    // A sphere meets a capsule when its centre is within the sum of both radii of the core
    // segment. Both sides stay squared, so no root is needed, and just touching counts as a hit.
    return SegmentDistanceSq(center, c - axis, c + axis) <= r * r;
}

struct Cloud {
    const char* name;
    int runners;
    float width; // x spread
    float length; // z spread
    // Compared with the distance between transform positions, whereas the pickup radius is tested
    // against capsules.
    float spacingRadius;
    bool stacked = false; // every fifth runner stands straight above the one before it
};

// The summed push worked out the plain way: the listed places in their order through the spacing
// formula, to the last bit.
glm::vec3 ReferencePush(const glm::vec3& own, const std::array<glm::vec3, AgentProximity::kMaxResults>& places,
                        int count, float radius, float strength, int* straightAbove = nullptr) {
    glm::vec3 want(0.0f);
    for (int k = 0; k < count; ++k) {
        glm::vec3 d = places[size_t(k)] - own;
        // Measured before the height is dropped: the strength of the push depends on the full
        // distance, its direction on the ground plane alone.
        const float m = glm::length(d);
        d.y = 0.0f;
        const float len = glm::length(d);
        // Counts neighbours with no usable flat direction, so the stacked cloud can prove that it
        // reached this case.
        if (len <= 1e-6f && straightAbove) ++*straightAbove;
        // Without the threshold, a runner straight above would mean dividing by zero and a NaN
        // push.
        const glm::vec3 n = len > 1e-6f ? d / len : glm::vec3(0.0f);
        // Worked example: radius 1.1, neighbour 0.6 away along +x, strength 0.75. The overlap 0.5
        // becomes c = 0.375, and half of it gives a push of -0.1875 in x, away from the neighbour.
        // Beyond the radius the clamp gives 0.
        const float c = std::clamp(radius - m, 0.0f, radius) * strength;
        want += -n * c * 0.5f;
    }
    return want;
}

class AgentProximityTest : public ::testing::TestWithParam<Cloud> {};

TEST_P(AgentProximityTest, SplitQueryMatchesTestingEveryCapsule) {
    const Cloud& cloud = GetParam();
    CrowdTestWorld w;
    w.Box("Road", {0, -0.5f, 0}, {80, 1, 200});
    // A fixed seed keeps the cloud the same from run to run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(-cloud.width * 0.5f, cloud.width * 0.5f);
    std::uniform_real_distribution<float> z(0.0f, cloud.length);
    std::vector<ParkourAgent*> all;
    for (int k = 0; k < cloud.runners; ++k) {
        // Every fourth one waits to be picked up.
        const bool member = k % 4 != 0;
        all.push_back(w.Runner({x(rng), 1.0f, z(rng)}, member, member));
    }
    w.Play();
    // Runners 1, 6, 11 and so on are put 0.9 above runners 0, 5, 10. That is inside the 1.4
    // spacing radius of this cloud while the flat distance is zero.
    if (cloud.stacked)
        for (size_t k = 1; k < all.size(); k += 5)
            all[k]->transform()->SetPosition(all[k - 1]->transform()->position() + glm::vec3(0.0f, 0.9f, 0.0f));
    // Has to come after the last move, since the queries below answer from what the rebuild
    // gathered.
    AgentProximity::Rebuild();

    const float pickup = w.handler->agentPickupRadius;
    int spacingHits = 0, waitingHits = 0, straightAbove = 0;
    for (ParkourAgent* self : all) {
        const glm::vec3 own = self->transform()->position();
        std::array<ParkourAgent*, AgentProximity::kMaxResults> spacing{}, waiting{};
        std::vector<ParkourAgent*> wantSpacing, wantWaiting;
        for (ParkourAgent* o : all) {
            // Touching the pickup sphere is required for both lists, so a large spacing radius
            // cannot bring in a runner whose capsule the sphere misses.
            if (o == self || !Touches(*o, own, pickup, self->agentMask)) continue;
            if (glm::length(o->transform()->position() - own) < cloud.spacingRadius) wantSpacing.push_back(o);
            // Not an else: a waiting runner that is also within the spacing radius belongs in both
            // lists.
            if (o->currentMoveState == MS::inactive) wantWaiting.push_back(o);
        }
        // Strictly less, because a list that is exactly full could have been cut short, and the
        // comparison would then prove nothing.
        ASSERT_LT(std::max(wantSpacing.size(), wantWaiting.size()), size_t(AgentProximity::kMaxResults))
            << "cloud too dense for the buffers";
        const AgentProximity::Split got =
            AgentProximity::Neighbours(own, pickup, cloud.spacingRadius, self->agentMask, self, spacing, waiting);
        // Same members; the query returns them in its grid order.
        std::vector<ParkourAgent*> gotSpacing(spacing.begin(), spacing.begin() + got.spacing);
        std::vector<ParkourAgent*> gotWaiting(waiting.begin(), waiting.begin() + got.waiting);
        // Sorting by address serves just to compare the two sets. The order the query itself gives
        // matters further down and is checked there.
        std::sort(gotSpacing.begin(), gotSpacing.end());
        std::sort(wantSpacing.begin(), wantSpacing.end());
        std::sort(gotWaiting.begin(), gotWaiting.end());
        std::sort(wantWaiting.begin(), wantWaiting.end());
        EXPECT_EQ(gotSpacing, wantSpacing) << "spacing hits around " << self->gameObject()->name;
        EXPECT_EQ(gotWaiting, wantWaiting) << "waiting hits around " << self->gameObject()->name;
        spacingHits += got.spacing;
        waitingHits += got.waiting;

        // The summed push: the list in its own order run through the spacing formula, to the last bit
        // (a crowd's results depend on every one of them).
        std::array<glm::vec3, AgentProximity::kMaxResults> places{};
        // Same query again, now also returning each spacing neighbour's position in list order.
        // Float addition depends on order, so the reference sum has to walk the same sequence to
        // match exactly.
        const AgentProximity::Split listed = AgentProximity::Neighbours(
            own, pickup, cloud.spacingRadius, self->agentMask, self, spacing, waiting, places);
        const float strength = 0.75f;
        const glm::vec3 want =
            ReferencePush(own, places, listed.spacing, cloud.spacingRadius, strength, &straightAbove);
        std::array<ParkourAgent*, AgentProximity::kMaxResults> woken{};
        // Starts from a value that is not zero, so a push that is added to the output and not
        // written over it would show.
        glm::vec3 push(7.0f);
        const AgentProximity::Split summed = AgentProximity::SpacingPush(
            own, pickup, cloud.spacingRadius, self->agentMask, self, strength, woken, push);
        EXPECT_EQ(summed.spacing, listed.spacing) << self->gameObject()->name;
        EXPECT_EQ(summed.waiting, listed.waiting) << self->gameObject()->name;
        // No sorting here: both calls must report the waiting runners in the same order, not
        // merely the same ones.
        EXPECT_TRUE(std::equal(woken.begin(), woken.begin() + summed.waiting, waiting.begin()))
            << "woken in another order around " << self->gameObject()->name;
        // Exact equality on purpose. A tolerance would hide a changed order of operations, and
        // small differences grow as the crowd is stepped.
        EXPECT_EQ(push.x, want.x) << self->gameObject()->name;
        EXPECT_EQ(push.y, want.y) << self->gameObject()->name;
        EXPECT_EQ(push.z, want.z) << self->gameObject()->name;
    }
    // The cloud must actually exercise both lists.
    EXPECT_GT(spacingHits, 0);
    // Guards against a cloud in which every list is empty and all comparisons above pass
    // trivially.
    EXPECT_GT(waitingHits, 0);
    if (cloud.stacked) {
        EXPECT_GT(straightAbove, 0) << "no neighbour straight above or below";
    }
}

// More neighbours than the lists hold: the push sums exactly the first kMaxResults the list gives.
TEST(AgentProximityPackedTest, PushStopsAtTheListsCap) {
    CrowdTestWorld w;
    w.Box("Road", {0, -0.5f, 0}, {40, 1, 40});
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> spread(-1.2f, 1.2f);
    std::vector<ParkourAgent*> all;
    // Ninety members in a square 2.4 wide. From its middle the farthest corner is about 1.70 away,
    // under the spacing radius of 2, so runners near the middle have far more neighbours than
    // those in a sparse cloud.
    for (int k = 0; k < 90; ++k) all.push_back(w.Runner({spread(rng), 1.0f, spread(rng)}, true));
    w.Play();
    AgentProximity::Rebuild();
    const float pickup = w.handler->agentPickupRadius, spacingRadius = 2.0f, strength = 0.5f;
    int capped = 0;
    for (ParkourAgent* self : all) {
        const glm::vec3 own = self->transform()->position();
        std::array<ParkourAgent*, AgentProximity::kMaxResults> spacing{}, waiting{};
        std::array<glm::vec3, AgentProximity::kMaxResults> places{};
        const AgentProximity::Split listed = AgentProximity::Neighbours(own, pickup, spacingRadius, self->agentMask,
                                                                        self, spacing, waiting, places);
        // Sums just the neighbours that fitted in the list. SpacingPush must therefore stop at the
        // same neighbour and not go on to add the rest.
        const glm::vec3 want = ReferencePush(own, places, listed.spacing, spacingRadius, strength);
        glm::vec3 push(7.0f);
        const AgentProximity::Split summed =
            AgentProximity::SpacingPush(own, pickup, spacingRadius, self->agentMask, self, strength, waiting, push);
        EXPECT_EQ(summed.spacing, listed.spacing) << self->gameObject()->name;
        EXPECT_EQ(push.x, want.x) << self->gameObject()->name;
        EXPECT_EQ(push.z, want.z) << self->gameObject()->name;
        // Counts the runners whose list is full. The check at the end fails if the cloud is ever
        // thinned so far that the cap no longer comes into play.
        if (listed.spacing == AgentProximity::kMaxResults) ++capped;
    }
    EXPECT_GT(capped, 0) << "no runner reached the cap";
}

// The clouds vary density and radius: TightRoad has about 0.44 runners per square unit and
// WideSparse about 0.03. The last one turns on stacking, which the final check in the test
// requires to have had an effect.
INSTANTIATE_TEST_SUITE_P(Clouds, AgentProximityTest,
                         ::testing::Values(Cloud{"TightRoad", 120, 9.0f, 30.0f, 1.1f},
                                           Cloud{"WideSparse", 80, 40.0f, 60.0f, 1.7f},
                                           Cloud{"SpacingAbovePickup", 60, 9.0f, 30.0f, 3.0f},
                                           Cloud{"Stacked", 100, 9.0f, 30.0f, 1.4f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace stampede

namespace stampede {
namespace {

struct WaitingChange {
    const char* name;
    float startX; // where the waiting runner stands, from the one asking
    // Makes one change to the waiting runner, or to what carries it, between two queries.
    std::function<void(ParkourAgent&)> apply;
};

class AgentProximityChangeTest : public ::testing::TestWithParam<WaitingChange> {};

// A waiting runner's entry is kept while it stands still: whatever changes where its capsule is must
// show in the next rebuild, as testing the capsule itself shows it.
TEST_P(AgentProximityChangeTest, SeesAWaitingRunnerThatChanged) {
    CrowdTestWorld w;
    w.Box("Road", {0, -0.5f, 0}, {40, 1, 40});
    ParkourAgent* self = w.Runner({0, 1, 0}, true);
    // Parenting keeps the runner's world position, so it still stands at startX, but moving the
    // carrier now moves the runner without touching its own local pose.
    auto* carrier = w.scene.CreateGameObject("Carrier");
    ParkourAgent* waiting = w.Runner({GetParam().startX, 1, 0}, false, false);
    waiting->transform()->SetParent(carrier->transform(), true);
    w.Play();
    const float pickup = w.handler->agentPickupRadius;
    // Rebuilds on each call and demands exactly one waiting hit that is this very runner. A
    // missing entry and a wrong one both count as not found.
    auto found = [&] {
        AgentProximity::Rebuild();
        std::array<ParkourAgent*, AgentProximity::kMaxResults> spacing{}, near{};
        const AgentProximity::Split got = AgentProximity::Neighbours(self->transform()->position(), pickup, 0.5f,
                                                                     self->agentMask, self, spacing, near);
        return got.waiting == 1 && near[0] == waiting;
    };
    // This first query also makes the rebuild record the runner before it changes. Without it
    // there would be no older entry that could wrongly be kept.
    const bool before = found();
    ASSERT_EQ(before, Touches(*waiting, self->transform()->position(), pickup, self->agentMask));
    GetParam().apply(*waiting);
    const bool after = Touches(*waiting, self->transform()->position(), pickup, self->agentMask);
    // The change must flip the answer, in either direction. If a changed pickup radius makes
    // before and after equal, the case has to be given new distances.
    ASSERT_NE(before, after) << "the change does not matter here; this case is moot";
    EXPECT_EQ(found(), after);
}

// Cases starting at 1.5 take the runner away or off the mask, and the others bring its capsule
// closer. Recentred shifts the capsule from x = 2.6 to 0.6, and Lying turns its upright axis
// towards the runner that asks.
INSTANTIATE_TEST_SUITE_P(
    Changes, AgentProximityChangeTest,
    ::testing::Values(
        WaitingChange{"Moved", 1.5f, [](ParkourAgent& a) { a.transform()->SetPosition({6, 1, 0}); }},
        WaitingChange{"CarrierMoved", 1.5f, [](ParkourAgent& a) { a.transform()->parent()->SetPosition({4, 0, 0}); }},
        WaitingChange{"Grown", 2.6f, [](ParkourAgent& a) { a.agentCollider->SetRadius(2.0f); }},
        WaitingChange{"Recentred", 2.6f, [](ParkourAgent& a) { a.agentCollider->SetCenter({-2.0f, 0.9f, 0}); }},
        WaitingChange{"Lying", 2.6f, [](ParkourAgent& a) { a.transform()->SetEulerAngles({0, 0, 90}); }},
        WaitingChange{"Scaled", 2.6f, [](ParkourAgent& a) { a.transform()->SetLocalScale(glm::vec3(4.0f)); }},
        // Off the carrier, the capsule's place comes from the runner's own pose alone: its centre
        // offset is scaled and turned with it.
        WaitingChange{"ScaledAlone", 4.2f,
                      [](ParkourAgent& a) {
                          // Detaching keeps the world pose, so the runner stays at x = 4.2 and no
                          // parent takes part in the result any more.
                          a.transform()->SetParent(nullptr, true);
                          a.agentCollider->SetCenter({-0.5f, 0.9f, 0.0f});
                          // Scale acts on the centre offset as well as on the size: -0.5 becomes
                          // -1.5, which puts the capsule's centre at x = 2.7. Scaling the radius
                          // alone would leave it at 3.7.
                          a.transform()->SetLocalScale(glm::vec3(3.0f));
                      }},
        WaitingChange{"TurnedAlone", 2.6f,
                      [](ParkourAgent& a) {
                          a.transform()->SetParent(nullptr, true);
                          a.agentCollider->SetCenter({0.0f, 0.9f, -1.5f});
                          // A quarter turn about Y carries the offset from z = -1.5 to x = -1.5,
                          // so the capsule's centre moves from x = 2.6 to 1.1 although the
                          // runner's position has not changed.
                          a.transform()->SetEulerAngles({0, 90, 0});
                      }},
        WaitingChange{"OffTheMask", 1.5f, [](ParkourAgent& a) { a.gameObject()->layer = testing::kWallLayer; }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace stampede
