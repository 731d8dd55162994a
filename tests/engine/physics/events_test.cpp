// Trigger and collision events: sequences, both sides, removal cases, quick passes, callbacks that
// destroy things.
#include <functional>

#include "PhysicsFixture.h"
#include "engine/content/Templates.h"

namespace stampede::engine::test {
namespace {

using Strings = std::vector<std::string>;

class Triggers : public PhysicsTest {
protected:
    Triggers() {
        zone = Box("Zone", {0, 0, 0}, {2, 2, 2});
        zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
        zoneLog = zone->AddComponent<ContactLog>();
        Physics::gravity = glm::vec3(0.0f);
    }
    // A body resting inside the zone, with a log of its own.
    GameObject* Inside() {
        GameObject* go = Sphere("Runner", {0, 0, 0}, 0.3f, true);
        runnerLog = go->AddComponent<ContactLog>();
        return go;
    }
    GameObject* zone = nullptr;
    ContactLog* zoneLog = nullptr;
    ContactLog* runnerLog = nullptr;
};

TEST_F(Triggers, BodyPassingThroughGetsEnterStaysExitOnBothSides) {
    GameObject* runner = Sphere("Runner", {-3, 0, 0}, 0.5f, true);
    auto* log = runner->AddComponent<ContactLog>();
    runner->GetComponent<Rigidbody>()->SetVelocity({5, 0, 0}); // 0.1 per step
    Steps(120);
    EXPECT_EQ(zoneLog->Changes(), (Strings{"TriggerEnter:Runner", "TriggerExit:Runner"}));
    EXPECT_EQ(log->Changes(), (Strings{"TriggerEnter:Zone", "TriggerExit:Zone"}));
    // Overlap while the centre is within 1.5 of the zone's centre: about 30 steps.
    EXPECT_NEAR(zoneLog->Count("TriggerStay:Runner"), 29, 2);
    EXPECT_EQ(zoneLog->Count("TriggerStay:Runner"), log->Count("TriggerStay:Zone"));
    // Order: enter, every stay, then exit.
    EXPECT_EQ(zoneLog->events.front(), "TriggerEnter:Runner");
    EXPECT_EQ(zoneLog->events.back(), "TriggerExit:Runner");
    EXPECT_TRUE(zone->GetComponent<BoxCollider>()->attachedRigidbody() == nullptr);
}

// What the zone sees after something happens to a collider resting inside it.
TEST_F(Triggers, ColliderGoingAwayInsideAZoneGivesExactlyOneExit) {
    struct Case {
        const char* what;
        std::function<void(PhysicsTest&, GameObject*)> act;
        Strings zoneSees;   // after the act, over the next steps (stays left out)
        Strings runnerSees; // the runner's own log (when it can still receive)
        int stays;          // stays the zone still sees after the act
    };
    const Case cases[] = {
        {"collider disabled",
         [](PhysicsTest&, GameObject* r) { r->GetComponent<SphereCollider>()->SetEnabled(false); },
         {"TriggerExit:Runner"},
         {"TriggerExit:Zone"},
         0},
        {"object deactivated",
         [](PhysicsTest&, GameObject* r) { r->SetActive(false); },
         {"TriggerExit:Runner"},
         {},
         0},
        {"object destroyed",
         [](PhysicsTest&, GameObject* r) { Destroy(r); },
         {"TriggerExit:Runner"},
         {},
         1}, // destroyed at the end of the frame
        {"collider destroyed at once",
         [](PhysicsTest&, GameObject* r) { DestroyImmediate(r->GetComponent<SphereCollider>()); },
         {"TriggerExit:Runner"},
         {"TriggerExit:Zone"},
         0},
        {"moved to a layer that ignores the zone",
         [](PhysicsTest&, GameObject* r) {
             Physics::IgnoreLayerCollision(0, 6);
             r->layer = 6;
         },
         {"TriggerExit:Runner"},
         {"TriggerExit:Zone"},
         0},
        {"moved to another layer that still collides",
         [](PhysicsTest&, GameObject* r) { r->layer = 3; },
         {},
         {},
         4},
        {"disabled and enabled again before the next step",
         [](PhysicsTest&, GameObject* r) {
             r->GetComponent<SphereCollider>()->SetEnabled(false);
             r->GetComponent<SphereCollider>()->SetEnabled(true);
         },
         {},
         {},
         4},
        {"made kinematic",
         [](PhysicsTest&, GameObject* r) { r->GetComponent<Rigidbody>()->SetIsKinematic(true); },
         {},
         {},
         4},
        {"moved out",
         [](PhysicsTest&, GameObject* r) {
             r->transform()->SetPosition({5, 0, 0});
         },
         {"TriggerExit:Runner"},
         {"TriggerExit:Zone"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Physics::ResetLayerCollisionMatrix();
        GameObject* runner = Inside();
        Ref<ContactLog> rlog(runnerLog);
        Steps(3);
        ASSERT_EQ(zoneLog->Changes(), Strings{"TriggerEnter:Runner"});
        ASSERT_EQ(zoneLog->Count("TriggerStay:Runner"), 2);
        zoneLog->events.clear();
        rlog->events.clear();
        c.act(*this, runner);
        Steps(4);
        EXPECT_EQ(zoneLog->Changes(), c.zoneSees);
        if (rlog) {
            EXPECT_EQ(rlog->Changes(), c.runnerSees);
        }
        EXPECT_EQ(zoneLog->Count("TriggerStay:Runner"), c.stays);
        if (!rlog) {
            zoneLog->events.clear();
            continue;
        }
        DestroyImmediate(runner);
        Steps(1);
        zoneLog->events.clear();
    }
}

TEST_F(Triggers, ExitWhenDisabledComesAtTheNextStepAndReenablingEntersAgain) {
    GameObject* runner = Inside();
    Steps(2);
    zoneLog->events.clear();
    runner->GetComponent<SphereCollider>()->SetEnabled(false);
    EXPECT_TRUE(zoneLog->events.empty()); // nothing until the world steps
    Steps(1);
    EXPECT_EQ(zoneLog->events, Strings{"TriggerExit:Runner"});
    runner->GetComponent<SphereCollider>()->SetEnabled(true);
    Steps(1);
    EXPECT_EQ(zoneLog->events, (Strings{"TriggerExit:Runner", "TriggerEnter:Runner"}));
}

// Disables its collider and destroys its object during Update, after the step saw it inside.
struct Doomed : Component {
    void Update() override {
        GetComponent<SphereCollider>()->SetEnabled(false);
        Destroy(gameObject());
    }
};

TEST_F(Triggers, ColliderDisabledThenDestroyedBeforeTheNextStepExitsOnceDuringDestruction) {
    GameObject* a = Inside();
    Steps(2);
    zoneLog->events.clear();
    a->AddComponent<Doomed>();
    engine.Step();
    EXPECT_EQ(zoneLog->events, (Strings{"TriggerStay:Runner", "TriggerExit:Runner"}));
    Steps(2);
    EXPECT_EQ(zoneLog->events, (Strings{"TriggerStay:Runner", "TriggerExit:Runner"}));
}

TEST_F(Triggers, ShapesThatMeetAndPartBetweenStepsProduceNothing) {
    struct Case {
        const char* what;
        std::function<void(GameObject*)> act;
    } cases[] = {
        {"teleported in and out again",
         [](GameObject* r) {
             r->transform()->SetPosition({0, 0, 0});
             Physics::SyncTransforms();
             r->transform()->SetPosition({5, 0, 0});
         }},
        {"enabled inside and disabled again",
         [](GameObject* r) {
             r->transform()->SetPosition({0, 0, 0});
             auto* c = r->GetComponent<SphereCollider>();
             c->SetEnabled(false);
             Physics::SyncTransforms();
             c->SetEnabled(true);
             Physics::SyncTransforms();
             c->SetEnabled(false);
         }},
        {"fast body crossing the zone within one step",
         [](GameObject* r) {
             r->transform()->SetPosition({-2.0f, 0, 0});
             r->GetComponent<Rigidbody>()->SetVelocity({200, 0, 0}); // 4 m per step
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* r = Sphere("Runner", {5, 0, 0}, 0.2f, true);
        Steps(1);
        zoneLog->events.clear();
        c.act(r);
        Steps(3);
        EXPECT_TRUE(zoneLog->events.empty());
        DestroyImmediate(r);
    }
}

// Destroys whatever enters (like a kill volume that recycles at once).
struct Shredder : Component {
    int enters = 0;
    void OnTriggerEnter(Collider& other) override {
        ++enters;
        DestroyImmediate(other.gameObject());
    }
};

TEST_F(Triggers, CallbackDestroyingTheOtherSideIsSafe) {
    auto* shredder = zone->AddComponent<Shredder>();
    std::vector<Ref<GameObject>> runners;
    for (int i = 0; i < 3; ++i) {
        GameObject* r = Sphere("Runner", {0.2f * float(i), 0, 0}, 0.2f, true);
        r->AddComponent<ContactLog>();
        runners.emplace_back(r);
    }
    Steps(3);
    EXPECT_EQ(shredder->enters, 3);
    for (auto& r : runners)
        EXPECT_FALSE(r);
    // Each got its enter, then the exit of its destruction; nothing after.
    EXPECT_EQ(zoneLog->Count("TriggerEnter:Runner"), 3);
    EXPECT_EQ(zoneLog->Count("TriggerExit:Runner"), 3);
    EXPECT_EQ(zoneLog->Count("TriggerStay:Runner"), 0);
}

TEST_F(Triggers, KinematicTriggerOnABodyFindsStaticColliders) {
    // A pulled character: kinematic body, collider turned into a trigger, moved by its Transform.
    GameObject* wall = Box("Wall", {5, 0, 0}, {1, 4, 4});
    auto* wallLog = wall->AddComponent<ContactLog>();
    GameObject* pulled = Capsule("Pulled", {0, 0, 0}, 0.3f, 1.8f, true);
    pulled->GetComponent<Rigidbody>()->SetIsKinematic(true);
    pulled->GetComponent<CapsuleCollider>()->SetIsTrigger(true);
    Steps(1);
    pulled->transform()->SetPosition({4.8f, 0, 0});
    Steps(2);
    EXPECT_EQ(wallLog->Changes(), Strings{"TriggerEnter:Pulled"});
    // Turning the trigger back into a solid: the trigger pair ends, no collision between two
    // non-simulated things.
    pulled->GetComponent<CapsuleCollider>()->SetIsTrigger(false);
    Steps(2);
    EXPECT_EQ(wallLog->Changes(), (Strings{"TriggerEnter:Pulled", "TriggerExit:Pulled"}));
}

TEST_F(PhysicsTest, CollisionEventsCarryContactsAndRelativeVelocity) {
    GameObject* ground = Ground();
    auto* groundLog = ground->AddComponent<ContactLog>();
    GameObject* ball = Sphere("Ball", {0, 3, 0}, 0.5f, true);
    auto* ballLog = ball->AddComponent<ContactLog>();
    struct Impact : Component {
        glm::vec3 relVel{0.0f}, normal{0.0f};
        int contacts = 0;
        void OnCollisionEnter(Collision& c) override {
            relVel = c.relativeVelocity();
            contacts = c.contactCount();
            normal = c.GetContact(0).normal;
            EXPECT_EQ(c.GetContact(0).thisCollider, c.thisCollider());
            EXPECT_EQ(c.GetContact(0).otherCollider, c.collider());
            EXPECT_NEAR(c.GetContact(0).point.y, 0.5f, 0.05f);
        }
    };
    auto* impact = ball->AddComponent<Impact>();
    Steps(60);
    EXPECT_EQ(ballLog->Changes(), Strings{"CollisionEnter:Ground"});
    EXPECT_EQ(groundLog->Changes(), Strings{"CollisionEnter:Ball"});
    EXPECT_GT(ballLog->Count("CollisionStay:Ground"), 10);
    // The ground (still) minus the falling ball: pointing up, about the landing speed.
    EXPECT_GT(impact->relVel.y, 5.0f);
    EXPECT_GE(impact->contacts, 1);
    ExpectNear(impact->normal, {0, 1, 0}, 1e-3f, "ball's view: from the ground towards the ball");
    ExpectNear(groundLog->normal, {0, -1, 0}, 1e-3f, "ground's view");
    EXPECT_EQ(groundLog->otherBody, ball->GetComponent<Rigidbody>());
    EXPECT_EQ(ballLog->otherBody, nullptr);

    ball->GetComponent<Rigidbody>()->SetPosition({0, 10, 0});
    Steps(1);
    EXPECT_EQ(ballLog->Changes(), (Strings{"CollisionEnter:Ground", "CollisionExit:Ground"}));
    EXPECT_EQ(groundLog->Changes(), (Strings{"CollisionEnter:Ball", "CollisionExit:Ball"}));
}

// A row of moving runners overlapping their neighbours and balls rolling into it from the side: the
// broadphase pairs moving bodies only where their layers let them meet, walking the whole moving set
// or just the few that can meet the rest, and every pair that may meet must still be found.
TEST_F(PhysicsTest, MovingBodiesMeetExactlyWhereTheirLayersAllow) {
    constexpr int kAgent = 3, kPulled = 6;
    struct Case {
        const char* what;
        bool agentsCollide;
        int balls;
    } cases[] = {
        {"runners pass through each other, one ball", false, 1},
        {"runners pass through each other, many balls", false, 8},
        {"runners push each other, one ball", true, 1},
    };
    Physics::gravity = glm::vec3(0.0f);
    for (const Case& c : cases) {
        Physics::ResetLayerCollisionMatrix();
        Physics::IgnoreLayerCollision(kAgent, kAgent, !c.agentsCollide);
        std::vector<GameObject*> made;
        std::vector<ContactLog*> runners, balls;
        for (int i = 0; i < 16; ++i) {
            GameObject* r = Sphere("Runner" + std::to_string(i), {float(i), 0, 0}, 0.6f, true, kAgent);
            r->GetComponent<Rigidbody>()->SetVelocity({0, 0, 1});
            runners.push_back(r->AddComponent<ContactLog>());
            made.push_back(r);
        }
        for (int k = 0; k < c.balls; ++k) {
            // The first ball rolls into the first runner; the others roll along far behind.
            GameObject* b = Sphere("Ball" + std::to_string(k), {-3.0f, 0, -10.0f * float(k)}, 0.4f, true, kPulled);
            b->GetComponent<Rigidbody>()->SetVelocity({k == 0 ? 5.0f : 0.0f, 0, 1});
            balls.push_back(b->AddComponent<ContactLog>());
            made.push_back(b);
        }
        Steps(30);
        EXPECT_EQ(balls[0]->Count("CollisionEnter:Runner0"), 1) << c.what;
        EXPECT_EQ(runners[0]->Count("CollisionEnter:Ball0"), 1) << c.what;
        EXPECT_EQ(runners[5]->Count("CollisionEnter:Runner6"), c.agentsCollide ? 1 : 0) << c.what;
        EXPECT_EQ(runners[6]->Count("CollisionEnter:Runner5"), c.agentsCollide ? 1 : 0) << c.what;
        for (GameObject* go : made)
            DestroyImmediate(go);
        Steps(1);
    }
}

TEST_F(PhysicsTest, ChildColliderEventsReachTheBodyObjectToo) {
    Ground();
    GameObject* cart = scene.CreateGameObject("Cart");
    cart->transform()->SetPosition({0, 2, 0});
    cart->AddComponent<Rigidbody>();
    auto* cartLog = cart->AddComponent<ContactLog>();
    GameObject* wheel = scene.CreateGameObject("Wheel", cart->transform());
    wheel->transform()->SetLocalPosition({0, -0.5f, 0});
    wheel->AddComponent<SphereCollider>()->SetRadius(0.5f);
    auto* wheelLog = wheel->AddComponent<ContactLog>();
    Steps(60);
    EXPECT_EQ(cartLog->Changes(), Strings{"CollisionEnter:Ground"});
    EXPECT_EQ(wheelLog->Changes(), Strings{"CollisionEnter:Ground"});
    EXPECT_EQ(wheelLog->thisCollider, wheel->GetComponent<SphereCollider>());
}

// Objects without a contact callback are skipped, but only when nothing that would hear the event is
// on them or above them, and the pair is still tracked for a listener that comes later.
// The body a contact names follows the hierarchy and bodies coming and going between contacts.
TEST_F(PhysicsTest, ContactsNameTheBodyTheColliderBelongsToNow) {
    GameObject* ground = Ground();
    auto* groundLog = ground->AddComponent<ContactLog>();
    auto cart = [this](const char* name) {
        GameObject* go = scene.CreateGameObject(name);
        go->transform()->SetPosition({0, 1, 0});
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetUseGravity(false);
        return rb;
    };
    Rigidbody* first = cart("First");
    Rigidbody* second = cart("Second");
    GameObject* wheel = scene.CreateGameObject("Wheel", first->transform());
    wheel->transform()->SetLocalPosition({0, -0.45f, 0});
    wheel->AddComponent<SphereCollider>()->SetRadius(0.5f);
    Steps(3);
    ASSERT_EQ(groundLog->Count("CollisionEnter:Wheel"), 1);
    EXPECT_EQ(groundLog->otherBody, first);

    wheel->transform()->SetParent(second->transform());
    Steps(1);
    EXPECT_EQ(groundLog->otherBody, second) << "moved to the other body";
    second->SetEnabled(false);
    first->SetEnabled(false);
    Steps(2);
    EXPECT_EQ(groundLog->Count("CollisionExit:Wheel"), 1) << "static against static";
    EXPECT_EQ(groundLog->otherBody, nullptr);
}

TEST_F(PhysicsTest, ListenersAboveOrAddedLaterStillHearTheirContacts) {
    Ground();
    GameObject* cart = scene.CreateGameObject("Cart");
    cart->transform()->SetPosition({0, 2, 0});
    cart->AddComponent<Rigidbody>();
    auto* cartLog = cart->AddComponent<ContactLog>();
    GameObject* wheel = scene.CreateGameObject("Wheel", cart->transform());
    wheel->transform()->SetLocalPosition({0, -0.5f, 0});
    wheel->AddComponent<SphereCollider>()->SetRadius(0.5f);
    GameObject* crate = Box("Crate", {5, 0.98f, 0}, {1, 1, 1});
    crate->AddComponent<Rigidbody>();
    Steps(60);
    EXPECT_EQ(cartLog->Changes(), Strings{"CollisionEnter:Ground"}) << "the body's object hears its child";
    EXPECT_GT(cartLog->Count("CollisionStay:Ground"), 0);

    auto* crateLog = crate->AddComponent<ContactLog>();
    Steps(2);
    EXPECT_EQ(crateLog->Changes(), Strings{}) << "the crate has rested all along: stays, no enter";
    EXPECT_EQ(crateLog->Count("CollisionStay:Ground"), 2);
    crate->GetComponent<Rigidbody>()->SetPosition({5, 10, 0});
    Steps(1);
    EXPECT_EQ(crateLog->Changes(), Strings{"CollisionExit:Ground"});
}

// Adds a log to whatever it first touches, from inside the callback.
struct Recruiter : Component {
    ContactLog* recruited = nullptr;
    void OnCollisionEnter(Collision& c) override {
        if (!recruited) recruited = c.collider()->gameObject()->AddComponent<ContactLog>();
    }
};

// Who hears a contact is looked up again whenever a listener joins, a collider changes body or a body
// comes or goes: the new listener hears from the next side delivered on, even within the same event.
TEST_F(PhysicsTest, ListenersFollowCallbacksHierarchyAndBodies) {
    GameObject* ground = Ground();
    GameObject* post = Box("Post", {8, 1.5f, 0}, {1, 2, 1});
    auto* recruiter = post->AddComponent<Recruiter>();
    auto cart = [this](const char* name, glm::vec3 at) {
        GameObject* go = scene.CreateGameObject(name);
        go->transform()->SetPosition(at);
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetUseGravity(false);
        return rb;
    };
    Rigidbody* first = cart("First", {0, 1, 0});
    Rigidbody* second = cart("Second", {0, 1, 3});
    auto* secondLog = second->gameObject()->AddComponent<ContactLog>();
    GameObject* wheel = scene.CreateGameObject("Wheel", first->transform());
    wheel->transform()->SetLocalPosition({0, -0.45f, 0});
    wheel->AddComponent<SphereCollider>()->SetRadius(0.5f);
    Steps(3); // the wheel's side of its stays has been looked at, and heard nothing

    wheel->transform()->SetParent(second->transform());
    Steps(2);
    EXPECT_EQ(secondLog->Count("CollisionStay:Ground"), 2) << "the wheel now belongs to a body that listens";

    // Without its body the wheel is static; a ball resting against it makes its side be looked at.
    second->SetEnabled(false);
    GameObject* ball = Sphere("Ball", wheel->transform()->position() + glm::vec3(0.95f, 0, 0), 0.5f, true);
    ball->GetComponent<Rigidbody>()->SetUseGravity(false);
    Steps(2);
    const int heard = secondLog->Count("CollisionStay:Ground");
    EXPECT_EQ(secondLog->Count("CollisionStay:Ball"), 0);
    second->SetEnabled(true);
    Steps(2);
    EXPECT_EQ(secondLog->Count("CollisionStay:Ground"), heard + 2) << "its body is back";
    EXPECT_GT(secondLog->Count("CollisionStay:Ball") + secondLog->Count("CollisionEnter:Ball"), 0)
        << "and hears the ball";
    ball->SetActive(false);

    // The post is older than the wheel: its side of their first contact is delivered first and recruits
    // a log onto the wheel, whose own side of the same event follows.
    const glm::vec3 wheelOnCart = wheel->transform()->position() - second->transform()->position();
    second->SetPosition(glm::vec3(8, 1.3f, -0.9f) - wheelOnCart);
    Steps(1);
    ASSERT_NE(recruiter->recruited, nullptr);
    EXPECT_EQ(recruiter->recruited->gameObject(), wheel);
    EXPECT_EQ(recruiter->recruited->Count("CollisionEnter:Post"), 1);
    (void)ground;
}

TEST(CallbackMask, ContactCallbacksAreDetectedPerKind) {
    struct Trigger : Component {
        void OnTriggerStay(Collider&) override {}
    };
    struct Collide : Component {
        void OnCollisionExit(Collision&) override {}
    };
    struct Plain : Component {
        void Update() override {}
    };
    EXPECT_EQ(CallbackMaskOf<Trigger>(), kTriggerCallbacks | kTriggerStay);
    EXPECT_EQ(CallbackMaskOf<Collide>(), kCollisionCallbacks);
    EXPECT_EQ(CallbackMaskOf<Plain>(), kUpdate);
    EXPECT_EQ(CallbackMaskOf<ContactLog>(), kTriggerCallbacks | kCollisionCallbacks | kTriggerStay | kCollisionStay);
    EXPECT_EQ(CallbackMaskOf<Rigidbody>() & (kTriggerCallbacks | kCollisionCallbacks), 0);
}

TEST_F(PhysicsTest, EventsComeInIdOrderExitsFirst) {
    GameObject* zoneA = Box("ZoneA", {0, 0, 0}, {2, 2, 2});
    zoneA->GetComponent<BoxCollider>()->SetIsTrigger(true);
    GameObject* zoneB = Box("ZoneB", {10, 0, 0}, {2, 2, 2});
    zoneB->GetComponent<BoxCollider>()->SetIsTrigger(true);
    Physics::gravity = glm::vec3(0.0f);
    GameObject* runner = Sphere("Runner", {0, 0, 0}, 0.3f, true);
    auto* log = runner->AddComponent<ContactLog>();
    Steps(2);
    log->events.clear();
    runner->transform()->SetPosition({10, 0, 0});
    Steps(1);
    EXPECT_EQ(log->events, (Strings{"TriggerExit:ZoneA", "TriggerEnter:ZoneB"}));
}

} // namespace
} // namespace stampede::engine::test
