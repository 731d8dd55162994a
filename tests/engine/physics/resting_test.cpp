// A level of resting kinematic pieces: the step looks only at the bodies that can have changed, so a
// piece that starts to move, is teleported, turned, resized, rebuilt or stops must still get its box
// and its velocity exactly as Bullet would give them.
#include <functional>
#include <string>
#include <vector>

#include "PhysicsFixture.h"
#include "engine/physics/PhysicsWorldImpl.h"

namespace stampede::engine::test {
namespace {

using RC = RigidbodyConstraints;

struct Lift : Component {
    Rigidbody* rb = nullptr;
    glm::vec3 step{0.0f};
    void FixedUpdate() override {
        if (step != glm::vec3(0.0f)) rb->MovePosition(rb->position() + step);
    }
};

class RestingLevel : public PhysicsTest {
protected:
    RestingLevel() {
        Ground();
        // Turned pieces: their velocity from two equal poses is not exactly zero in floats.
        for (int i = 0; i < 24; ++i) {
            const glm::quat q = glm::angleAxis(0.13f * float(i + 1), glm::normalize(glm::vec3(1, 2, 3)));
            GameObject* piece = Box("Piece" + std::to_string(i), {float(i % 6) * 3 - 8, 4, float(i / 6) * 3 - 6},
                                    {1, 0.5f, 1}, 0, q);
            piece->AddComponent<Rigidbody>()->SetIsKinematic(true);
            pieces.push_back(piece);
        }
        platform = Box("Platform", {10, 1, 10}, {3, 0.4f, 3});
        platformBody = platform->AddComponent<Rigidbody>();
        platformBody->SetIsKinematic(true);
        lift = platform->AddComponent<Lift>();
        lift->rb = platformBody;
        crate = Box("Crate", {10, 1.7f, 10}, {1, 1, 1});
        crate->AddComponent<Rigidbody>()->SetConstraints(RC::FreezeRotation);
        capsule = Capsule("Post", {-12, 3, 8}, 0.4f, 2.0f, true);
        capsule->GetComponent<Rigidbody>()->SetIsKinematic(true);
        stepped().checkShortcuts = true;
    }
    SteppedWorld& stepped() { return world.impl().stepped(); }

    std::vector<GameObject*> pieces;
    GameObject* platform = nullptr;
    Rigidbody* platformBody = nullptr;
    Lift* lift = nullptr;
    GameObject* crate = nullptr;
    GameObject* capsule = nullptr;
};

// Each change to a resting piece, then steps: nothing the shortcuts skip may differ from Bullet's walk.
TEST_F(RestingLevel, ShortcutsMissNothingAPieceDoes) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"teleported", [this] { pieces[0]->GetComponent<Rigidbody>()->SetPosition({-8, 6, -6}); }},
        {"turned", [this] {
             pieces[1]->GetComponent<Rigidbody>()->SetRotation(glm::angleAxis(0.7f, glm::vec3(0, 1, 0)));
         }},
        {"Transform set", [this] { pieces[2]->transform()->SetPosition({-2, 7, -6}); }},
        {"moved one step", [this] {
             auto* rb = pieces[3]->GetComponent<Rigidbody>();
             rb->MovePosition(rb->position() + glm::vec3(0.1f, 0, 0));
             rb->MoveRotation(glm::angleAxis(0.2f, glm::vec3(0, 0, 1)));
         }},
        {"resized", [this] { pieces[4]->GetComponent<BoxCollider>()->SetSize({2, 1, 2}); }},
        {"constraints", [this] { pieces[5]->GetComponent<Rigidbody>()->SetConstraints(RC::FreezeAll); }},
        {"made dynamic", [this] { pieces[6]->GetComponent<Rigidbody>()->SetIsKinematic(false); }},
        {"made kinematic again", [this] { pieces[6]->GetComponent<Rigidbody>()->SetIsKinematic(true); }},
        {"new piece", [this] {
             GameObject* p = Box("Late", {0, 9, 9}, {1, 1, 1}, 0, glm::angleAxis(0.4f, glm::vec3(1, 0, 0)));
             p->AddComponent<Rigidbody>()->SetIsKinematic(true);
         }},
        {"removed", [this] { pieces[7]->SetActive(false); }},
        {"child collider moved", [this] {
             GameObject* child = scene.CreateGameObject("Arm");
             child->transform()->SetParent(pieces[8]->transform(), false);
             child->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
         }},
        {"child collider shifted", [this] {
             pieces[8]->transform()->Find("Arm")->SetLocalPosition({1.5f, 0, 0});
         }},
        {"trigger added", [this] {
             GameObject* zone = scene.CreateGameObject("Zone");
             zone->transform()->SetParent(pieces[9]->transform(), false);
             auto* box = zone->AddComponent<BoxCollider>();
             box->SetSize({3, 3, 3});
             box->SetIsTrigger(true);
         }},
        {"capsule turned about its axis", [this] {
             capsule->GetComponent<Rigidbody>()->SetRotation(glm::angleAxis(1.1f, glm::vec3(0, 1, 0)));
         }},
        {"lift starts", [this] { lift->step = glm::vec3(0, 0.02f, 0); }},
        {"lift stops", [this] { lift->step = glm::vec3(0.0f); }},
    };
    Steps(10);
    for (const Case& c : cases) {
        c.change();
        Steps(4);
        EXPECT_EQ(stepped().shortcutMisses, 0) << c.what;
        stepped().shortcutMisses = 0;
    }
}

