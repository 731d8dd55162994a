// The Transform caches physics sync relies on: a descendant's version changes and its world matrix is
// recomputed after every ancestor change, however reads and changes interleave.
#include "PhysicsFixture.h"

namespace stampede::engine::test {
namespace {

class TransformCache : public ::testing::Test {
protected:
    TransformCache() {
        root = scene.CreateGameObject("Root")->transform();
        mid = scene.CreateGameObject("Mid", root)->transform();
        leaf = scene.CreateGameObject("Leaf", mid)->transform();
        mid->SetLocalPosition({0, 1, 0});
        leaf->SetLocalPosition({0, 0, 2});
    }
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Cache"};
    Transform *root, *mid, *leaf;
};

TEST_F(TransformCache, EveryAncestorChangeIsSeenWhateverWasReadBetween) {
    // Each step changes the root; what is read in between varies. After each change the leaf must
    // report a new version (against its last read) and its new world position.
    enum Read { Nothing, LeafVersion, LeafPosition, MidPosition, RootVersion };
    const Read reads[] = {LeafVersion, Nothing,     Nothing,     LeafPosition, MidPosition,
                          Nothing,     RootVersion, LeafVersion, LeafPosition, Nothing};
    uint32_t seen = leaf->version();
    for (int i = 0; i < int(std::size(reads)); ++i) {
        root->SetPosition({float(i + 1), 0, 0});
        switch (reads[i]) {
        case Nothing:
            break;
        case LeafVersion:
            (void)leaf->version();
            break;
        case LeafPosition:
            (void)leaf->position();
            break;
        case MidPosition:
            (void)mid->position();
            break;
        case RootVersion:
            (void)root->version();
            break;
        }
        root->SetPosition({float(i + 1), 0, 0.5f});
        const uint32_t now = leaf->version();
        EXPECT_NE(now, seen) << "change " << i;
        seen = now;
        ExpectNear(leaf->position(), {float(i + 1), 1, 2.5f}, 1e-5f, "leaf follows the root");
        EXPECT_EQ(leaf->version(), seen) << "reading alone changes nothing";
    }
}

TEST_F(TransformCache, ReparentingUnderAChangedParentKeepsFollowingIt) {
    Transform* other = scene.CreateGameObject("Other")->transform();
    Transform* child = scene.CreateGameObject("Child", other)->transform();
    (void)child->version();
    (void)child->position();
    root->SetPosition({5, 0, 0}); // root and everything below now changed, nothing read yet
    child->SetParent(mid, false);
    child->SetLocalPosition({0, 0, 1});
    uint32_t seen = child->version();
    ExpectNear(child->position(), {5, 1, 1}, 1e-5f);
    root->SetPosition({7, 0, 0});
    EXPECT_NE(child->version(), seen);
    ExpectNear(child->position(), {7, 1, 1}, 1e-5f);
    seen = child->version();
    mid->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    EXPECT_NE(child->version(), seen);
    ExpectNear(child->position(), {8, 1, 0}, 1e-5f);
}

// The consumer: static colliders on children are re-read by version at every step.
TEST_F(PhysicsTest, StaticChildColliderFollowsItsMovingGrandparent) {
    GameObject* rig = scene.CreateGameObject("Rig");
    GameObject* arm = scene.CreateGameObject("Arm", rig->transform());
    GameObject* pad = scene.CreateGameObject("Pad", arm->transform());
    pad->transform()->SetLocalPosition({0, 0, 3});
    pad->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
    for (int i = 0; i < 6; ++i) {
        const float x = float(i) * 2.0f;
        rig->transform()->SetPosition({x, 0, 0});
        if (i % 2) (void)pad->transform()->version(); // someone else reads between the moves
        rig->transform()->SetPosition({x, 0.5f, 0});
        Steps(1);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({x, 10, 3}, {0, -1, 0}, hit, 20)) << "move " << i;
        EXPECT_EQ(hit.collider->gameObject(), pad);
        EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);
        EXPECT_FALSE(Physics::Raycast({x - 2, 10, 3}, {0, -1, 0}, 20)) << "not left behind, move " << i;
    }
}

} // namespace
} // namespace stampede::engine::test
