// What a transform keeps between changes: the inverse of its world matrix, and whether all its
// children are marked changed already. Whatever moved in between, and however reads interleave, the
// kept inverse must be exactly the inverse of the matrix it reports, and every transform below a
// change must report a new version and place.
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

TEST(TransformInverse, SiblingsAndCousinsSeeEveryChangeWhicheverWasRead) {
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Marks"};
    Transform* root = scene.CreateGameObject("Root")->transform();
    Transform* a = scene.CreateGameObject("A", root)->transform();
    Transform* b = scene.CreateGameObject("B", root)->transform();
    Transform* a1 = scene.CreateGameObject("A1", a)->transform();
    Transform* b1 = scene.CreateGameObject("B1", b)->transform();
    a->SetLocalPosition({1, 0, 0});
    b->SetLocalPosition({-1, 0, 0});
    a1->SetLocalPosition({0, 1, 0});
    b1->SetLocalPosition({0, 0, 1});
    const std::array<Transform*, 4> below{a, b, a1, b1};
    const std::array<glm::vec3, 4> offset{glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(1, 1, 0),
                                          glm::vec3(-1, 0, 1)};
    std::array<uint32_t, 4> seen{};
    for (size_t k = 0; k < below.size(); ++k)
        seen[k] = below[k]->version();
    // Which transforms are read between two changes of the root (bit k: below[k]; none, one, some).
    const int reads[] = {0, 0b0100, 0, 0b0001, 0b1010, 0, 0, 0b1111, 0b0010, 0b1000, 0};
    for (int i = 0; i < int(std::size(reads)); ++i) {
        root->SetPosition({0, 0, float(i + 1)});
        for (size_t k = 0; k < below.size(); ++k)
            if (reads[i] & (1 << k)) (void)below[k]->version();
        root->SetPosition({float(i + 1), 0, float(i + 1)});
        for (size_t k = 0; k < below.size(); ++k) {
            const uint32_t now = below[k]->version();
            EXPECT_NE(now, seen[k]) << "change " << i << ", transform " << below[k]->gameObject()->name;
            seen[k] = now;
            const glm::vec3 want = glm::vec3(float(i + 1), 0, float(i + 1)) + offset[k];
            const glm::vec3 got = below[k]->position();
            EXPECT_NEAR(glm::distance(got, want), 0.0f, 1e-5f)
                << "change " << i << ", " << below[k]->gameObject()->name;
        }
    }
    // A child added under a parent whose children were all marked is not taken for marked.
    root->SetPosition({0, 5, 0});
    Transform* late = scene.CreateGameObject("Late")->transform();
    late->SetParent(a, false);
    const uint32_t lateSeen = late->version();
    root->SetPosition({0, 6, 0});
    EXPECT_NE(late->version(), lateSeen);
    EXPECT_NEAR(late->position().y, 6.0f, 1e-5f);
}

} // namespace
} // namespace stampede::engine