// A resting kinematic platform that starts to lift carries what stands on it, reads the velocity of
// its moves, and reads zero again the first step after it stops; queries find it where it is.
TEST_F(RestingLevel, PlatformLiftsAfterRestAndStops) {
    Steps(150); // three seconds at rest
    EXPECT_TRUE(crate->GetComponent<Rigidbody>()->IsSleeping()) << "a still platform lets its load sleep";
    const float crate0 = crate->transform()->position().y;
    lift->step = glm::vec3(0, 0.02f, 0); // 1 m/s
    Steps(50);
    ExpectNear(platformBody->velocity(), glm::vec3(0, 1, 0), 1e-3f, "lifting");
    EXPECT_NEAR(crate->transform()->position().y, crate0 + 1.0f, 0.05f) << "carried up";

    lift->step = glm::vec3(0.0f);
    Steps(1);
    ExpectNear(platformBody->velocity(), glm::vec3(0.0f), 1e-6f, "stopped");
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({10, 10, 11}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), platform);
    EXPECT_NEAR(hit.point.y, 2.2f, 1e-3f);
    EXPECT_EQ(stepped().shortcutMisses, 0);
}

// A body standing still keeps the pose Bullet reads back: asleep, woken without moving, or moved by
// the game so its Bullet frame lands on the same spot (its collider shifted the other way), the
// object pose written back must be the object's, not the one read before.
TEST_F(RestingLevel, StillBodyWritesItsOwnPose) {
    GameObject* buoy = Box("Buoy", {5, 6, -10}, {1, 1, 1});
    auto* rb = buoy->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetConstraints(RC::FreezeRotation);
    Steps(150);
    ASSERT_TRUE(rb->IsSleeping());
    rb->WakeUp();
    Steps(2);
    ExpectNear(buoy->transform()->position(), glm::vec3(5, 6, -10), 0.0f, "woken");
    buoy->transform()->SetPosition({4, 6, -10});
    buoy->GetComponent<BoxCollider>()->SetCenter({1, 0, 0});
    Steps(2);
    ExpectNear(buoy->transform()->position(), glm::vec3(4, 6, -10), 0.0f, "collider shifted back");
    EXPECT_EQ(stepped().shortcutMisses, 0);
}

// A piece teleported after resting is found at its new place by an overlap before and after a step.
TEST_F(RestingLevel, TeleportedPieceIsFoundAtItsNewPlace) {
    Steps(20);
    pieces[0]->GetComponent<Rigidbody>()->SetPosition({0, 12, 0});
    for (int step = 0; step < 2; ++step) {
        const std::vector<Collider*> atNew = Physics::OverlapSphere({0, 12, 0}, 0.3f);
        ASSERT_EQ(atNew.size(), 1u) << step;
        EXPECT_EQ(atNew[0]->gameObject(), pieces[0]);
        EXPECT_TRUE(Physics::OverlapSphere({-8, 4, -6}, 0.3f).empty()) << step;
        ExpectNear(pieces[0]->GetComponent<Rigidbody>()->velocity(), glm::vec3(0.0f), 1e-6f, "teleports");
        Steps(1);
    }
    EXPECT_EQ(stepped().shortcutMisses, 0);
}

} // namespace
} // namespace stampede::engine::test

namespace stampede::engine::test {
namespace {

// While the fixed set is rebalanced after a piece comes to rest, queries first walk Bullet's tree and
// then a packed copy of it: both must find the same colliders in the same order.
TEST_F(RestingLevel, QueriesAgreeWhileTheFixedSetSettles) {
    Steps(10);
    lift->step = glm::vec3(0, 0.02f, 0);
    Steps(5);
    lift->step = glm::vec3(0.0f);
    for (int step = 0; step < 10; ++step) {
        Steps(1);
        std::vector<std::vector<Collider*>> found;
        for (int q = 0; q < 40; ++q)
            found.push_back(Physics::OverlapSphere({0, 4, 0}, 30.0f));
        ASSERT_GT(found[0].size(), 20u);
        for (int q = 1; q < 40; ++q)
            ASSERT_EQ(found[size_t(q)], found[0]) << "step " << step << " query " << q;
    }
}

} // namespace
} // namespace stampede::engine::test

