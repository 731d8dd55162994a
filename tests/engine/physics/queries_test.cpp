// Ray casts and overlaps: layer masks, triggers, normals, ordering, bounded buffers.
#include <cmath>
#include <random>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "PhysicsFixture.h"
#include "engine/core/Log.h"
#include "engine/physics/ShapeMath.h"

namespace stampede::engine::test {
namespace {

// The pieces are placed by layer number but the masks are looked up by name, so 3 and 7 must be
// the layers named "Agent" and "Ground", or the masks would select nothing placed here.
constexpr int kAgent = 3, kGround = 7;

// Stacks four colliders over the origin so that one vertical ray meets them all. From the top
// down: Hidden spans y 7.75 to 8.25, the trigger Zone 4 to 6, the agent 0.5 to 2.5, and the
// ground's top is at 0.5. The tests below take their expected heights and distances from these
// numbers.
class Queries : public PhysicsTest {
protected:
    Queries() {
        ground = Ground(kGround);
        agent = Capsule("Agent", {0, 1.5f, 0}, 0.5f, 2.0f, true, kAgent);
        // Kinematic, so gravity and contacts leave the agent where it was put while tests run
        // their steps.
        agent->GetComponent<Rigidbody>()->SetIsKinematic(true);
        zone = Box("Zone", {0, 5, 0}, {4, 2, 4});
        zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
        hidden = Box("Hidden", {0, 8, 0}, {4, 0.5f, 4}, 2); // "Ignore Raycast"
        Steps(1);
    }
    GameObject *ground, *agent, *zone, *hidden;
};

// Sends the same ray down from y 20 with different masks and trigger settings, so only the
// filtering decides which piece is hit first.
TEST_F(Queries, RayLayerMasksAndTriggers) {
    const int groundMask = LayerMask::GetMask("Ground");
    const int agentMask = LayerMask::GetMask("Agent");
    struct Case {
        const char* what;
        int mask;
        QueryTriggerInteraction q;
        const char* expected; // nullptr: no hit
        // Height of the expected piece's top face. It also fixes the distance: the ground at 0.5
        // must be hit at 20 - 0.5 = 19.5.
        float pointY;
    } cases[] = {
        {"ground only passes the agent", groundMask, QueryTriggerInteraction::UseGlobal, "Ground", 0.5f},
        {"agent only", agentMask, QueryTriggerInteraction::UseGlobal, "Agent", 2.5f},
        {"both: the nearer", groundMask | agentMask, QueryTriggerInteraction::UseGlobal, "Agent", 2.5f},
        {"default layers skip Ignore Raycast and triggers", Physics::DefaultRaycastLayers,
         QueryTriggerInteraction::UseGlobal, "Agent", 2.5f},
        {"triggers on request", Physics::DefaultRaycastLayers, QueryTriggerInteraction::Collide, "Zone",
         6.0f},
        {"every layer", Physics::AllLayers, QueryTriggerInteraction::Ignore, "Hidden", 8.25f},
        {"nothing on the mask", LayerMask::GetMask("Ragdoll"), QueryTriggerInteraction::Collide, nullptr, 0},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        const bool got = Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit, 100, c.mask, c.q);
        EXPECT_EQ(got, c.expected != nullptr) << c.what;
        // The overload without a RaycastHit must give the same answer as the one that fills it.
        EXPECT_EQ(Physics::Raycast({0, 20, 0}, {0, -1, 0}, 100, c.mask, c.q), got) << c.what;
        // Without a hit there is no collider to read, and without an expected name there is
        // nothing to compare it with.
        if (!got || !c.expected) continue;
        EXPECT_EQ(hit.collider->gameObject()->name, c.expected) << c.what;
        EXPECT_NEAR(hit.point.y, c.pointY, 1e-4f) << c.what;
        EXPECT_NEAR(hit.distance, 20.0f - c.pointY, 1e-4f) << c.what;
        ExpectNear(hit.normal, {0, 1, 0}, 1e-5f, c.what);
    }
    RaycastHit hit;
    // The ground's top is 19.5 m down, and a 10 m ray ends at y 10.
    EXPECT_FALSE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit, 10.0f, groundMask)) << "too short";
    EXPECT_FALSE(Physics::Raycast({0, 20, 0}, {0, 1, 0}, hit)) << "pointing away";
    // The direction is 7 long, yet the distance checked next is still 19.5, in metres and not in
    // multiples of the direction.
    EXPECT_TRUE(Physics::Raycast({0, 20, 0}, {0, -7, 0}, hit, 100, groundMask))
        << "direction need not be unit";
    EXPECT_NEAR(hit.distance, 19.5f, 1e-4f);
    // The ground has no Rigidbody, so its hit reports null; the agent's hit below reports its own.
    EXPECT_EQ(hit.rigidbody(), nullptr);
    ASSERT_TRUE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit, 100, agentMask));
    EXPECT_EQ(hit.rigidbody(), agent->GetComponent<Rigidbody>());
    EXPECT_EQ(hit.transform(), agent->transform());
}

