// Rigid bodies in a real world: falling, resting, gravity switches, kinematic pushes, forces,
// explosions, frozen axes, growing capsules, joints, bad input.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "PhysicsFixture.h"
#include "engine/core/Log.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/HingeJoint.h"

namespace stampede::engine::test {
namespace {

using RC = RigidbodyConstraints;

TEST_F(PhysicsTest, CapsuleFallsAndRestsOnBox) {
    Ground();
    GameObject* runner = Capsule("Runner", {0, 5, 0}, 0.5f, 2.0f, true);
    auto* rb = runner->GetComponent<Rigidbody>();
    // Keeps the capsule upright. Lying on its side it would rest with its centre at 1.0, not at
    // the 1.5 expected below.
    rb->SetConstraints(RC::FreezeRotation);

    // 20 steps are 0.4 s of free fall: the speed reaches about 3.9 m/s and the capsule has dropped
    // about 0.8 m, to roughly y = 4.2, well clear of the ground.
    Steps(20);
    EXPECT_LT(runner->transform()->position().y, 4.5f); // it is falling, and the Transform follows
    EXPECT_LT(rb->velocity().y, -1.0f);

    // The whole fall of 3.5 m takes a little under 0.85 s, or about 42 steps, so most of these 130
    // steps are time to settle.
    Steps(130);
    // Bottom of the capsule (1 below its centre) on the box top at 0.5.
    EXPECT_NEAR(runner->transform()->position().y, 1.5f, 0.03f);
    EXPECT_LT(glm::length(rb->velocity()), 0.05f);
    ExpectNear(rb->position(), runner->transform()->position(), 1e-5f, "body and Transform agree");
}

TEST_F(PhysicsTest, GravitySwitchedOffMidFallKeepsTheVelocity) {
    GameObject* ball = Sphere("Ball", {0, 50, 0}, 0.5f, true);
    auto* rb = ball->GetComponent<Rigidbody>();
    Steps(25); // 0.5 s
    const float v = rb->velocity().y;
    EXPECT_NEAR(v, -9.81f * 0.5f, 0.05f);

    // From here the speed must stay at about -4.9 m/s, so the next 0.5 s covers v * 0.5, about
    // 2.45 m, with no further acceleration.
    rb->SetUseGravity(false);
    const float y0 = ball->transform()->position().y;
    Steps(25);
    EXPECT_NEAR(rb->velocity().y, v, 1e-3f);
    EXPECT_NEAR(ball->transform()->position().y, y0 + v * 0.5f, 0.01f);

    // Gravity has to add to the speed kept so far: another 0.5 s brings it to about -9.8 m/s.
    rb->SetUseGravity(true);
    Steps(25);
    EXPECT_NEAR(rb->velocity().y, v - 9.81f * 0.5f, 0.05f);
}

// Drives a kinematic body by a fixed offset per physics step, starting from the body's own
// position. The speed is step / fixedDeltaTime, so 0.04 m per 0.02 s is 2 m/s. With a zero step it
// still calls MovePosition, but to the place where the body already is. rb must be set before the
// first FixedUpdate.
struct Mover : Component {
    Rigidbody* rb = nullptr;
    glm::vec3 step{0.0f};
    void FixedUpdate() override { rb->MovePosition(rb->position() + step); }
};

TEST_F(PhysicsTest, KinematicMovePositionPushesADynamicBody) {
    Ground();
    GameObject* crate = Box("Crate", {0, 1.0f, 0}, {1, 1, 1});
    crate->AddComponent<Rigidbody>()->SetConstraints(RC::FreezeRotation);
    GameObject* pusher = Box("Pusher", {-2, 1.0f, 0}, {1, 1, 1});
    auto* prb = pusher->AddComponent<Rigidbody>();
    prb->SetIsKinematic(true);
    auto* mover = pusher->AddComponent<Mover>();
    mover->rb = prb;
    mover->step = glm::vec3(2.0f * Time::fixedDeltaTime, 0, 0); // 2 m/s

    Steps(100); // 2 s: the pusher goes from -2 to 2
    EXPECT_NEAR(pusher->transform()->position().x, 2.0f, 0.05f);
    EXPECT_NEAR(prb->velocity().x, 2.0f, 0.05f); // a kinematic body's velocity comes from its moves
    // Both boxes are 1 wide, so with the pusher at 2 a crate touching it has its centre at 3. The
    // bound of 2.9 leaves 0.1 for overlap at the contact.
    EXPECT_GT(crate->transform()->position().x, 2.0f + 0.9f); // pushed ahead, not passed through
    EXPECT_NEAR(crate->transform()->position().y, 1.0f, 0.05f);
}

// A kinematic body left still settles like a static one; it must wake into contacts, queries and a
// velocity of its own the moment it moves again, and drop back to rest when it stops.
TEST_F(PhysicsTest, KinematicBodyAtRestForLongMovesAndStopsAgain) {
    GameObject* ground = Ground();
    GameObject* crate = Box("Crate", {0, 1.0f, 0}, {1, 1, 1});
    crate->AddComponent<Rigidbody>()->SetConstraints(RC::FreezeRotation);
    GameObject* pusher = Box("Pusher", {-2, 1.0f, 0}, {1, 1, 1});
    auto* prb = pusher->AddComponent<Rigidbody>();
    prb->SetIsKinematic(true);
    auto* mover = pusher->AddComponent<Mover>();
    mover->rb = prb;
    // One second with a zero step lets the pusher come to rest. The crate is 1 m away from it,
    // face to face, so it must not move at all.
    Steps(50);
    RaycastHit hit;
    // A ray straight down at x = -2 meets the pusher before the ground, which shows that a resting
    // body is still found by queries.
    ASSERT_TRUE(Physics::Raycast({-2, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), pusher);
    EXPECT_NEAR(crate->transform()->position().x, 0.0f, 1e-4f);

    // Changing the offset is the only wake-up call: no other method is used to tell the body that
    // it will move. 100 steps of 0.04 m take it from -2 to 2.
    mover->step = glm::vec3(2.0f * Time::fixedDeltaTime, 0, 0);
    Steps(100);
    EXPECT_NEAR(prb->velocity().x, 2.0f, 0.05f);
    EXPECT_GT(crate->transform()->position().x, 2.0f + 0.9f);

    mover->step = glm::vec3(0.0f);
    // The velocity is derived from the moves, so with zero moves it must fall to zero and not keep
    // the last 2 m/s.
    Steps(10);
    ExpectNear(prb->velocity(), glm::vec3(0.0f), 1e-5f, "stopped");
    ASSERT_TRUE(Physics::Raycast({-2, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), ground) << "the old place is empty";
    // The pusher must be found where it stopped and not only be missing from where it was; both
    // rays are needed to show that its shape moved in the world.
    ASSERT_TRUE(Physics::Raycast({2, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), pusher);
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsTransform) {
    Ground();
    GameObject* platform = Box("Platform", {0, 3, 0}, {2, 0.2f, 2});
    platform->AddComponent<Rigidbody>()->SetIsKinematic(true);
    Steps(5);
    EXPECT_NEAR(platform->transform()->position().y, 3.0f, 1e-5f); // no gravity for kinematic bodies
    // Sets the Transform directly and not through MovePosition. The step that follows carries the
    // new pose into the world, so the ray at x = 5 finds the platform with its top at 3 + 0.1.
    platform->transform()->SetPosition({5, 3, 0});
    Steps(1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({5, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), platform);
    EXPECT_NEAR(hit.point.y, 3.1f, 1e-4f);
}

TEST_F(PhysicsTest, TransformChangeTeleportsADynamicBody) {
    GameObject* ball = Sphere("Ball", {0, 10, 0}, 0.5f, true);
    auto* rb = ball->GetComponent<Rigidbody>();
    Steps(10);
    const glm::vec3 v = rb->velocity();
    // Moves the body between two steps. The new position must replace the simulated one, while the
    // fall speed of about -1.96 m/s gathered in 10 steps stays.
    ball->transform()->SetPosition({3, 20, 0});
    Steps(1);
    EXPECT_NEAR(ball->transform()->position().x, 3.0f, 1e-4f);
    // Velocity is updated first and position then uses the new velocity: -1.962 - 0.196 = -2.158
    // m/s, times 0.02 s gives a drop of 0.043 m from y = 20.
    EXPECT_NEAR(ball->transform()->position().y, 20.0f + (v.y - 9.81f * 0.02f) * 0.02f, 1e-3f);
    EXPECT_NEAR(rb->velocity().y, v.y - 9.81f * 0.02f, 1e-3f); // velocity kept
}

TEST_F(PhysicsTest, ForceModesChangeVelocityAsDocumented) {
    Physics::gravity = glm::vec3(0.0f);
    GameObject* ball = Sphere("Ball", {0, 0, 0}, 0.5f, true);
    auto* rb = ball->GetComponent<Rigidbody>();
    // A mass other than 1 is needed to tell the modes apart: Impulse and Force divide by it (10 /
    // 2 = 5), VelocityChange and Acceleration do not.
    rb->SetMass(2.0f);
    struct Case {
        ForceMode mode;
        float expectedDv; // for a push of 10 along x
        bool needsStep;
    } cases[] = {
        {ForceMode::Impulse, 5.0f, false},
        {ForceMode::VelocityChange, 10.0f, false},
        {ForceMode::Force, 10.0f / 2.0f * 0.02f, true},
        {ForceMode::Acceleration, 10.0f * 0.02f, true},
    };
    // Impulse and VelocityChange must show in the velocity at once, without a step. Force and
    // Acceleration act over one step of 0.02 s, giving 0.1 and 0.2. The velocity is zeroed each
    // time so that the cases do not add up.
    for (const Case& c : cases) {
        rb->SetVelocity(glm::vec3(0.0f));
        rb->AddForce({10, 0, 0}, c.mode);
        if (c.needsStep) Steps(1);
        EXPECT_NEAR(rb->velocity().x, c.expectedDv, 1e-4f) << int(c.mode);
    }
}

// The push falls off as 1 - distance / radius: at 2 of 10 it is 80 of 100, at 5 it is 50. Radius 0
// turns the fall-off off. The upward modifier lowers the origin used for the direction, so from
// (0, -2, 0) to (2, 0, 0) the push points along (1, 1, 0). Its strength is still 80, so the
// fall-off uses the real centre.
TEST_F(PhysicsTest, ExplosionDirectionUpwardModifierAndFallOff) {
    Physics::gravity = glm::vec3(0.0f);
    struct Case {
        const char* what;
        glm::vec3 at;
        float radius, upwards;
        glm::vec3 expected; // velocity after an impulse of 100 on a 1 kg body
    } cases[] = {
        {"straight away from the centre", {2, 0, 0}, 10, 0, {80, 0, 0}},
        {"half way to the edge: half the push", {5, 0, 0}, 10, 0, {50, 0, 0}},
        {"beyond the radius: nothing", {11, 0, 0}, 10, 0, {0, 0, 0}},
        {"radius 0 pushes fully at any distance", {0, 0, 30}, 0, 0, {0, 0, 100}},
        {"upward modifier lifts", {2, 0, 0}, 10, 2, glm::vec3(1, 1, 0) / std::sqrt(2.0f) * 80.0f},
    };
    for (const Case& c : cases) {
        GameObject* piece = Sphere("Piece", c.at, 0.25f, true);
        auto* rb = piece->GetComponent<Rigidbody>();
        // An impulse acts at once, so the velocity is read without a step and the piece is still
        // exactly at c.at.
        rb->AddExplosionForce(100, {0, 0, 0}, c.radius, c.upwards, ForceMode::Impulse);
        ExpectNear(rb->velocity(), c.expected, 1e-3f, c.what);
        DestroyImmediate(piece);
    }
}

TEST_F(PhysicsTest, ExplosionAsAForceActsForOneStep) {
    Physics::gravity = glm::vec3(0.0f);
    GameObject* piece = Sphere("Piece", {0, 0, 3}, 0.25f, true);
    auto* rb = piece->GetComponent<Rigidbody>();
    // No mode is given, and the default acts as a force over time. At 3 of 30 m the push is 30 *
    // 0.9 = 27, which over 0.02 s gives a 1 kg body 0.54 m/s.
    rb->AddExplosionForce(30, {0, 0, 0}, 30, 0);
    Steps(1);
    const float expected = 30.0f * (1.0f - 3.0f / 30.0f) * 0.02f;
    EXPECT_NEAR(rb->velocity().z, expected, 1e-4f);
    // With no gravity the speed stays at 0.54. If the force were kept after its step, these three
    // steps would raise it to about 2.16.
    Steps(3);
    EXPECT_NEAR(rb->velocity().z, expected, 1e-4f); // not applied again
}

TEST_F(PhysicsTest, FrozenAxisStaysFrozenUnderForcesAndContacts) {
    Ground();
    // A ramp that would push the body sideways.
    Box("Ramp", {0, 0.5f, 0}, {4, 0.5f, 4}, 0, glm::angleAxis(glm::radians(25.0f), glm::vec3(0, 0, 1)));
    GameObject* body = Sphere("Body", {0.3f, 3, 0}, 0.4f, true);
    auto* rb = body->GetComponent<Rigidbody>();
    rb->SetConstraints(RC::FreezePositionX);
    // Combines the new flag with the present ones, so that the frozen X axis is still in the mask
    // that is passed in.
    rb->SetConstraints(rb->constraints() | RC::FreezeRotation); // added to the existing ones
    EXPECT_EQ(rb->constraints(), RC::FreezePositionX | RC::FreezeRotation);
    const glm::quat q0 = body->transform()->rotation();

    // Tries the different ways in which motion could enter: force, impulse, a velocity set
    // directly, torque and an explosion, with the tilted ramp adding contact forces. None may
    // leave a trace in x or in the rotation.
    rb->AddForce({500, 0, 0});
    rb->AddForce({5, 0, 5}, ForceMode::Impulse);
    rb->SetVelocity({7, 0, 1});
    rb->AddTorque({0, 50, 50}, ForceMode::Impulse);
    rb->AddExplosionForce(200, {-1, 0, 0}, 10, 1, ForceMode::Impulse);
    Steps(60);
    EXPECT_NEAR(body->transform()->position().x, 0.3f, 1e-5f);
    EXPECT_NEAR(rb->velocity().x, 0.0f, 1e-6f);
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::fabs(glm::dot(body->transform()->rotation(), q0)), 1.0f, 1e-5f);
    EXPECT_GT(std::fabs(body->transform()->position().z), 0.1f); // the free axes still move
}

TEST_F(PhysicsTest, CapsuleGrownEveryStepKeepsItsBottomAndNeverRebuilds) {
    Ground();
    GameObject* giant = Capsule("Giant", {0, 1.5f, 0}, 0.5f, 2.0f, true);
    auto* rb = giant->GetComponent<Rigidbody>();
    rb->SetConstraints(RC::FreezeRotation);
    auto* capsule = giant->GetComponent<CapsuleCollider>();
    Steps(30);
    ASSERT_NEAR(giant->transform()->position().y, 1.5f, 0.03f);
    // Taken after the capsule has settled, so that building the scene does not count; any increase
    // during the growth fails the test at the end.
    const uint64_t rebuilds = world.rebuildCount();

    // Reaches full size at step 100 and holds it for the last 20 of the 120 steps. Radius goes
    // from 0.5 to 1.5 and height from 2 to 5. The centre rises by half the added height: at the
    // end it is 1.5, and 1.5 - 5 / 2 = -1, the same bottom as at the start.
    struct Grower : Component {
        CapsuleCollider* c = nullptr;
        int step = 0;
        void FixedUpdate() override {
            const float t = std::min(1.0f, ++step / 100.0f);
            const float h = 2.0f + 3.0f * t;
            c->SetRadius(0.5f + 1.0f * t);
            c->SetHeight(h);
            c->SetCenter({0, (h - 2.0f) / 2.0f, 0}); // bottom stays at -1 local
        }
    };
    giant->AddComponent<Grower>()->c = capsule;
    // Checked after every single step, because a capsule pushed out of the ground for a moment and
    // then settling again would pass a check made only at the end.
    for (int i = 0; i < 120; ++i) {
        Steps(1);
        ASSERT_NEAR(giant->transform()->position().y, 1.5f, 0.03f) << "step " << i;
        ASSERT_NEAR(capsule->bounds().min().y, 0.5f, 0.03f) << "step " << i;
    }
    EXPECT_FLOAT_EQ(capsule->radius(), 1.5f);
    EXPECT_NEAR(capsule->bounds().max().y, 0.5f + 5.0f, 0.04f);
    EXPECT_EQ(world.rebuildCount(), rebuilds);
    // The world sees the new size.
    RaycastHit hit;
    // x = 1.4 is outside the first radius of 0.5 and inside the final 1.5, so this ray meets the
    // capsule only if the world's shape has grown.
    ASSERT_TRUE(Physics::Raycast({1.4f, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, capsule);
}

TEST_F(PhysicsTest, ChildCollidersMakeOneCompoundBody) {
    Ground();
    GameObject* cart = scene.CreateGameObject("Cart");
    cart->transform()->SetPosition({0, 4, 0});
    auto* rb = cart->AddComponent<Rigidbody>();
    rb->SetConstraints(RC::FreezeRotation);
    // The cart has no collider of its own, so it can rest on the ground only if the child spheres
    // act as part of its body.
    for (float x : {-1.0f, 1.0f}) {
        GameObject* wheel = scene.CreateGameObject("Wheel", cart->transform());
        wheel->transform()->SetLocalPosition({x, -0.5f, 0});
        wheel->AddComponent<SphereCollider>()->SetRadius(0.5f);
    }
    GameObject* loose = Box("Loose", {10, 3, 0}, {1, 1, 1});
    Steps(120);
    // Wheels (bottom 1 below the cart) rest on the ground top.
    EXPECT_NEAR(cart->transform()->position().y, 1.5f, 0.03f);
    auto* wheel = cart->transform()->GetChild(0)->gameObject()->GetComponent<SphereCollider>();
    EXPECT_EQ(wheel->attachedRigidbody(), rb);
    EXPECT_EQ(loose->GetComponent<BoxCollider>()->attachedRigidbody(), nullptr);
    EXPECT_NEAR(loose->transform()->position().y, 3.0f, 1e-6f); // static: does not fall
    // Only the cart has a Rigidbody. The colliders are the ground, the two wheels and the loose
    // box.
    EXPECT_EQ(world.bodyCount(), 1);
    EXPECT_EQ(world.colliderCount(), 4);
}

TEST_F(PhysicsTest, NestedBodiesMoveOnTheirOwn) {
    // A ragdoll's bones are bodies under bodies: each keeps its own simulated pose.
    Ground();
    Box("Shelf", {5, 3, 0}, {2, 0.2f, 2});
    GameObject* hips = Sphere("Hips", {0, 10, 0}, 0.5f, true);
    GameObject* hand = scene.CreateGameObject("Hand", hips->transform());
    // This is a world position although the hand is a child of the hips at y = 10. The shelf's top
    // is at 3.1, so a sphere of radius 0.5 rests on it at 3.6 from the start.
    hand->transform()->SetPosition({5, 3.6f, 0});
    hand->AddComponent<SphereCollider>()->SetRadius(0.5f);
    auto* handBody = hand->AddComponent<Rigidbody>();
    // The hips need about 68 steps to fall 9 m, and during all of that the child must not be
    // carried down by its parent's Transform.
    Steps(100);
    EXPECT_NEAR(hips->transform()->position().y, 1.0f, 0.03f); // fell to the ground
    EXPECT_NEAR(hand->transform()->position().y, 3.6f, 0.03f); // rests on the shelf
    EXPECT_NEAR(handBody->position().y, 3.6f, 0.03f);
    // Moves the parent 19 m in one go, a much harder pull on the child's Transform than the fall
    // was.
    hips->GetComponent<Rigidbody>()->SetPosition({0, 20, 0});
    Steps(1);
    EXPECT_NEAR(hand->transform()->position().y, 3.6f, 0.03f); // not dragged along
    EXPECT_NEAR(hand->transform()->position().x, 5.0f, 0.03f);
}

TEST_F(PhysicsTest, LayerCollisionMatrixFromTheLayerTable) {
    // "Agent" is the name the fixture gave to layer 3. The second pair names a layer that does not
    // exist: it must cost one log line, while loading still succeeds and the first pair is
    // applied.
    const std::string path = (std::filesystem::temp_directory_path() / "stampede-layers-test.json").string();
    std::ofstream(path) << R"({"layers": [], "ignoreCollisions": [["Agent", "Agent"], ["Agent", "Nope"]]})";
    {
        LogCapture log;
        EXPECT_TRUE(Physics::LoadLayerCollisionMatrix(path));
        EXPECT_EQ(log.lines().size(), 1u); // the unknown layer
    }
    std::remove(path.c_str());
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(3, 3));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, 7));
    Ground(7);
    // Both start on the same vertical line, so if they collided the upper one would stay on the
    // lower one at about y = 2 and not reach 1.0.
    GameObject* low = Sphere("Low", {0, 1.0f, 0}, 0.5f, true, 3);
    GameObject* high = Sphere("High", {0, 3.0f, 0}, 0.5f, true, 3);
    Steps(60);
    // Agents fall through each other and both land on the ground.
    EXPECT_NEAR(low->transform()->position().y, 1.0f, 0.03f);
    EXPECT_NEAR(high->transform()->position().y, 1.0f, 0.03f);
    // The two now sit in the same place. The direction in which they separate is not fixed, so the
    // distances along the three axes are summed.
    Physics::IgnoreLayerCollision(3, 3, false);
    Steps(60);
    EXPECT_GT(std::fabs(low->transform()->position().x - high->transform()->position().x) +
                  std::fabs(low->transform()->position().z - high->transform()->position().z) +
                  std::fabs(low->transform()->position().y - high->transform()->position().y),
              0.5f); // colliding again: pushed apart
}

TEST_F(PhysicsTest, RemovingTheBodyLeavesItsCollidersStatic) {
    GameObject* parent = Sphere("Parent", {0, 5, 0}, 0.5f, true);
    Steps(5);
    DestroyImmediate(parent->GetComponent<Rigidbody>());
    // Read after the body is gone. From here on nothing may move the sphere, but the ray below
    // must still find its collider.
    const float y = parent->transform()->position().y;
    Steps(10);
    EXPECT_NEAR(parent->transform()->position().y, y, 1e-6f);
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, parent->GetComponent<SphereCollider>());
}

TEST_F(PhysicsTest, HingeLimitsTheSwing) {
    GameObject* arm = Box("Arm", {1, 5, 0}, {2, 0.2f, 0.2f});
    arm->AddComponent<Rigidbody>();
    auto* hinge = arm->AddComponent<HingeJoint>();
    // The arm is 2 long with its centre at x = 1, so this anchor is the world point (0, 5, 0). No
    // connected body is set, and the arm hangs from that fixed point.
    hinge->anchor = {-1, 0, 0}; // left end, in the arm's local space
    hinge->axis = {0, 0, 1};
    hinge->useLimits = true;
    hinge->limits = {-30, 30};
    Steps(150);
    // Gravity swings the free end down until the limit holds it at 30 degrees.
    EXPECT_NEAR(std::fabs(hinge->angle()), 30.0f, 3.0f);
    const glm::vec3 end = arm->transform()->TransformPoint({1, 0, 0});
    // Checks the angle from the geometry too, independently of what the joint reports. The end is
    // 2 from the pin, so at 30 degrees it has dropped 2 * sin(30) = 1, to y = 4.
    EXPECT_NEAR(std::asin((5.0f - end.y) / 2.0f) * Mathf::Rad2Deg, 30.0f, 3.0f);
    EXPECT_NEAR(arm->transform()->TransformPoint({-1, 0, 0}).y, 5.0f, 0.02f); // pinned at the anchor
}

TEST_F(PhysicsTest, CharacterJointSwingLimitsFollowTheirAxes) {
    GameObject* hips = Box("Hips", {0, 5, 0}, {0.4f, 0.4f, 0.4f});
    hips->AddComponent<Rigidbody>()->SetIsKinematic(true);
    // A limb sticking out sideways; gravity swings it down, about the axis perpendicular to both
    // the twist axis (x) and the swing axis (y): swing2 limits that, swing1 would not.
    GameObject* limb = Box("Limb", {1.2f, 5, 0}, {2, 0.2f, 0.2f});
    limb->AddComponent<Rigidbody>();
    auto* joint = limb->AddComponent<CharacterJoint>();
    joint->connectedBody = hips->GetComponent<Rigidbody>();
    // The limb's centre is at 1.2 and its half length is 1, so the joint sits at x = 0.2, on the
    // side face of the hips. The last check makes sure that it stays there.
    joint->anchor = {-1, 0, 0};
    joint->axis = {1, 0, 0};
    joint->swingAxis = {0, 1, 0};
    joint->swing1Limit = 60;
    joint->swing2Limit = 20;
    Steps(150);
    const glm::vec3 dir = glm::normalize(limb->transform()->TransformPoint({1, 0, 0}) -
                                         limb->transform()->TransformPoint({-1, 0, 0}));
    // The angle between the limb's long axis and its starting direction +x. The clamp is needed
    // because rounding can give a dot product just above 1, for which acos returns NaN.
    const float swing =
        std::acos(glm::clamp(glm::dot(dir, glm::vec3(1, 0, 0)), -1.0f, 1.0f)) * Mathf::Rad2Deg;
    EXPECT_GT(swing, 12.0f); // it did swing down
    EXPECT_LT(swing, 26.0f); // but stopped at the cone
    EXPECT_NEAR(limb->transform()->TransformPoint({-1, 0, 0}).x, 0.2f, 0.03f);
}

// Applies the torque again in every physics step, since a force-like push lasts for one step. This
// keeps the limb pressed against its limit.
struct Twister : Component {
    Rigidbody* rb = nullptr;
    glm::vec3 torque{0.0f};
    void FixedUpdate() override { rb->AddTorque(torque); }
};

TEST_F(PhysicsTest, CharacterJointTwistIsLimitedBothWays) {
    // Without gravity the limb does not swing down, so what is measured is twist about x alone.
    Physics::gravity = glm::vec3(0.0f);
    GameObject* hips = Box("Hips", {0, 5, 0}, {0.4f, 0.4f, 0.4f});
    hips->AddComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject* limb = Box("Limb", {1.2f, 5, 0}, {2, 0.3f, 0.3f});
    auto* rb = limb->AddComponent<Rigidbody>();
    auto* joint = limb->AddComponent<CharacterJoint>();
    joint->connectedBody = hips->GetComponent<Rigidbody>();
    joint->anchor = {-1, 0, 0};
    joint->lowTwistLimit = -10;
    joint->highTwistLimit = 50;
    auto* twister = limb->AddComponent<Twister>();
    twister->rb = rb;
    // Turning the up vector about x by an angle a gives (0, cos a, sin a), so atan2(z, y) returns
    // a with its sign. At 50 degrees that is about (0, 0.64, 0.77).
    auto twist = [&] {
        const glm::vec3 up = limb->transform()->rotation() * glm::vec3(0, 1, 0);
        return std::atan2(up.z, up.y) * Mathf::Rad2Deg; // about +x
    };
    twister->torque = {2, 0, 0};
    Steps(150);
    EXPECT_NEAR(twist(), 50.0f, 6.0f);
    twister->torque = {-2, 0, 0};
    Steps(150);
    EXPECT_NEAR(twist(), -50.0f, 6.0f); // the range is symmetric: +-max(|low|, |high|)
}

TEST_F(PhysicsTest, BadInputIsRefusedWithAWarning) {
    GameObject* ball = Sphere("Ball", {0, 10, 0}, 0.5f, true);
    auto* rb = ball->GetComponent<Rigidbody>();
    auto* sphere = ball->GetComponent<SphereCollider>();
    GameObject* crate = Box("Crate", {5, 0, 0}, {1, 2, 3});
    auto* box = crate->GetComponent<BoxCollider>();
    GameObject* pill = Capsule("Pill", {-5, 0, 0}, 0.5f, 2, false);
    auto* capsule = pill->GetComponent<CapsuleCollider>();
    // One step first, so that the setters below act on bodies which are already being simulated.
    Steps(1);
    // NaN needs cases of its own: every ordered comparison with it is false, so a test such as
    // "radius <= 0" would let it through.
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"velocity NaN",
         [&] {
             rb->SetVelocity({nan, 0, 0});
         }},
        {"angular velocity inf",
         [&] {
             rb->SetAngularVelocity({0, inf, 0});
         }},
        {"position inf",
         [&] {
             rb->SetPosition({inf, 0, 0});
         }},
        {"move NaN",
         [&] {
             rb->MovePosition({0, nan, 0});
         }},
        {"force NaN",
         [&] {
             rb->AddForce({nan, 0, 0}, ForceMode::Impulse);
         }},
        {"explosion NaN",
         [&] {
             rb->AddExplosionForce(nan, {0, 0, 0}, 5);
         }},
        {"mass zero", [&] { rb->SetMass(0); }},
        {"mass negative", [&] { rb->SetMass(-2); }},
        {"drag negative", [&] { rb->SetDrag(-1); }},
        {"box size zero",
         [&] {
             box->SetSize({0, 1, 1});
         }},
        {"box size negative",
         [&] {
             box->SetSize({1, -1, 1});
         }},
        {"sphere radius zero", [&] { sphere->SetRadius(0); }},
        {"capsule radius NaN", [&] { capsule->SetRadius(nan); }},
        {"capsule height negative", [&] { capsule->SetHeight(-1); }},
        {"centre inf",
         [&] {
             capsule->SetCenter({0, inf, 0});
         }},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the count covers that one call. A refused value must
        // give exactly one line, neither silence nor a repeated message.
        LogCapture log;
        c.act();
        EXPECT_EQ(log.lines().size(), 1u) << c.what;
        // EXPECT does not end the test, so without this check an empty capture would be indexed.
        if (!log.lines().empty()) {
            EXPECT_EQ(log.lines()[0].level, LogLevel::Warning) << c.what;
        }
    }
    // A warning alone is not enough: each refused call must also have left the earlier value in
    // place.
    EXPECT_FLOAT_EQ(rb->mass(), 1.0f);
    EXPECT_EQ(box->size(), glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(sphere->radius(), 0.5f);
    EXPECT_FLOAT_EQ(capsule->radius(), 0.5f);
    EXPECT_FLOAT_EQ(capsule->height(), 2.0f);
    {
        LogCapture log;
        // Gravity is a plain variable with no setter to refuse the value, so the bad vector is
        // noticed by the next step. That step also writes the last good gravity back, here the
        // fixture's -9.81.
        Physics::gravity = glm::vec3(0, nan, 0);
        Steps(1);
        EXPECT_TRUE(log.Contains(LogLevel::Warning,
                                 "Physics.gravity: not a finite vector; keeping the previous gravity"));
        EXPECT_EQ(Physics::gravity, glm::vec3(0, -9.81f, 0));
    }
    // A Transform set to NaN by mistake never reaches the world.
    {
        LogCapture log;
        // A Transform accepts the value, so the check comes when the step reads the pose. The body
        // then keeps its own last position.
        ball->transform()->SetPosition({nan, 0, 0});
        Steps(1);
        EXPECT_EQ(log.Count("Rigidbody on \"Ball\": Transform pose is not finite; the body keeps its pose"),
                  1);
        EXPECT_TRUE(std::isfinite(rb->position().x));
    }
    Steps(10);
    EXPECT_TRUE(std::isfinite(rb->position().y));
    EXPECT_LT(rb->position().y, 10.0f); // still simulated
}

// Builds its own engine, scene and world, so that nothing is carried from one run to the next. The
// balls are 1 wide and 1 apart in height but shifted sideways in x and z, ball 7 to (0.9, 9, 0.2),
// so the pile topples with many contacts. In such a pile, small differences grow quickly.
std::vector<glm::vec3> RunPile() {
    Engine engine(EngineConfig{.headless = true, .simulatedFrameTime = 0.02f});
    Scene s("Run");
    PhysicsWorld world;
    GameObject* g = s.CreateGameObject("G");
    g->AddComponent<BoxCollider>()->SetSize({20, 1, 20});
    std::vector<GameObject*> balls;
    for (int i = 0; i < 20; ++i) {
        GameObject* go = s.CreateGameObject("Ball");
        go->transform()->SetPosition({0.3f * float(i % 4), 2.0f + float(i), 0.2f * float(i % 3)});
        go->AddComponent<SphereCollider>()->SetRadius(0.5f);
        go->AddComponent<Rigidbody>();
        balls.push_back(go);
    }
    engine.StepFrames(120);
    std::vector<glm::vec3> out;
    for (GameObject* b : balls)
        out.push_back(b->transform()->position());
    // Positions are copied out as values because the scene and its objects end with this function.
    return out;
}

// The gyroscopic term is left out only for bodies that do not spin: a spinning box with unequal axes
// still tumbles (its angular velocity turns while its angular momentum stays).
TEST_F(PhysicsTest, SpinningBodyStillTumbles) {
    Physics::gravity = glm::vec3(0.0f);
    // The sides 1, 2 and 4 give a solid box inertias in the ratio 20 : 17 : 5 about x, y and z.
    // With equal ones the spin axis would not turn and there would be nothing to test.
    GameObject* brick = Box("Brick", {0, 5, 0}, {1, 2, 4});
    auto* rb = brick->AddComponent<Rigidbody>();
    Steps(1);
    const glm::vec3 w0(1.0f, 2.0f, 0.5f);
    rb->SetAngularVelocity(w0);
    Steps(50);
    const glm::vec3 w1 = rb->angularVelocity();
    // Both vectors are normalised, so this is the change of direction alone, whatever happens to
    // the spin rate.
    const float turned = glm::degrees(std::acos(glm::dot(glm::normalize(w0), glm::normalize(w1))));
    EXPECT_GT(turned, 10.0f);
    GameObject* still = Box("Still", {10, 5, 0}, {1, 2, 4});
    auto* frozen = still->AddComponent<Rigidbody>();
    frozen->SetConstraints(RigidbodyConstraints::FreezeRotation);
    // Gives the second box linear motion, so its steps are not those of a body at rest. Its spin
    // and rotation are then compared exactly: not even a rounding error may enter.
    frozen->SetVelocity({1, 0, 0});
    Steps(20);
    EXPECT_EQ(frozen->angularVelocity(), glm::vec3(0.0f));
    EXPECT_EQ(still->transform()->rotation(), glm::quat(1, 0, 0, 0));
}

// Compares without a tolerance on purpose. State left over from the first run, or contacts solved
// in another order, would show up as a small difference in some ball.
TEST(PhysicsDeterminism, SameInputsGiveTheSameResult) {
    const auto a = RunPile();
    const auto b = RunPile();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i], b[i]) << i;
}

