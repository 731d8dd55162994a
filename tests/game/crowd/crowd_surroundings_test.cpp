// The crowd's view of its surroundings may only ever say "nothing there" where the world finds
// nothing, must stop saying it when the world changes under it, and the crowd must move exactly as it
// does when every probe asks the world.
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/crowd/CrowdSurroundings.h"
#include "tests/game/crowd/CrowdTestWorld.h"

namespace stampede {
namespace {

using testing::CrowdTestWorld;
using testing::kGroundLayer;
using testing::kWallLayer;

constexpr int kMask = (1 << kGroundLayer) | (1 << kWallLayer);

void PhysicsStep(CrowdTestWorld& w) {
    const uint64_t n = engine::Time::fixedStepCount;
    while (engine::Time::fixedStepCount == n)
        w.engine.Step();
}

bool WorldFindsIn(const glm::vec3& lo, const glm::vec3& hi) {
    std::array<engine::Collider*, 1> one{};
    return engine::Physics::OverlapBoxNonAlloc((lo + hi) * 0.5f, (hi - lo) * 0.5f, one, glm::quat(1, 0, 0, 0), kMask,
                                               engine::QueryTriggerInteraction::Ignore) > 0;
}

const glm::vec3 kRegionLo(-20, -3, -20), kRegionHi(20, 6, 20);

// Asked twice with a step between: the second look trusts what did not move.
void Settle(CrowdTestWorld& w, CrowdSurroundings& s) {
    PhysicsStep(w);
    s.BeginRegion(kRegionLo, kRegionHi, kMask);
    PhysicsStep(w);
    s.BeginRegion(kRegionLo, kRegionHi, kMask);
}

TEST(CrowdSurroundingsTest, SaysNothingThereOnlyWhereTheWorldFindsNothing) {
    CrowdTestWorld w;
    w.Box("Road", {0, -0.5f, 0}, {10, 1, 30});
    w.Box("Ramp", {0, 0.5f, 12}, {6, 1, 8}, kGroundLayer, {20, 15, 0});
    w.Box("Thin", {8, 1.0f, 0}, {2, 0.01f, 2});
    w.Box("Wall", {0, 1.25f, -6}, {10, 2.5f, 1}, kWallLayer, {0, 35, 0});
    auto* parent = w.scene.CreateGameObject("Scaled");
    parent->transform()->SetLocalScale({2.0f, 0.5f, 1.5f});
    parent->transform()->SetEulerAngles({0, 30, 0});
    engine::GameObject* child = w.Box("Child", {-12, 0, -8}, {2, 2, 2}, kGroundLayer, {0, 10, 5});
    child->transform()->SetParent(parent->transform(), true);
    w.TriggerVolume("Kill", {4, 1, 4}, {2, 2, 2})->layer = kGroundLayer; // a trigger the probes ignore
    w.Box("Other layer", {-4, 1, 4}, {2, 2, 2}, testing::kAgentLayer);
    CrowdSurroundings s;
    Settle(w, s);
    ASSERT_TRUE(s.trusted());

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int emptySure = 0, missSure = 0, boxes = 0, rays = 0;
    for (int k = 0; k < 4000; ++k) {
        const glm::vec3 c(u(rng) * 16.0f, 1.0f + u(rng) * 3.0f, u(rng) * 16.0f);
        const glm::vec3 half = glm::abs(glm::vec3(u(rng), u(rng), u(rng))) * 1.5f;
        ++boxes;
        if (s.SurelyEmpty(c - half, c + half, kMask, false)) {
            ++emptySure;
            EXPECT_FALSE(WorldFindsIn(c - half, c + half)) << "box at " << c.x << "," << c.y << "," << c.z;
        }
        const glm::vec3 dir(u(rng), u(rng), u(rng));
        const float len = (u(rng) + 1.0f) * 1.5f;
        ++rays;
        if (s.SurelyMisses(c, dir, len, kMask, false)) {
            ++missSure;
            EXPECT_FALSE(engine::Physics::Raycast(c, dir, len, kMask)) << "ray from " << c.x << "," << c.y << "," << c.z;
        }
    }
    // Most of this region is open: the shortcut has to answer a fair share of it, or it saves nothing.
    EXPECT_GT(emptySure, boxes / 5);
    EXPECT_GT(missSure, rays / 5);
    // Beyond the region asked about, on another mask or counting triggers: the world answers.
    EXPECT_FALSE(s.SurelyEmpty({30, 1, 0}, {31, 2, 1}, kMask, false));
    EXPECT_FALSE(s.SurelyEmpty({-15, 3, 15}, {-14, 4, 16}, 1 << kGroundLayer, false));
    EXPECT_FALSE(s.SurelyEmpty({-15, 3, 15}, {-14, 4, 16}, kMask, true));
    EXPECT_TRUE(s.SurelyEmpty({-15, 3, 15}, {-14, 4, 16}, kMask, false));
    s.End();
    EXPECT_FALSE(s.SurelyEmpty({-15, 3, 15}, {-14, 4, 16}, kMask, false));
}

// A box beside the probe's place; in it a disabled box, a trigger and a box on another layer.
struct Pieces {
    CrowdTestWorld& w;
    engine::GameObject* near;
    engine::GameObject* spare;
    engine::GameObject* trigger;
    engine::GameObject* other;
};

struct Change {
    const char* name;
    std::function<void(Pieces&)> apply;
    bool announced; // what the crowd announces (Disturb) when it does this in mid-update
};

class CrowdSurroundingsChangeTest : public ::testing::TestWithParam<Change> {};

// A box beside the probe's place is brought into it: in mid-update and at the next update the
// surroundings must not call the place empty once the world finds something there.
TEST_P(CrowdSurroundingsChangeTest, NoLongerEmptyOnceTheWorldFindsSomething) {
    CrowdTestWorld w;
    w.Box("Road", {0, -0.5f, 0}, {10, 1, 30});
    Pieces pieces{w, w.Box("Near", {6, 1, 0}, {1, 1, 1}), w.Box("Spare", {0, 1, 0}, {1, 1, 1}),
                  w.TriggerVolume("Kill", {0, 1, 0}, {1, 1, 1}),
                  w.Box("Agent layer", {0, 1, 0}, {1, 1, 1}, testing::kAgentLayer)};
    pieces.spare->GetComponent<engine::BoxCollider>()->SetEnabled(false);
    pieces.trigger->layer = kGroundLayer; // the probes see no triggers
    CrowdSurroundings s;
    Settle(w, s);
    const glm::vec3 lo(-0.5f, 0.5f, -0.5f), hi(0.5f, 1.5f, 0.5f);
    ASSERT_FALSE(WorldFindsIn(lo, hi));
    ASSERT_TRUE(s.SurelyEmpty(lo, hi, kMask, false));

    GetParam().apply(pieces);
    if (GetParam().announced) CrowdSurroundings::Disturb();
    if (WorldFindsIn(lo, hi)) {
        EXPECT_FALSE(s.SurelyEmpty(lo, hi, kMask, false)) << "in mid-update";
    }
    s.End();

    PhysicsStep(w);
    ASSERT_TRUE(WorldFindsIn(lo, hi)) << "the change leaves the place empty; this case is moot";
    s.BeginRegion(kRegionLo, kRegionHi, kMask);
    EXPECT_FALSE(s.SurelyEmpty(lo, hi, kMask, false)) << "at the next update";
    PhysicsStep(w);
    s.BeginRegion(kRegionLo, kRegionHi, kMask);
    EXPECT_FALSE(s.SurelyEmpty(lo, hi, kMask, false)) << "an update later";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CrowdSurroundingsChangeTest,
    ::testing::Values(
        Change{"Moved", [](Pieces& p) { p.near->transform()->SetPosition({0, 1, 0}); },
               false},
        Change{"MovedAndSynced",
               [](Pieces& p) {
                   p.near->transform()->SetPosition({0, 1, 0});
                   engine::Physics::SyncTransforms();
               },
               true},
        Change{"Resized",
               [](Pieces& p) {
                   p.near->GetComponent<engine::BoxCollider>()->SetSize({14, 1, 1});
               },
               true},
        Change{"Recentred",
               [](Pieces& p) {
                   p.near->GetComponent<engine::BoxCollider>()->SetCenter({-6, 0, 0});
               },
               true},
        Change{"Enabled",
               [](Pieces& p) {
                   p.spare->GetComponent<engine::BoxCollider>()->SetEnabled(true);
               },
               false},
        Change{"Added",
               [](Pieces& p) { p.w.Box("New", {0, 1, 0}, {1, 1, 1}); }, false},
        Change{"OntoTheMask",
               [](Pieces& p) {
                   p.other->layer = kWallLayer;
               },
               false},
        Change{"BecameSolid",
               [](Pieces& p) {
                   p.trigger->GetComponent<engine::BoxCollider>()->SetIsTrigger(false);
               },
               true},
        Change{"Lift", [](Pieces& p) {
                   p.near->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
                   p.near->transform()->SetPosition({0, 1, 0});
               },
               false}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// A box moved since the world's last step is still found where it was: its new place says nothing
// about the old one, at the first look or at a second one in the same update.
TEST(CrowdSurroundingsTest, TrustsNoBoxTheWorldSeesElsewhere) {
    CrowdTestWorld w;
    w.Box("Road", {0, -0.5f, 0}, {10, 1, 30});
    engine::GameObject* box = w.Box("Crate", {0, 1, 0}, {1, 1, 1});
    CrowdSurroundings s;
    Settle(w, s);
    const glm::vec3 lo(-0.4f, 0.6f, -0.4f), hi(0.4f, 1.4f, 0.4f);
    box->transform()->SetPosition({6, 1, 0});
    ASSERT_TRUE(WorldFindsIn(lo, hi)) << "the world saw the move at once; this case is moot";
    s.BeginRegion(kRegionLo, kRegionHi, kMask);
    EXPECT_FALSE(s.SurelyEmpty(lo, hi, kMask, false)) << "first look";
    CrowdSurroundings::Disturb();
    EXPECT_FALSE(s.SurelyEmpty(lo, hi, kMask, false)) << "second look";
    // Once the world has taken the new place, the old one is open road again.
    PhysicsStep(w);
    s.BeginRegion(kRegionLo, kRegionHi, kMask);
    EXPECT_TRUE(s.SurelyEmpty(lo, hi, kMask, false));
}

// Bodies move between the world's steps and the transforms the crowd reads: nothing is answered while
// one is in the region.
TEST(CrowdSurroundingsTest, TrustsNothingWhileABodyIsNear) {
    CrowdTestWorld w;
    w.Box("Road", {0, -0.5f, 0}, {10, 1, 30});
    w.Box("Crate", {5, 3, 5}, {1, 1, 1})->AddComponent<engine::Rigidbody>();
    CrowdSurroundings s;
    Settle(w, s);
    EXPECT_FALSE(s.trusted());
    EXPECT_FALSE(s.SurelyEmpty({-5, 2, -5}, {-4, 3, -4}, kMask, false));
}

// Bits of every runner's position and velocity, step by step.
std::vector<uint32_t> RunCourse(bool shortcut) {
    CrowdSurroundings::enabled = shortcut;
    CrowdTestWorld w;
    engine::Physics::ResetLayerCollisionMatrix();
    engine::Physics::IgnoreLayerCollision(testing::kAgentLayer, testing::kAgentLayer);
    const float width = 16.0f;
    w.Box("Road", {0, -0.5f, 40.0f}, {width, 1.0f, 100.0f});
    w.Box("Wall", {0, 1.25f, 20.0f}, {width, 2.5f, 6.0f}, kWallLayer);
    w.Box("Step", {3, 0.5f, 34.0f}, {6, 1.0f, 2.0f}, kWallLayer, {0, 20, 0});
    w.Box("SideR", {width * 0.5f + 1.0f, 3.0f, 40.0f}, {2, 8, 100}, kWallLayer);
    w.Box("SideL", {-width * 0.5f - 1.0f, 3.0f, 40.0f}, {2, 8, 100}, kWallLayer);
    for (int k = 0; k < 40; ++k)
        w.Runner({float(k % 8) * 1.4f - 5.0f, 1.0f, 10.0f - float(k / 8) * 1.4f}, true);
    w.Play();
    std::vector<uint32_t> bits;
    for (int frame = 0; frame < 400; ++frame) {
        if (frame == 60) w.Swerve(0.2f);
        if (frame == 200) w.Swerve(-0.3f);
        w.engine.StepFrames(1);
        for (ParkourAgent* a : w.handler->agents) {
            const glm::vec3 p = a->transform()->position(), v = a->rb->velocity();
            for (float f : {p.x, p.y, p.z, v.x, v.y, v.z}) {
                uint32_t b;
                std::memcpy(&b, &f, sizeof b);
                bits.push_back(b);
            }
        }
    }
    CrowdSurroundings::enabled = true;
    return bits;
}

TEST(CrowdSurroundingsTest, TheCrowdMovesAsWhenEveryProbeAsksTheWorld) {
    const std::vector<uint32_t> asked = RunCourse(false);
    const std::vector<uint32_t> shortcut = RunCourse(true);
    ASSERT_EQ(asked.size(), shortcut.size());
    EXPECT_TRUE(asked == shortcut);
}

} // namespace
} // namespace stampede