TEST_F(Queries, RayStartingInsideAColliderIgnoresIt) {
    RaycastHit hit;
    // The origin is the agent's centre and the mask lets every layer through, so only the rule
    // about starting inside can keep the agent out of the result.
    ASSERT_TRUE(Physics::Raycast({0, 1.5f, 0}, {0, -1, 0}, hit, 10, Physics::AllLayers));
    EXPECT_EQ(hit.collider->gameObject(), ground);
}

TEST_F(Queries, RaySeesALayerChangeAtOnce) {
    // The layer is a plain field and no step follows, so the query itself must read the current
    // value. The agent's top at 2.5 then comes before the ground's at 0.5.
    agent->layer = kGround;
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit, 100, LayerMask::GetMask("Ground")));
    EXPECT_EQ(hit.collider->gameObject(), agent);
}

// Ground probes pass a moving crowd of agents without looking at it; a runner turned Ground between two
// queries of one step is found by the next ray and overlap, and passed again once turned back.
TEST_F(Queries, LayerChangesBetweenQueriesOfOneStepAreSeen) {
    std::vector<GameObject*> crowd;
    for (int i = 0; i < 8; ++i) {
        // The capsules stand 2 m apart along x with a radius of 0.4, so a vertical ray through one
        // runner's centre misses its neighbours.
        GameObject* go = Capsule("R" + std::to_string(i), {float(i) * 2.0f - 8.0f, 1.5f, 12}, 0.4f, 2.0f, true, kAgent);
        auto* rb = go->GetComponent<Rigidbody>();
        rb->SetUseGravity(false);
        rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
        rb->SetVelocity({0, 0, 1.0f}); // keeps moving: stays in the moving set
        crowd.push_back(go);
    }
    Steps(3);
    const int groundMask = LayerMask::GetMask("Ground");
    GameObject* runner = crowd[3];
    // Checks the runner where it is now with three queries. A ray from 10 m above must stop at the
    // runner or pass to the ground, RaycastAll must count two Ground colliders or one, and a small
    // overlap must find the runner or not. The sphere reaches only 0.2 m from the runner's centre,
    // well above the ground.
    auto probe = [&](const char* what, bool runnerIsGround) {
        const glm::vec3 p = runner->transform()->position();
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(p + glm::vec3(0, 10, 0), {0, -1, 0}, hit, 100, groundMask)) << what;
        EXPECT_EQ(hit.collider->gameObject(), runnerIsGround ? runner : ground) << what;
        EXPECT_EQ(int(Physics::RaycastAll(p + glm::vec3(0, 10, 0), {0, -1, 0}, 100, groundMask).size()),
                  runnerIsGround ? 2 : 1)
            << what;
        bool found = false;
        for (Collider* c : Physics::OverlapSphere(p, 0.2f, groundMask))
            found |= c->gameObject() == runner;
        EXPECT_EQ(found, runnerIsGround) << what;
    };
    probe("all agents", false);
    runner->layer = kGround;
    probe("turned Ground", true);
    runner->layer = kAgent;
    probe("turned back", false);
    runner->layer = kGround;
    // Here the runner spends a whole step on the Ground layer, whereas the earlier change was made
    // and undone between two queries.
    Steps(1);
    probe("Ground over a step", true);
    // This runner started 6 m away along x, so the counts in the probe stay the same.
    crowd[0]->layer = kGround; // another runner's change leaves this one found
    probe("a second Ground runner", true);
    runner->layer = kAgent;
    probe("back again", false);
}

