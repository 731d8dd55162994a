// The crowd's split neighbour query must find exactly what the full overlap finds, minus the hits
// that neither push (beyond the spacing radius) nor wake (already running), in the same order.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/crowd/AgentProximity.h"
#include "tests/game/crowd/CrowdTestWorld.h"

namespace stampede {
namespace {

using testing::CrowdTestWorld;
using MS = ParkourAgent::moveState;

struct Cloud {
    const char* name;
    int runners;
    float width; // x spread
    float length; // z spread
    float spacingRadius;
};

class AgentProximityTest : public ::testing::TestWithParam<Cloud> {};

TEST_P(AgentProximityTest, SplitQueryMatchesTheFullOverlap) {
    const Cloud& cloud = GetParam();
    CrowdTestWorld w;
    w.Box("Road", {0, -0.5f, 0}, {80, 1, 200});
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
    AgentProximity::Rebuild();

    const float pickup = w.handler->agentPickupRadius;
    int spacingHits = 0, waitingHits = 0;
    for (ParkourAgent* self : all) {
        const glm::vec3 own = self->transform()->position();
        std::array<ParkourAgent*, AgentProximity::kMaxResults> full{}, spacing{}, waiting{};
        const int n = AgentProximity::Overlap(own, pickup, self->agentMask, self, full);
        ASSERT_LT(n, AgentProximity::kMaxResults) << "cloud too dense to compare against the capped overlap";
        std::vector<ParkourAgent*> wantSpacing, wantWaiting;
        for (int k = 0; k < n; ++k) {
            ParkourAgent* o = full[size_t(k)];
            if (glm::length(o->transform()->position() - own) < cloud.spacingRadius) wantSpacing.push_back(o);
            if (o->currentMoveState == MS::inactive) wantWaiting.push_back(o);
        }
        const AgentProximity::Split got =
            AgentProximity::Neighbours(own, pickup, cloud.spacingRadius, self->agentMask, self, spacing, waiting);
        // Same members; the spacing hits may come in another order (binned by position, not centre).
        std::vector<ParkourAgent*> gotSpacing(spacing.begin(), spacing.begin() + got.spacing);
        std::vector<ParkourAgent*> gotWaiting(waiting.begin(), waiting.begin() + got.waiting);
        std::sort(gotSpacing.begin(), gotSpacing.end());
        std::sort(wantSpacing.begin(), wantSpacing.end());
        std::sort(gotWaiting.begin(), gotWaiting.end());
        std::sort(wantWaiting.begin(), wantWaiting.end());
        EXPECT_EQ(gotSpacing, wantSpacing) << "spacing hits around " << self->gameObject()->name;
        EXPECT_EQ(gotWaiting, wantWaiting) << "waiting hits around " << self->gameObject()->name;
        spacingHits += got.spacing;
        waitingHits += got.waiting;
    }
    // The cloud must actually exercise both lists.
    EXPECT_GT(spacingHits, 0);
    EXPECT_GT(waitingHits, 0);
}

INSTANTIATE_TEST_SUITE_P(Clouds, AgentProximityTest,
                         ::testing::Values(Cloud{"TightRoad", 120, 9.0f, 30.0f, 1.1f},
                                           Cloud{"WideSparse", 80, 40.0f, 60.0f, 1.7f},
                                           Cloud{"SpacingAbovePickup", 60, 9.0f, 30.0f, 3.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace stampede
