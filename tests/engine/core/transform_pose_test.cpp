// A transform's world matrix and world position are worked out without the general matrix products:
// they must still be the very numbers those products give (game results depend on every bit), for
// roots and children, turned and scaled, whether the position is read before or after the matrix; a
// child's kept world rotation must follow every change above it.
#include <array>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace stampede::engine {
namespace {

glm::quat RotationProduct(const Transform* t) {
    return t->parent() ? RotationProduct(t->parent()) * t->localRotation() : t->localRotation();
}

glm::mat4 Products(const Transform* t) {
    const glm::mat4 local = glm::translate(glm::mat4(1.0f), t->localPosition()) *
                            glm::toMat4(t->localRotation()) * glm::scale(glm::mat4(1.0f), t->localScale());
    return t->parent() ? Products(t->parent()) * local : local;
}

void ExpectSameMatrix(const glm::mat4& got, const glm::mat4& want, const char* when) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            ASSERT_EQ(got[c][r], want[c][r]) << when << " [" << c << "][" << r << "]";
}

TEST(TransformPose, MatrixAndPositionAreTheProductsExactly) {
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Pose"};
    Transform* root = scene.CreateGameObject("Root")->transform();
    Transform* mid = scene.CreateGameObject("Mid", root)->transform();
    Transform* leaf = scene.CreateGameObject("Leaf", mid)->transform();
    const std::array<Transform*, 3> chain{root, mid, leaf};

    struct Pose {
        glm::vec3 position;
        glm::vec3 euler;
        glm::vec3 scale;
    };
    // Awkward numbers on purpose: any change in how products are summed shows in the last bits.
    const std::array<Pose, 5> poses{{
        {{0.1f, 0.2f, 0.3f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
        {{-3.7f, 1.3f, 12.9f}, {17.0f, 33.3f, -61.0f}, {1.0f, 1.0f, 1.0f}},
        {{101.1f, -0.07f, 7.77f}, {-89.0f, 12.5f, 0.3f}, {0.3f, 2.7f, 1.1f}},
        {{1e-3f, 5e3f, -2.2f}, {179.0f, -45.5f, 91.0f}, {-1.0f, 0.5f, 3.0f}},
        {{-0.0f, 0.0f, -9.1f}, {0.0f, 123.4f, 0.0f}, {0.25f, 0.25f, 0.25f}},
    }};
    for (size_t k = 0; k < 4 * poses.size(); ++k) {
        // Each round moves one transform of the chain, so parents and children change in every order.
        Transform* moved = chain[k % chain.size()];
        const Pose& p = poses[(k * 3 + 1) % poses.size()];
        moved->SetLocalPosition(p.position);
        moved->SetLocalEulerAngles(p.euler);
        moved->SetLocalScale(p.scale);
        // Positions read first (the matrix is stale), then the matrices, then the positions again.
        std::array<glm::vec3, 3> early{};
        for (size_t i = 0; i < chain.size(); ++i)
            early[i] = chain[i]->position();
        // World rotations are kept between reads: every change above must show, read or not since.
        for (size_t i = 0; i < chain.size(); ++i) {
            if ((k + i) % 2 == 0) continue; // some left unread this round
            const glm::quat want = RotationProduct(chain[i]);
            const glm::quat got = chain[i]->rotation();
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(got[c], want[c]) << "round " << k << ", " << chain[i]->gameObject()->name;
        }
        for (size_t i = 0; i < chain.size(); ++i) {
            const glm::mat4 want = Products(chain[i]);
            ExpectSameMatrix(chain[i]->localToWorldMatrix(), want, chain[i]->gameObject()->name.c_str());
            const glm::vec3 column(want[3]);
            EXPECT_EQ(early[i], column) << "round " << k << ", " << chain[i]->gameObject()->name;
            EXPECT_EQ(chain[i]->position(), column) << "round " << k << ", " << chain[i]->gameObject()->name;
        }
    }
}

// Turns above with nothing but rotations read in between: each read must leave the chain ready to be
// marked again by the next turn.
TEST(TransformPose, KeptRotationFollowsTurnsAboveWithOnlyRotationsRead) {
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Turns"};
    Transform* root = scene.CreateGameObject("Root")->transform();
    Transform* mid = scene.CreateGameObject("Mid", root)->transform();
    Transform* leaf = scene.CreateGameObject("Leaf", mid)->transform();
    leaf->SetLocalEulerAngles({0.0f, 0.0f, 30.0f});
    for (int i = 0; i < 8; ++i) {
        Transform* turned = i % 3 == 2 ? mid : root;
        turned->SetLocalEulerAngles({float(i) * 7.0f, float(i) * 19.0f, 0.0f});
        const glm::quat want = RotationProduct(leaf);
        const glm::quat got = leaf->rotation();
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(got[c], want[c]) << "turn " << i;
    }
}

} // namespace
} // namespace stampede::engine