TEST_F(PhysicsTest, InterpolatedBodyShowsABlendBetweenSteps) {
    engine.SetSimulatedFrameTime(0.01f); // two frames per step
    GameObject* ball = Sphere("Ball", {0, 100, 0}, 0.5f, true);
    auto* rb = ball->GetComponent<Rigidbody>();
    rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
    rb->SetVelocity({10, 0, 0});
    Physics::gravity = glm::vec3(0.0f);
    // The first step moves the body to x = 0.2. The next frame falls half way between steps, so
    // the Transform shows about 0.1 while the body stays at 0.2.
    Steps(2); // one step
    Steps(1); // half-way frame, no step
    const float shown = ball->transform()->position().x;
    const float simulated = rb->position().x;
    EXPECT_NEAR(simulated - shown, 0.1f, 0.02f); // half a step (10 m/s * 0.01 s) behind
    Steps(1); // a step: the simulation continues from its own pose, not the shown one
    // The body must go from 0.2 to 0.4. Continuing from the shown pose would give only 0.3, and
    // the ball would lose speed on screen and in the world.
    EXPECT_NEAR(rb->position().x, simulated + 0.2f, 1e-4f);
}

TEST(PhysicsWorldLifetime, JoinsLiveComponentsAndSurvivesEitherDestructionOrder) {
    Engine engine(EngineConfig{.headless = true, .simulatedFrameTime = 0.02f});
    // Held by pointer so that the test can destroy the scene while a world still exists.
    auto scene = std::make_unique<Scene>("S");
    GameObject* ball = scene->CreateGameObject("Ball");
    ball->transform()->SetPosition({0, 10, 0});
    ball->AddComponent<SphereCollider>();
    ball->AddComponent<Rigidbody>();
    {
        PhysicsWorld world; // created after the components went live
        EXPECT_EQ(world.bodyCount(), 1);
        engine.StepFrames(10);
        EXPECT_LT(ball->transform()->position().y, 10.0f);
    }
    EXPECT_EQ(PhysicsWorld::Get(), nullptr);
    ball->GetComponent<Rigidbody>()->SetVelocity({1, 0, 0}); // no world: a no-op
    // The same ball joins a second world, so the end of the first one must have left the
    // components able to register again.
    PhysicsWorld world2;
    EXPECT_EQ(world2.bodyCount(), 1);
    // Destroys the ball too, so its body and collider have to leave the world by themselves. The
    // steps that follow would reach dead objects if one were still listed.
    scene.reset(); // scene first, world after
    EXPECT_EQ(world2.bodyCount(), 0);
    EXPECT_EQ(world2.colliderCount(), 0);
    engine.StepFrames(2);
}

} // namespace
} // namespace stampede::engine::test
