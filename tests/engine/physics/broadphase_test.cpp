// The broadphase's fat leaves: bodies on the move keep their leaves for several steps, every pair
// Bullet's own walk would meet is in the pair cache, pairs of leaves that parted are dropped, and
// queries still answer for the exact shapes, not the leaves.
#include <string>
#include <vector>

#include "PhysicsFixture.h"
#include "engine/physics/PhysicsWorldImpl.h"
#include "engine/physics/PhysicsWorldInternal.h"

namespace stampede::engine::test {
namespace {

using RC = RigidbodyConstraints;

// Runs straight on at a steady speed.
struct Straight : Component {
    Rigidbody* rb = nullptr;
    glm::vec3 velocity{0, 0, 4};
    void FixedUpdate() override { rb->SetVelocity(velocity); }
};

class FatLeaves : public PhysicsTest {
protected:
    static constexpr int kRunners = 8;
    FatLeaves() {
        Ground();
        // Posts along the way, so runners come to new things as they go.
        for (int i = 0; i < 12; ++i)
            Box("Post" + std::to_string(i), {float(i % 4) * 3 - 4.5f, 1.5f, float(i / 4) * 6 - 4},
                {0.3f, 2, 0.3f});
        // Side by side, closer than their leaves are wide but not touching.
        for (int i = 0; i < kRunners; ++i)
            runners.push_back(Runner("Runner" + std::to_string(i), {float(i) * 0.86f - 3, 1.5f, -10}));
        broadphase().checkShortcuts = true;
    }
    GameObject* Runner(const std::string& name, glm::vec3 at, float radius = 0.4f) {
        GameObject* go = Capsule(name, at, radius, 2, true, 3);
        auto* rb = go->GetComponent<Rigidbody>();
        rb->SetConstraints(RC::FreezeRotation);
        rb->SetUseGravity(false);
        rb->SetFriction(0);
        go->AddComponent<Straight>()->rb = rb;
        return go;
    }
    LayeredBroadphase& broadphase() { return world.impl().broadphase(); }
    btBroadphaseProxy* Proxy(GameObject* go) {
        if (auto* rb = go->GetComponent<Rigidbody>())
            return world.impl().BuiltBody(rb)->getBroadphaseHandle();
        const int slot = go->GetComponent<Collider>()->physicsSlot();
        return world.impl().cols[size_t(slot)].object->getBroadphaseHandle();
    }
    bool Paired(GameObject* a, GameObject* b) {
        return broadphase().getOverlappingPairCache()->findPair(Proxy(a), Proxy(b)) != nullptr;
    }
    const btDbvtVolume& Leaf(GameObject* go) { return static_cast<btDbvtProxy*>(Proxy(go))->leaf->volume; }

    // Runs the crowd past the posts; what the check mode saw must match Bullet's walks throughout.
    void Run(int steps) {
        Steps(5); // everyone placed and running
        broadphase().reinserted = broadphase().movingWalks = 0;
        Steps(steps);
        EXPECT_EQ(broadphase().shortcutMisses, 0);
        EXPECT_GT(broadphase().walksChecked, 0);
    }

    std::vector<GameObject*> runners;
};

// A runner at 4 m/s moves 8 cm a step, more than the leaf's margin: only the look ahead keeps it in
// its leaf (boxes are set twice a step, before the step and after it).
TEST_F(FatLeaves, RunnersKeepTheirLeavesForSeveralSteps) {
    const int steps = 50;
    Run(steps);
    EXPECT_GT(broadphase().reinserted, 0);
    EXPECT_LT(broadphase().reinserted, kRunners * steps / 2);
}

// Runners that meet each other: new leaves are walked against the moving set too, and neighbours
// whose leaves overlap are paired though their capsules do not touch.
TEST_F(FatLeaves, RunnersThatMeetArePairedByTheirLeaves) {
    Run(30);
    EXPECT_GT(broadphase().movingWalks, 0);
    for (int i = 0; i + 1 < kRunners; ++i)
        EXPECT_TRUE(Paired(runners[size_t(i)], runners[size_t(i + 1)])) << i;
}

// Runners that ignore each other, with nothing else moving: their new leaves meet only the fixed set.
TEST_F(FatLeaves, RunnersThatIgnoreEachOtherWalkOnlyTheFixedSet) {
    Physics::IgnoreLayerCollision(3, 3);
    Run(30);
    EXPECT_EQ(broadphase().movingWalks, 0);
    EXPECT_FALSE(Paired(runners[0], runners[1]));
    // Something that can meet them starts moving: it finds them, and they it.
    GameObject* ball =
        Sphere("Ball", runners[0]->transform()->position() + glm::vec3(0, 0, 0.8f), 0.3f, true);
    ball->GetComponent<Rigidbody>()->SetUseGravity(false);
    ball->AddComponent<Straight>()->rb = ball->GetComponent<Rigidbody>();
    Steps(10);
    EXPECT_EQ(broadphase().shortcutMisses, 0);
    EXPECT_TRUE(Paired(runners[0], ball));
}

// A body passing a post: paired while their leaves overlap (the shapes never touch), dropped once
// they have parted.
TEST_F(FatLeaves, PairsComeAndGoWithTheLeaves) {
    GameObject* post = Box("Lone post", {20, 1.5f, 0}, {0.3f, 2, 0.3f});
    // 5 cm apart: the exact boxes (with Bullet's contact margin) would not overlap either, the leaves
    // do by a centimetre.
    GameObject* passer = Runner("Passer", {20.5f, 1.5f, -2}, 0.3f);
    bool met = false;
    for (int i = 0; i < 60; ++i) {
        Steps(1);
        met |= Paired(passer, post);
    }
    EXPECT_TRUE(met);
    EXPECT_GT(passer->transform()->position().z, 2.0f);
    EXPECT_FALSE(Paired(passer, post));
    EXPECT_EQ(broadphase().shortcutMisses, 0);
}

// A fast body's leaf reaches well ahead of it; rays and overlaps there find nothing of it, and find it
// where its capsule is.
TEST_F(FatLeaves, QueriesAnswerForShapesNotLeaves) {
    GameObject* fast = runners[0];
    fast->GetComponent<Straight>()->velocity = {0, 0, 12};
    Steps(3);
    const glm::vec3 at = fast->transform()->position();
    const glm::vec3 ahead = at + glm::vec3(0, 0, 0.5f); // 10 cm in front of the capsule
    const btDbvtVolume& leaf = Leaf(fast);
    ASSERT_TRUE(leaf.Contain(btDbvtVolume::FromCR(ToBt(ahead), btScalar(0.02))));
    const int runnerLayer = worldinternal::LayerBit(3);
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast(ahead + glm::vec3(-2, 0, 0), {1, 0, 0}, hit, 4, runnerLayer));
    EXPECT_TRUE(Physics::OverlapSphere(ahead, 0.05f, runnerLayer).empty());
    ASSERT_TRUE(Physics::Raycast(at + glm::vec3(-2, 0, 0), {1, 0, 0}, hit, 4, runnerLayer));
    EXPECT_EQ(hit.collider->gameObject(), fast);
    const std::vector<Collider*> found = Physics::OverlapSphere(at, 0.05f, runnerLayer);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->gameObject(), fast);
}

} // namespace
} // namespace stampede::engine::test