namespace stampede::engine::test {
namespace {

using Strings = std::vector<std::string>;

struct Pusher : Component {
    Rigidbody* rb = nullptr;
    glm::vec3 step{0.0f};
    bool byTransform = false;
    void FixedUpdate() override {
        if (step == glm::vec3(0.0f)) return;
        if (byTransform)
            transform()->SetPosition(transform()->position() + step);
        else
            rb->MovePosition(rb->position() + step);
    }
};

// A still kinematic body sleeps, and so does a pile resting against it; moved by its Transform or by
// MovePosition, it wakes and shoves the pile along.
TEST_F(PhysicsTest, SleepingKinematicBodyWakesAndPushesASleepingPile) {
    Ground();
    struct Setup {
        const char* how;
        Pusher* pusher;
        std::vector<Rigidbody*> pile;
    };
    std::vector<Setup> setups;
    for (const bool byTransform : {false, true}) {
        const float z = byTransform ? 8.0f : 0.0f;
        GameObject* wall = Box(byTransform ? "WallT" : "WallM", {-0.49f, 1.5f, z}, {1, 2, 3});
        auto* wallBody = wall->AddComponent<Rigidbody>();
        wallBody->SetIsKinematic(true);
        Setup setup{byTransform ? "Transform" : "MovePosition", wall->AddComponent<Pusher>(), {}};
        setup.pusher->rb = wallBody;
        setup.pusher->byTransform = byTransform;
        for (int i = 0; i < 3; ++i) {
            GameObject* crate = Box("Crate" + std::to_string(i), {0.52f, 1.0f + float(i), z}, {1, 1, 1});
            setup.pile.push_back(crate->AddComponent<Rigidbody>());
        }
        setups.push_back(setup);
    }
    Steps(200);
    for (const Setup& s : setups)
        for (Rigidbody* rb : s.pile)
            EXPECT_TRUE(rb->IsSleeping()) << s.how << ": a pile leaning on a still wall sleeps";
    const float x0 = setups[0].pile[0]->position().x;
    setups[0].pusher->step = glm::vec3(0.02f, 0, 0); // 1 m/s
    Steps(2);
    for (Rigidbody* rb : setups[0].pile)
        EXPECT_FALSE(rb->IsSleeping()) << setups[0].how;
    for (Rigidbody* rb : setups[1].pile)
        EXPECT_TRUE(rb->IsSleeping()) << "the other pile's wall stands still";
    setups[1].pusher->step = glm::vec3(0.02f, 0, 0);
    Steps(50);
    for (const Setup& s : setups)
        EXPECT_GT(s.pile[0]->position().x, x0 + 0.8f) << s.how << ": shoved along by the moving wall";
}
// A sleeping kinematic body inside a trigger stays inside it, and leaves it when it is teleported.
TEST_F(PhysicsTest, SleepingKinematicBodyKeepsItsTriggerContacts) {
    GameObject* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
    zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
    auto* log = zone->AddComponent<ContactLog>();
    GameObject* piece = Box("Piece", {0, 0, 0}, {1, 1, 1});
    auto* rb = piece->AddComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    Steps(10);
    log->events.clear();
    Steps(20);
    EXPECT_EQ(log->Count("TriggerStay:Piece"), 20);
    EXPECT_EQ(log->Changes(), Strings{});
    rb->SetPosition({10, 0, 0});
    Steps(1);
    EXPECT_EQ(log->Changes(), Strings{"TriggerExit:Piece"});
    rb->SetPosition({0, 0, 0});
    Steps(1);
    EXPECT_EQ(log->Changes(), (Strings{"TriggerExit:Piece", "TriggerEnter:Piece"}));
}

} // namespace
} // namespace stampede::engine::test

namespace stampede::engine::test {
namespace {

// Only bodies with continuous collision get their motion predicted for contacts ahead of time: a fast
// small ball still stops at a thin wall, with the same contacts Bullet's walk over every body makes.
TEST_F(PhysicsTest, FastContinuousBodyStillStopsAtAThinWall) {
    Physics::gravity = glm::vec3(0.0f);
    Box("Wall", {5, 0, 0}, {0.1f, 4, 4});
    GameObject* ball = Sphere("Ball", {0, 0, 0}, 0.1f, true);
    auto* rb = ball->GetComponent<Rigidbody>();
    rb->SetCollisionDetectionMode(CollisionDetectionMode::ContinuousSpeculative);
    Sphere("Bystander", {0, 0, 6}, 0.3f, true)->GetComponent<Rigidbody>()->SetVelocity({1, 0, 0});
    SteppedWorld& stepped = world.impl().stepped();
    stepped.checkShortcuts = true;
    Steps(1);
    rb->SetVelocity({150, 0, 0}); // 3 m a step: far past the wall in one step without them
    Steps(10);
    EXPECT_LT(ball->transform()->position().x, 5.0f) << "stopped at the wall";
    EXPECT_GT(stepped.predictiveSeen, 0);
    EXPECT_EQ(stepped.shortcutMisses, 0);
}

} // namespace
} // namespace stampede::engine::test