// Queries walk a copy of the broadphase's set of resting objects: bodies falling asleep join it, waking
// bodies leave it, a new static box joins the moving set first, and each query sees where things are now.
TEST_F(Queries, BodiesSleepingAndWakingAreFoundWhereTheyAre) {
    GameObject* ball = Sphere("Ball", {10, 1.0f, 0}, 0.5f, true, kAgent);
    auto* rb = ball->GetComponent<Rigidbody>();
    RaycastHit hit;
    const int agentMask = LayerMask::GetMask("Agent");
    // Stops as soon as the ball sleeps; the limit of 400 keeps a ball that never rests from
    // hanging the test, and the assertion after the loop reports it.
    for (int i = 0; i < 400 && !rb->IsSleeping(); ++i)
        Steps(1);
    ASSERT_TRUE(rb->IsSleeping());
    ASSERT_TRUE(Physics::Raycast({10, 10, 0}, {0, -1, 0}, hit, 100, agentMask));
    EXPECT_EQ(hit.collider->gameObject(), ball);

    rb->AddForce({0, 0, 300.0f}, ForceMode::Impulse);
    Steps(20);
    const float z = ball->transform()->position().z;
    // The ball's radius is 0.5, so beyond 2 m it is clear of the ray down its old place and the
    // miss below means something.
    ASSERT_GT(z, 2.0f);
    EXPECT_FALSE(Physics::Raycast({10, 10, 0}, {0, -1, 0}, hit, 100, agentMask)) << "left its place";
    ASSERT_TRUE(Physics::Raycast({10, 10, z}, {0, -1, 0}, hit, 100, agentMask));
    EXPECT_EQ(hit.collider->gameObject(), ball);

    // The post's top is at y 2, above the ground's 0.5, so it is the nearer Ground hit for as long
    // as it exists.
    GameObject* post = Box("Post", {-10, 1, 0}, {1, 2, 1}, kGround);
    ASSERT_TRUE(Physics::Raycast({-10, 10, 0}, {0, -1, 0}, hit, 100, LayerMask::GetMask("Ground")));
    EXPECT_EQ(hit.collider->gameObject(), post) << "before any step";
    Steps(5);
    ASSERT_TRUE(Physics::Raycast({-10, 10, 0}, {0, -1, 0}, hit, 100, LayerMask::GetMask("Ground")));
    EXPECT_EQ(hit.collider->gameObject(), post) << "settled";
    // No step follows, so a stale entry for the post would show up in the very next ray.
    DestroyImmediate(post);
    ASSERT_TRUE(Physics::Raycast({-10, 10, 0}, {0, -1, 0}, hit, 100, LayerMask::GetMask("Ground")));
    EXPECT_EQ(hit.collider->gameObject(), ground) << "gone";
}

