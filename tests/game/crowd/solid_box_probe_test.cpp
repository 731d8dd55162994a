// The ground probe's shortcut may only ever say "hit" where the world's own ray hits, and must stop
// saying it once the kept box is moved, resized, switched off or taken off the mask.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "game/crowd/SolidBoxProbe.h"
#include "tests/game/crowd/CrowdTestWorld.h"

namespace stampede {
namespace {

using testing::CrowdTestWorld;
using testing::kGroundLayer;

constexpr int kMask = 1 << kGroundLayer;

// Frames until the world has stepped once (it takes moved boxes at its step).
void PhysicsStep(CrowdTestWorld& w) {
    const uint64_t n = engine::Time::fixedStepCount;
    while (engine::Time::fixedStepCount == n)
        w.engine.Step();
}

TEST(SolidBoxProbeTest, SaysHitOnlyWhereTheWorldHits) {
    CrowdTestWorld w;
    // Boxes turned, scaled through a parent, thin, and one touching another, so rays end near edges,
    // start inside boxes and graze faces.
    std::vector<engine::GameObject*> boxes{
        w.Box("Road", {0, -0.5f, 0}, {10, 1, 30}),
        w.Box("Ramp", {0, 0.5f, 20}, {6, 1, 8}, kGroundLayer, {20, 15, 0}),
        w.Box("Thin", {8, 1.0f, 0}, {2, 0.01f, 2}),
        w.Box("Step", {0, 0.25f, 3}, {10, 0.5f, 2}),
    };
    auto* parent = w.scene.CreateGameObject("Scaled");
    parent->transform()->SetLocalScale({2.0f, 0.5f, 1.5f});
    parent->transform()->SetEulerAngles({0, 30, 0});
    engine::GameObject* child = w.Box("Child", {-12, 0, -8}, {2, 2, 2}, kGroundLayer, {0, 10, 5});
    child->transform()->SetParent(parent->transform(), true);
    boxes.push_back(child);
    PhysicsStep(w);

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int sure = 0, asked = 0;
    for (engine::GameObject* target : boxes) {
        const glm::vec3 c = target->GetComponent<engine::BoxCollider>()->WorldCenter();
        for (int k = 0; k < 400; ++k) {
            // A probe that hits, then rays near it (the next steps of a moving runner).
            const glm::vec3 o = c + glm::vec3(u(rng) * 6.0f, 1.5f + u(rng) * 1.5f, u(rng) * 6.0f);
            const glm::vec3 dir = glm::normalize(glm::vec3(u(rng) * 0.3f, -1.0f, u(rng) * 0.3f));
            engine::RaycastHit hit;
            if (!engine::Physics::Raycast(o, dir, hit, 3.0f, kMask)) continue;
            SolidBoxProbe probe;
            probe.Remember(hit);
            for (int j = 0; j < 20; ++j) {
                const glm::vec3 o2 = o + glm::vec3(u(rng), u(rng), u(rng)) * 0.8f;
                const glm::vec3 d2 = dir + glm::vec3(u(rng), u(rng), u(rng)) * 0.3f;
                const float len = 0.2f + (u(rng) + 1.0f) * 1.5f;
                ++asked;
                if (!probe.SurelyHits(o2, d2, len, kMask)) continue;
                ++sure;
                EXPECT_TRUE(engine::Physics::Raycast(o2, d2, len, kMask))
                    << target->name << " origin " << o2.x << "," << o2.y << "," << o2.z << " length " << len;
            }
        }
    }
    // The shortcut has to answer a fair share, or it saves nothing (and this test proves nothing).
    EXPECT_GT(sure, asked / 10);
}

struct Change {
    const char* name;
    std::function<void(engine::GameObject*)> apply;
};

class SolidBoxProbeChangeTest : public ::testing::TestWithParam<Change> {};

TEST_P(SolidBoxProbeChangeTest, ForgetsABoxThatChanged) {
    CrowdTestWorld w;
    // Under a carrier, so moving what it stands on counts too.
    engine::GameObject* road = w.Box("Road", {0, -0.5f, 0}, {4, 1, 4});
    road->transform()->SetParent(w.scene.CreateGameObject("Carrier")->transform(), true);
    PhysicsStep(w);
    const glm::vec3 o(1.5f, 0.5f, 1.5f), down(0, -1, 0);
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast(o, down, hit, 1.2f, kMask));
    SolidBoxProbe probe;
    probe.Remember(hit);
    ASSERT_TRUE(probe.SurelyHits(o, down, 1.2f, kMask));

