// Simulated bodies on the move: the turns the step takes from earlier ones and the boxes it refreshes
// once must be bit for bit what Bullet's own walk gives, for runners facing their way, bodies that
// spin, bodies pushed out of the ground, teleported, resized or switched to continuous collision.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "PhysicsFixture.h"
#include "engine/physics/PhysicsWorldImpl.h"

namespace stampede::engine::test {
namespace {

using RC = RigidbodyConstraints;

// Runs forward, facing its way as the crowd does; turns now and then.
struct Runner : Component {
    Rigidbody* rb = nullptr;
    glm::vec3 velocity{0, 0, 4};
    void FixedUpdate() override {
        rb->SetVelocity(velocity);
        if (velocity != glm::vec3(0.0f))
            rb->SetRotation(glm::quatLookAt(-glm::normalize(velocity), glm::vec3(0, 1, 0)));
    }
};

class MovingBodies : public PhysicsTest {
protected:
    MovingBodies() {
        Ground();
        // Tiles on the ground, so both broadphase trees have branches where the runners are.
        for (int i = 0; i < 24; ++i)
            Box("Tile" + std::to_string(i), {float(i % 8) * 3 - 12, 0.45f, float(i / 8) * 3 - 12},
                {3, 0.1f, 3});
        // A row of runners on their own layer, and a few other bodies.
        for (int i = 0; i < 16; ++i) {
            GameObject* go =
                Capsule("Runner" + std::to_string(i), {float(i) * 1.5f - 12, 1.45f, -10}, 0.4f, 2, true, 3);
            auto* rb = go->GetComponent<Rigidbody>();
            rb->SetConstraints(RC::FreezeRotation);
            rb->SetUseGravity(false);
            rb->SetFriction(0);
            auto* runner = go->AddComponent<Runner>();
            runner->rb = rb;
            runners.push_back(runner);
        }
        // A trigger riding on a runner, as the crowd's reach zones do.
        GameObject* reach = scene.CreateGameObject("Reach");
        reach->transform()->SetParent(runners[0]->transform(), false);
        // Off the runner's axes, so placing it takes real products.
        reach->transform()->SetLocalPositionAndRotation({0.1f, 0.2f, 1},
                                                        glm::angleAxis(0.5f, glm::normalize(glm::vec3(1, 1, 0))));
        auto* zone = reach->AddComponent<SphereCollider>();
        zone->SetRadius(0.5f);
        zone->SetIsTrigger(true);
        this->reach = zone;
        // Sinking into the ground: the solver's push moves it every step.
        GameObject* heavy = Capsule("Sunk", {8, 1.3f, 0}, 0.4f, 2, true);
        heavy->GetComponent<Rigidbody>()->SetConstraints(RC::FreezeRotation);
        tumbler = Box("Tumbler", {-8, 3, 0}, {1, 0.5f, 2});
        auto* tumbling = tumbler->AddComponent<Rigidbody>();
        tumbling->SetAngularVelocity({2, 5, 1});
        tumbling->SetDrag(0.5f); // damped unlike the runners, turns damped like theirs
        auto* around = tumbler->AddComponent<SphereCollider>();
        around->SetRadius(1.5f);
        around->SetIsTrigger(true);
        aura = around;
        // One collider on a tilted, shifted child: the body's frame is turned against its object's, so
        // the poses between them go through real products (not products with an identity).
        leaning = scene.CreateGameObject("Leaning");
        leaning->transform()->SetPosition({10, 2.5f, -6});
        leaning->AddComponent<Rigidbody>()->SetAngularVelocity({0.5f, 1, 0});
        GameObject* part = scene.CreateGameObject("LeaningPart");
        part->transform()->SetParent(leaning->transform(), false);
        part->transform()->SetLocalPositionAndRotation({0.3f, 0.2f, -0.1f},
                                                       glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3))));
        part->AddComponent<CapsuleCollider>()->SetRadius(0.3f);
        leaning->layer = part->layer = 3; // with the runners, so it meets what they meet
        ball = Sphere("Ball", {0, 4, 5}, 0.3f, true);
        ball->GetComponent<Rigidbody>()->SetAngularDrag(0.3f); // and the other way round
        stepped().checkShortcuts = true;
        broadphase().checkShortcuts = true;
        world.impl().segmentBoxCheck().on = true;
    }
    SteppedWorld& stepped() { return world.impl().stepped(); }
    LayeredBroadphase& broadphase() { return world.impl().broadphase(); }
    int RunCases(); // steps made

    std::vector<Runner*> runners;
    GameObject* tumbler = nullptr;
    GameObject* ball = nullptr;
    GameObject* leaning = nullptr;
    Collider* reach = nullptr;
    Collider* aura = nullptr;
};