// Turning a body in place keeps its broadphase box when its shape fills the same space (an upright
// capsule turned about its axis); a turn that tips it over must be seen by the next query.
TEST_F(Queries, TurnedBodiesAreFoundWhereTheirShapeIsNow) {
    GameObject* post = Capsule("Post", {20, 2.0f, 0}, 0.5f, 3.0f, true, kAgent);
    auto* rb = post->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    Steps(1);
    const int agentMask = LayerMask::GetMask("Agent");
    RaycastHit hit;
    // Turns from 20 to 160 degrees. The capsule is round about y, so the ray from x 15 must meet
    // its side at 19.5 each time, a distance of 4.5.
    for (int i = 1; i <= 8; ++i) {
        rb->SetRotation(glm::angleAxis(glm::radians(20.0f * float(i)), glm::vec3(0, 1, 0)));
        ASSERT_TRUE(Physics::Raycast({15, 2.0f, 0}, {1, 0, 0}, hit, 10, agentMask)) << i;
        EXPECT_NEAR(hit.distance, 4.5f, 1e-4f) << i;
        // A turn by an angle a about y takes the x axis to (cos a, 0, -sin a); for 20 degrees that
        // is about (0.94, 0, -0.34). The dot product of two unit vectors is 1 only when they point
        // the same way.
        EXPECT_NEAR(glm::dot(post->transform()->rotation() * glm::vec3(1, 0, 0),
                             glm::vec3(std::cos(glm::radians(20.0f * float(i))), 0,
                                       -std::sin(glm::radians(20.0f * float(i))))),
                    1.0f, 1e-5f)
            << "the Transform turned at once";
    }
    // Tipped over along x: its ends now reach 1.5 m out from its centre, well outside its upright box.
    rb->SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
    // The upright capsule reached only to x 20.5, so a ray at 21.2 hits only if the query uses the
    // tipped shape.
    ASSERT_TRUE(Physics::Raycast({21.2f, 10, 0}, {0, -1, 0}, hit, 20, agentMask));
    EXPECT_EQ(hit.collider->gameObject(), post);
    // The lying capsule's end sphere is centred at x 21, so the ray passes 0.2 m from that centre.
    // The surface there is sqrt(0.25 - 0.04), about 0.458, above the axis at y 2.
    EXPECT_NEAR(hit.point.y, 2.0f + std::sqrt(0.25f - 0.2f * 0.2f), 1e-3f);
}

