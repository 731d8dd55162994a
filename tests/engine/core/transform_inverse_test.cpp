// A transform keeps the inverse of its world matrix between changes. Whatever moved in between, and
// however reads interleave, the kept inverse must be exactly the inverse of the matrix it reports.
#include <array>

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace stampede::engine {
namespace {

void ExpectExactInverse(const Transform* t, const char* when) {
    const glm::mat4 want = glm::inverse(t->localToWorldMatrix());
    const glm::mat4 got = t->worldToLocalMatrix();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            ASSERT_EQ(got[c][r], want[c][r]) << when << " [" << c << "][" << r << "]";
    const glm::vec3 p(1.5f, -2.0f, 7.0f);
    EXPECT_EQ(t->InverseTransformPoint(p), glm::vec3(want * glm::vec4(p, 1))) << when;
}

TEST(TransformInverse, FollowsEveryChangeAboveAndBelow) {
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Inverse"};
    Transform* root = scene.CreateGameObject("Root")->transform();
    Transform* mid = scene.CreateGameObject("Mid", root)->transform();
    Transform* leaf = scene.CreateGameObject("Leaf", mid)->transform();
    mid->SetLocalPosition({0, 1, 0});
    leaf->SetLocalPosition({0, 0, 2});

    // Each change is followed by reads of different transforms, so kept inverses of some are older than
    // the change and must not be reused.
    struct Change {
        const char* name;
        Transform* moved;
        glm::vec3 position;
        glm::vec3 euler;
        glm::vec3 scale;
    };
    const std::array<Change, 6> changes{{
        {"root moved", root, {3, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {"root turned", root, {3, 0, 0}, {0, 40, 0}, {1, 1, 1}},
        {"mid scaled", mid, {0, 1, 0}, {0, 0, 0}, {2, 0.5f, 1}},
        {"leaf moved", leaf, {1, 2, 3}, {10, 0, 5}, {1, 1, 1}},
        {"root moved twice unread", root, {-4, 2, 0}, {0, 0, 30}, {1, 1, 1}},
        {"root scaled", root, {-4, 2, 0}, {0, 0, 30}, {0.5f, 0.5f, 0.5f}},
    }};
    for (Transform* t : {root, mid, leaf})
        ExpectExactInverse(t, "before");
    for (const Change& c : changes) {
        c.moved->SetLocalPosition(c.position);
        c.moved->SetLocalEulerAngles(c.euler);
        c.moved->SetLocalScale(c.scale);
        ExpectExactInverse(leaf, c.name);
        ExpectExactInverse(mid, c.name);
        ExpectExactInverse(root, c.name);
    }
    // A child placed in world space under a parent whose inverse is kept lands where it was asked to.
    leaf->SetPosition({5, 6, 7});
    const glm::vec3 back = leaf->position();
    EXPECT_NEAR(back.x, 5.0f, 1e-4f);
    EXPECT_NEAR(back.y, 6.0f, 1e-4f);
    EXPECT_NEAR(back.z, 7.0f, 1e-4f);
    // Reparenting changes what the leaf's matrix is made of.
    leaf->SetParent(root, true);
    ExpectExactInverse(leaf, "reparented");
}

} // namespace
} // namespace stampede::engine