// Each change, then steps: what the shortcuts give must equal Bullet's walk, and the runners' turns
// are reused (the shortcut is taken at all).
int MovingBodies::RunCases() {
    int steps = 0;
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"running", [] {}},
        {"turning",
         [this] {
             runners[0]->velocity = {3, 0, 3};
             runners[1]->velocity = {-1, 0, 4};
         }},
        {"spun",
         [this] {
             tumbler->GetComponent<Rigidbody>()->SetAngularVelocity({-4, 1, 3});
         }},
        {"teleported",
         [this] {
             runners[2]->rb->SetPosition({0, 1.45f, 12});
         }},
        {"resized", [this] { runners[3]->GetComponent<CapsuleCollider>()->SetRadius(0.6f); }},
        {"rotation freed", [this] { runners[4]->rb->SetConstraints(RC::None); }},
        {"continuous",
         [this] {
             auto* rb = ball->GetComponent<Rigidbody>();
             rb->SetCollisionDetectionMode(CollisionDetectionMode::ContinuousSpeculative);
             rb->SetVelocity({0, -60, 0});
         }},
        {"new runner",
         [this] {
             GameObject* go = Capsule("Late", {3, 1.45f, -4}, 0.4f, 2, true);
             go->GetComponent<Rigidbody>()->SetConstraints(RC::FreezeRotation);
             go->GetComponent<Rigidbody>()->SetVelocity({0, 0, 2});
         }},
        {"runner gone", [this] { runners[5]->gameObject()->SetActive(false); }},
        {"standing", [this] { runners[6]->velocity = {0, 0, 0}; }},
        {"leaning body turned",
         [this] {
             leaning->GetComponent<Rigidbody>()->SetRotation(glm::angleAxis(0.3f, glm::vec3(0, 1, 0)));
         }},
        {"friction changed", [this] { runners[7]->rb->SetFriction(0.8f); }},
        {"fixed step changed", [] { Time::fixedDeltaTime = 0.025f; }},
    };
    for (const Case& c : cases) {
        c.change();
        const int reused = stepped().turnsReused;
        SegmentBoxAlgorithm::Check& contacts = world.impl().segmentBoxCheck();
        const int checked = contacts.checked;
        Steps(6);
        steps += 6;
        EXPECT_EQ(stepped().shortcutMisses, 0) << c.what;
        EXPECT_EQ(contacts.misses, 0) << c.what;
        EXPECT_GT(contacts.checked, checked) << c.what;
        contacts.misses = 0;
        EXPECT_GT(stepped().turnsReused, reused) << c.what;
        stepped().shortcutMisses = 0;
        // The riding triggers are found where their bodies are now.
        const glm::vec3 at = runners[0]->transform()->TransformPoint({0, 0, 1});
        const std::vector<Collider*> found =
            Physics::OverlapSphere(at, 0.1f, ~0, QueryTriggerInteraction::Collide);
        EXPECT_NE(std::find(found.begin(), found.end(), reach), found.end()) << c.what;
        const std::vector<Collider*> aroundTumbler =
            Physics::OverlapSphere(tumbler->transform()->position() + glm::vec3(1.4f, 0, 0), 0.05f, ~0,
                                   QueryTriggerInteraction::Collide);
        EXPECT_NE(std::find(aroundTumbler.begin(), aroundTumbler.end(), aura), aroundTumbler.end()) << c.what;
    }
    Time::fixedDeltaTime = 0.02f;
    EXPECT_EQ(broadphase().shortcutMisses, 0);
    EXPECT_GT(broadphase().walksChecked, 0);
    return steps;
}

// Every body can meet every other: the moving set is walked against itself.
TEST_F(MovingBodies, ShortcutsMatchBulletWhileBodiesMove) {
    RunCases();
}

// Runners ignore each other: only what can meet something moving is walked against the moving set.
TEST_F(MovingBodies, ShortcutsMatchBulletWhileRunnersIgnoreEachOther) {
    Physics::IgnoreLayerCollision(3, 3);
    const int steps = RunCases();
    // New leaves are walked one by one, several a step.
    EXPECT_GT(broadphase().walksChecked, 2 * steps);
}

} // namespace
} // namespace stampede::engine::test