    GetParam().apply(road);
    PhysicsStep(w);
    // Every change leaves the ray with nothing to hit: the probe must agree.
    EXPECT_FALSE(engine::Physics::Raycast(o, down, 1.2f, kMask));
    EXPECT_FALSE(probe.SurelyHits(o, down, 1.2f, kMask));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SolidBoxProbeChangeTest,
    ::testing::Values(
        Change{"Moved",
               [](engine::GameObject* g) {
                   g->transform()->SetPosition({0, -3, 0});
               }},
        Change{"MovedParent",
               [](engine::GameObject* g) {
                   g->transform()->parent()->SetPosition({10, 0, 0});
               }},
        Change{"Turned",
               [](engine::GameObject* g) {
                   g->transform()->SetEulerAngles({0, 0, 90});
               }},
        Change{"Shrunk",
               [](engine::GameObject* g) {
                   g->transform()->SetLocalScale({0.5f, 1, 0.5f});
               }},
        Change{"Resized",
               [](engine::GameObject* g) {
                   g->GetComponent<engine::BoxCollider>()->SetSize({2, 1, 2});
               }},
        Change{"Recentred",
               [](engine::GameObject* g) {
                   g->GetComponent<engine::BoxCollider>()->SetCenter({0, -3, 0});
               }},
        Change{"Disabled",
               [](engine::GameObject* g) { g->GetComponent<engine::BoxCollider>()->SetEnabled(false); }},
        Change{"Deactivated", [](engine::GameObject* g) { g->SetActive(false); }},
        Change{"OffTheMask", [](engine::GameObject* g) { g->layer = testing::kWallLayer; }},
        Change{"Trigger",
               [](engine::GameObject* g) { g->GetComponent<engine::BoxCollider>()->SetIsTrigger(true); }}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// A box moved since the world's last step is still hit where it was: keeping it from that hit would
// answer for where it is now, which the world does not know yet.
TEST(SolidBoxProbeTest, KeepsNoBoxTheWorldSeesElsewhere) {
    CrowdTestWorld w;
    engine::GameObject* road = w.Box("Road", {0, -0.5f, 0}, {4, 1, 4});
    PhysicsStep(w);
    road->transform()->SetPosition({3, -0.5f, 0});
    const glm::vec3 down(0, -1, 0), before(0, 0.5f, 0), after(4.5f, 0.5f, 0);
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast(before, down, hit, 1.2f, kMask))
        << "the world saw the move at once; this case is moot";
    ASSERT_FALSE(engine::Physics::Raycast(after, down, 1.2f, kMask));
    SolidBoxProbe probe;
    probe.Remember(hit);
    EXPECT_FALSE(probe.SurelyHits(after, down, 1.2f, kMask));
}

TEST(SolidBoxProbeTest, KeepsNothingButSolidStaticBoxes) {
    CrowdTestWorld w;
    w.TriggerVolume("Kill", {0, -0.5f, 0}, {4, 1, 4});
    engine::GameObject* moving = w.Box("Lift", {10, -0.5f, 0}, {4, 1, 4});
    moving->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    PhysicsStep(w);
    const int all = kMask | (1 << testing::kTriggerLayer);
    for (const glm::vec3 o : {glm::vec3(0, 0.5f, 0), glm::vec3(10, 0.5f, 0)}) {
        engine::RaycastHit hit;
        ASSERT_TRUE(engine::Physics::Raycast(o, {0, -1, 0}, hit, 1.2f, all,
                                             engine::QueryTriggerInteraction::Collide));
        SolidBoxProbe probe;
        probe.Remember(hit);
        EXPECT_FALSE(probe.SurelyHits(o, {0, -1, 0}, 1.2f, all)) << hit.collider->gameObject()->name;
    }
}

// Inside the box the world sees no hit, and a ray that ends short of the box or runs along its face
// is no sure hit either.
TEST(SolidBoxProbeTest, DoubtfulRaysGoToTheWorld) {
    CrowdTestWorld w;
    w.Box("Road", {0, -0.5f, 0}, {4, 1, 4});
    PhysicsStep(w);
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast({0, 0.5f, 0}, {0, -1, 0}, hit, 1.2f, kMask));
    SolidBoxProbe probe;
    probe.Remember(hit);
    EXPECT_FALSE(probe.SurelyHits({0, -0.5f, 0}, {0, -1, 0}, 1.2f, kMask));      // starts inside
    EXPECT_FALSE(probe.SurelyHits({0, 0.5f, 0}, {0, -1, 0}, 0.5f, kMask));       // ends on the face
    EXPECT_FALSE(probe.SurelyHits({0, 0.0f, 0}, {1, 0, 0}, 5.0f, kMask));        // along the top face
    EXPECT_FALSE(probe.SurelyHits({1.9999f, 0.5f, 0}, {0, -1, 0}, 1.2f, kMask)); // down the edge
    EXPECT_TRUE(probe.SurelyHits({1.9f, 0.5f, 0}, {0, -1, 0}, 1.2f, kMask));
}

} // namespace
} // namespace stampede