// A moving crowd of bodies among static boxes: every ray and sphere query finds exactly the colliders
// a test of each one finds, short queries and long ones, between steps and after bodies were moved
// far between two queries (the moving tree reshaped mid-frame).
TEST_F(Queries, MovingCrowdQueriesMatchTestingEveryCollider) {
    // A fixed seed gives the generator the same sequence on each run, so a reported frame and
    // query can be found again.
    std::mt19937 rng(7);
    auto uni = [&rng](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    // Holds the colliders that are tested one by one. Anything on the Agent or Ground layer must
    // be in it, otherwise a correct query result would be reported as a false find.
    std::vector<Collider*> all;
    for (int i = 0; i < 120; ++i) {
        const glm::vec3 p(uni(-15, 15), uni(1, 3), uni(-15, 15));
        GameObject* go = (i % 2) ? Sphere("S" + std::to_string(i), p, uni(0.2f, 0.6f), true, kAgent)
                                 : Capsule("C" + std::to_string(i), p, uni(0.2f, 0.5f), uni(1.0f, 2.0f), true, kAgent);
        auto* rb = go->GetComponent<Rigidbody>();
        rb->SetUseGravity(false);
        rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
        rb->SetVelocity({uni(-3, 3), 0, uni(-3, 3)});
        all.push_back(go->GetComponent<Collider>());
    }
    for (int i = 0; i < 20; ++i)
        all.push_back(Box("B" + std::to_string(i), {uni(-15, 15), uni(0, 4), uni(-15, 15)},
                          {uni(0.5f, 4), uni(0.5f, 3), uni(0.5f, 4)}, kGround)
                          ->GetComponent<Collider>());
    // The fixture's own ground and agent are on the masked layers too, so they belong in the list.
    all.push_back(ground->GetComponent<Collider>());
    all.push_back(agent->GetComponent<Collider>());
    const int masks[] = {LayerMask::GetMask("Agent"), LayerMask::GetMask("Ground"),
                         LayerMask::GetMask("Agent", "Ground")};
    int checked = 0;
    for (int frame = 0; frame < 12; ++frame) {
        Steps(1);
        for (int q = 0; q < 60; ++q) {
            // The first three entries are moving bodies, so attachedRigidbody is there to use; the
            // static boxes start at index 120. Half of each frame's queries run before the jump
            // and half after it.
            if (q == 30) // far moves between queries
                for (int k = 0; k < 3; ++k)
                    all[size_t(k)]->attachedRigidbody()->SetPosition({uni(-15, 15), 2, uni(-15, 15)});
            // The mask repeats every 3 queries and the long ray every 4, so over 12 queries each
            // mask meets both long and short rays.
            const int mask = masks[q % 3];
            const glm::vec3 o(uni(-16, 16), uni(0.5f, 4), uni(-16, 16));
            const glm::vec3 dir = glm::normalize(glm::vec3(uni(-1, 1), uni(-0.5f, 0.5f), uni(-1, 1)));
            const float len = (q % 4 == 0) ? 40.0f : uni(0.5f, 4.0f);
            // Shapes grazed at the very end of the ray or of the sphere may go either way.
            std::set<std::string> expected, reachable, found;
            // Tests each collider directly with a ray 1 mm shorter and one 1 mm longer. The query
            // must find all of the first set and nothing outside the second. On a 2 m ray, a shape
            // first met at 2.0005 m is in reachable but not in expected, so either answer passes.
            // Sets of names work because the names are unique.
            for (Collider* c : all) {
                if (!(mask & (1 << c->gameObject()->layer))) continue;
                const Pose pose{c->WorldCenter(), c->WorldRotation()};
                // The hit distance and normal have to be passed but are not used; only the yes or
                // no counts.
                float t;
                glm::vec3 n;
                if (ShapeMath::Ray(c->WorldDims(), pose, o, dir, len - 1e-3f, t, n)) expected.insert(c->gameObject()->name);
                if (ShapeMath::Ray(c->WorldDims(), pose, o, dir, len + 1e-3f, t, n)) reachable.insert(c->gameObject()->name);
            }
            for (const RaycastHit& h : Physics::RaycastAll(o, dir, len, mask))
                found.insert(h.collider->gameObject()->name);
            for (const std::string& name : expected)
                EXPECT_TRUE(found.count(name)) << "ray misses " << name << " frame " << frame << " query " << q;
            for (const std::string& name : found)
                EXPECT_TRUE(reachable.count(name)) << "ray finds " << name << " frame " << frame << " query " << q;
            const float r = uni(0.3f, 3.0f);
            std::set<std::string> inside, touching, overlapped;
            // The same two bounds for the sphere, with its radius 1 mm smaller and 1 mm larger.
            for (Collider* c : all) {
                if (!(mask & (1 << c->gameObject()->layer))) continue;
                const Pose pose{c->WorldCenter(), c->WorldRotation()};
                if (ShapeMath::SphereOverlaps(c->WorldDims(), pose, o, r - 1e-3f)) inside.insert(c->gameObject()->name);
                if (ShapeMath::SphereOverlaps(c->WorldDims(), pose, o, r + 1e-3f)) touching.insert(c->gameObject()->name);
            }
            for (Collider* c : Physics::OverlapSphere(o, r, mask))
                overlapped.insert(c->gameObject()->name);
            for (const std::string& name : inside)
                EXPECT_TRUE(overlapped.count(name)) << "sphere misses " << name << " frame " << frame << " query " << q;
            for (const std::string& name : overlapped)
                EXPECT_TRUE(touching.count(name)) << "sphere finds " << name << " frame " << frame << " query " << q;
            checked += int(expected.size() + inside.size());
        }
    }
    // Guards against an empty pass: if the 720 ray and sphere pairs met nothing, every loop over
    // names above would succeed without checking anything.
    EXPECT_GT(checked, 500); // the queries did meet things
}

TEST_F(Queries, RayNormalOnAThirtyDegreeRamp) {
    const glm::quat tilt = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 0, 1));
    GameObject* ramp = Box("Ramp", {20, 2, 0}, {6, 0.4f, 3}, kGround, tilt);
    Steps(1);
    RaycastHit hit;
    // At x 20.5 the tilted top face is about y 2.52: 2 + 0.5 * tan 30 + 0.2 / cos 30.
    ASSERT_TRUE(Physics::Raycast({20.5f, 10, 0}, {0, -1, 0}, hit, 100, LayerMask::GetMask("Ground")));
    EXPECT_EQ(hit.collider->gameObject(), ramp);
    const glm::vec3 expected = tilt * glm::vec3(0, 1, 0); // (-sin 30, cos 30, 0)
    ExpectNear(hit.normal, expected, 1e-5f);
    EXPECT_NEAR(hit.normal.y, std::cos(glm::radians(30.0f)), 1e-5f);
    // The point lies on the ramp's top face.
    EXPECT_NEAR(glm::dot(hit.point - glm::vec3(20, 2, 0), expected), 0.2f, 1e-4f);
    // Sideways on a capsule: the normal points back along the ray.
    ASSERT_TRUE(Physics::Raycast({-5, 1.5f, 0}, {1, 0, 0}, hit, 100, LayerMask::GetMask("Agent")));
    ExpectNear(hit.normal, {-1, 0, 0}, 1e-5f);
    EXPECT_NEAR(hit.point.x, -0.5f, 1e-5f);
}

TEST_F(Queries, RaycastAllAndNonAllocAreSortedAndBounded) {
    // Collide is needed for Zone to be listed. Each collider appears once, ordered by top faces at
    // 8.25, 6, 2.5 and 0.5.
    const std::vector<RaycastHit> all = Physics::RaycastAll({0, 20, 0}, {0, -1, 0}, 100, Physics::AllLayers,
                                                            QueryTriggerInteraction::Collide);
    ASSERT_EQ(all.size(), 4u);
    const char* order[] = {"Hidden", "Zone", "Agent", "Ground"};
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].collider->gameObject()->name, order[i]);

    // Smaller than the four hits on purpose: a full buffer must keep the nearest hits, not
    // whichever were met first.
    RaycastHit two[2];
    EXPECT_EQ(Physics::RaycastNonAlloc({0, 20, 0}, {0, -1, 0}, two, 100, Physics::AllLayers,
                                       QueryTriggerInteraction::Collide),
              2);
    EXPECT_EQ(two[0].collider->gameObject(), hidden); // the nearest two, nearest first
    EXPECT_EQ(two[1].collider->gameObject(), zone);
}

TEST_F(Queries, OverlapsHonourMasksTriggersAndBufferSize) {
    struct Case {
        const char* what;
        // For the "touching counts" row, the sphere at y 0.9 with radius 0.4 ends at exactly 0.5,
        // the ground's top.
        glm::vec3 at;
        float radius;
        int mask;
        // UseGlobal includes triggers in these overlaps, although in the ray test above it passes
        // Zone and hits the agent.
        QueryTriggerInteraction q;
        std::vector<std::string> expected;
    } cases[] = {
        {"agent by its layer",
         {0, 1.5f, 0},
         0.1f,
         LayerMask::GetMask("Agent"),
         QueryTriggerInteraction::UseGlobal,
         {"Agent"}},
        {"ground layer only: the small sphere misses it",
         {0, 1.5f, 0},
         0.1f,
         LayerMask::GetMask("Ground"),
         QueryTriggerInteraction::UseGlobal,
         {}},
        {"touching counts",
         {0, 0.9f, 0},
         0.4f,
         LayerMask::GetMask("Ground"),
         QueryTriggerInteraction::UseGlobal,
         {"Ground"}},
        {"triggers found by default",
         {0, 5, 0},
         0.1f,
         Physics::AllLayers,
         QueryTriggerInteraction::UseGlobal,
         {"Zone"}},
        {"triggers skipped on request",
         {0, 5, 0},
         0.1f,
         Physics::AllLayers,
         QueryTriggerInteraction::Ignore,
         {}},
        {"near the capsule's rounded end but outside",
         {0.45f, 2.95f, 0},
         0.05f,
         Physics::AllLayers,
         QueryTriggerInteraction::Ignore,
         {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (Collider* col : Physics::OverlapSphere(c.at, c.radius, c.mask, c.q))
            names.push_back(col->gameObject()->name);
        // Sorted because the order of overlap results is not part of what is checked; expected
        // must therefore be listed in name order.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.expected) << c.what;
        EXPECT_EQ(Physics::CheckSphere(c.at, c.radius, c.mask, c.q), !c.expected.empty()) << c.what;
    }

    Collider* buffer[3] = {nullptr, nullptr, nullptr};
    const int n =
        Physics::OverlapSphereNonAlloc({0, 3, 0}, 6.0f, std::span<Collider*>(buffer, 2), Physics::AllLayers);
    EXPECT_EQ(n, 2); // four overlap, the buffer holds two
    EXPECT_NE(buffer[0], nullptr);
    EXPECT_NE(buffer[1], nullptr);
    EXPECT_EQ(buffer[2], nullptr); // nothing written past the span
}

TEST_F(Queries, OverlapBoxWithRotation) {
    // A thin box turned 45 degrees about y reaches the agent only along its diagonal.
    const glm::quat turn = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0));
    const int agents = LayerMask::GetMask("Agent");
    // The box is given by half extents. Its centre is 1.98 m from the agent's axis, and this turn
    // lays its long side across that line, so only its 0.1 half thickness points at the agent.
    EXPECT_EQ(Physics::OverlapBox({1.4f, 1.5f, 1.4f}, {1.5f, 0.2f, 0.1f}, turn, agents).size(), 0u);
    const glm::quat across = glm::angleAxis(glm::radians(-45.0f), glm::vec3(0, 1, 0));
    // Turned the other way, the long side points at the agent: 1.98 - 1.5 = 0.48, just inside the
    // capsule's radius of 0.5.
    ASSERT_EQ(Physics::OverlapBox({1.4f, 1.5f, 1.4f}, {1.5f, 0.2f, 0.1f}, across, agents).size(), 1u);
    Collider* out[4];
    // The quaternion is written w first, so this is no rotation. The box spans -1 to 1 in y and so
    // takes in the ground's top at 0.5.
    EXPECT_EQ(Physics::OverlapBoxNonAlloc({0, 0, 0}, {1, 1, 1}, out, glm::quat(1, 0, 0, 0),
                                          LayerMask::GetMask("Ground")),
              1);
    EXPECT_EQ(out[0]->gameObject(), ground);
}

TEST_F(Queries, NewAndResizedCollidersAreSeenWithoutAStep) {
    GameObject* post = Box("Post", {10, 1, 0}, {1, 2, 1}, kGround);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({10, 20, 0}, {0, -1, 0}, hit, 100, LayerMask::GetMask("Ground")));
    EXPECT_EQ(hit.collider->gameObject(), post);
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-4f);
    // Size 6 about a centre at y 1 puts the top at 1 + 3 = 4.
    post->GetComponent<BoxCollider>()->SetSize({1, 6, 1});
    ASSERT_TRUE(Physics::Raycast({10, 20, 0}, {0, -1, 0}, hit, 100, LayerMask::GetMask("Ground")));
    EXPECT_NEAR(hit.point.y, 4.0f, 1e-4f);
    // Moving a Transform is seen after the next step, or at once after SyncTransforms.
    post->transform()->SetPosition({12, 1, 0});
    // The ray ends at y 3.5, short of the ground at 0.5, so only the post, still seen at its old
    // place with its top at 4, can answer.
    EXPECT_TRUE(Physics::Raycast({10, 20, 0}, {0, -1, 0}, 16.5f, LayerMask::GetMask("Ground")));
    Physics::SyncTransforms();
    ASSERT_TRUE(Physics::Raycast({12, 20, 0}, {0, -1, 0}, hit, 100, LayerMask::GetMask("Ground")));
    EXPECT_EQ(hit.collider->gameObject(), post);
}

// Colliders that have rested a few steps sit in the broadphase's fixed set, which queries walk from a
// packed copy: every change to one must show at once, without a step in between.
TEST_F(Queries, SettledStaticChangesAreSeenWithoutAStep) {
    // In this test ground is the layer mask and hides the fixture's object of the same name.
    const int ground = LayerMask::GetMask("Ground");
    GameObject* post = Box("Post", {10, 1, 0}, {1, 2, 1}, kGround);
    GameObject* other = Box("Other", {-10, 1, 0}, {1, 2, 1}, kGround);
    Steps(5);
    // Height of the first Ground surface below y 20, or -1 for none, which no surface here has.
    auto topAt = [&](float x) {
        RaycastHit hit;
        return Physics::Raycast({x, 20, 0}, {0, -1, 0}, hit, 100, ground) ? hit.point.y : -1.0f;
    };
    // The box spans y 0.8 to 1.2, above the ground's top, so the count is of posts alone.
    auto postsNear = [&](float x) {
        return Physics::OverlapBox({x, 1, 0}, {0.2f, 0.2f, 0.2f}, glm::quat(1, 0, 0, 0), ground).size();
    };
    ASSERT_NEAR(topAt(10), 2.0f, 1e-4f);

    // A small move: the old and the new box overlap, and the post must still be found once.
    post->transform()->SetPosition({10.3f, 1, 0});
    Physics::SyncTransforms();
    // A post listed under both its old and its new box would be counted twice here.
    EXPECT_EQ(postsNear(10.3f), 1u);
    EXPECT_EQ(Physics::RaycastAll({10.2f, 20, 0}, {0, -1, 0}, 100, ground).size(), 2u) << "post and ground";
    // Lets the post settle again, so that the next move also starts from a resting collider.
    Steps(5);

    post->transform()->SetPosition({14, 1, 0});
    Physics::SyncTransforms();
    EXPECT_NEAR(topAt(14), 2.0f, 1e-4f) << "moved";
    EXPECT_NEAR(topAt(10), 0.5f, 1e-4f) << "gone from the old place (the ground below)";
    EXPECT_EQ(postsNear(14), 1u);
    EXPECT_EQ(postsNear(10), 0u);

    other->GetComponent<BoxCollider>()->SetSize({1, 6, 1});
    EXPECT_NEAR(topAt(-10), 4.0f, 1e-4f) << "resized";

    post->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_NEAR(topAt(14), 0.5f, 1e-4f) << "disabled";
    EXPECT_EQ(postsNear(14), 0u);
    post->GetComponent<BoxCollider>()->SetEnabled(true);
    EXPECT_NEAR(topAt(14), 2.0f, 1e-4f) << "enabled again";

    // After these steps the resize must still hold for a collider that has come to rest again.
    Steps(5);
    EXPECT_NEAR(topAt(-10), 4.0f, 1e-4f) << "settled again";
    DestroyImmediate(other);
    EXPECT_NEAR(topAt(-10), 0.5f, 1e-4f) << "destroyed";
    EXPECT_NEAR(topAt(14), 2.0f, 1e-4f) << "the rest stays";
}

TEST_F(Queries, BadQueryInputFindsNothing) {
    const float nan = std::nanf("");
    // Has to exist before the queries so that it catches what they log.
    LogCapture log;
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({nan, 20, 0}, {0, -1, 0}, hit));
    EXPECT_FALSE(Physics::Raycast({0, 20, 0}, {0, 0, 0}, hit)) << "zero direction";
    EXPECT_EQ(Physics::OverlapSphere({0, nan, 0}, 1).size(), 0u);
    EXPECT_EQ(Physics::OverlapBox({0, 0, 0}, {1, nan, 1}).size(), 0u);
    // Four bad queries leave three lines, so not each of them logs one of its own.
    EXPECT_EQ(log.lines().size(), 3u);
}

TEST(LayerMaskJson, NamesOrBits) {
    // Layer names are shared by the whole program, so the test starts from the defaults and
    // restores them at the end.
    Layers::ResetDefaults();
    Layers::SetName(7, "Ground");
    LayerMask m;
    from_json(nlohmann::json::parse(R"(["Ground", "Default"])"), m);
    EXPECT_EQ(m.value, (1 << 7) | 1);
    EXPECT_TRUE(m.Contains(7));
    EXPECT_FALSE(m.Contains(3));
    // A number is taken as the mask's bits, not as a layer: 12 selects layers 2 and 3.
    from_json(nlohmann::json(12), m);
    EXPECT_EQ(int(m), 12);
    // An unknown name in JSON throws, while GetMask below only warns and leaves that name out.
    EXPECT_THROW(from_json(nlohmann::json::parse(R"(["Nope"])"), m), std::invalid_argument);
    nlohmann::json j;
    // Names are written from the lowest bit up: Default for bit 0, then Ground for bit 7.
    to_json(j, LayerMask((1 << 7) | 1));
    EXPECT_EQ(j, nlohmann::json::parse(R"(["Default", "Ground"])"));
    {
        LogCapture log;
        EXPECT_EQ(LayerMask::GetMask("Ground", "Nope"), 1 << 7);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "LayerMask.GetMask: unknown layer \"Nope\""));
    }
    EXPECT_EQ(LayerMask::NameToLayer("Ground"), 7);
    Layers::ResetDefaults();
}

} // namespace
} // namespace stampede::engine::test
