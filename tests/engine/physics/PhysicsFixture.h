/*
 * Gives each physics test its own small sandbox. The engine, scene and world are members and start
 * fresh with every test, while the layer names, collision matrix and gravity are static and so
 * have to be reset by hand on the way in and out. The shape helpers return objects with a
 * collider, some with a Rigidbody on request. A test then advances frames and reads Transforms,
 * bodies or an attached contact log.
 */
#pragma once
// A headless engine, a running scene and a physics world stepping once per frame, with helpers to
// build bodies and a component that records the contact events it receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/time/Time.h"

namespace stampede::engine::test {

// Records "Kind:OtherName" for every contact event, plus the last collision's details.
struct ContactLog : Component {
    // Kept in order of arrival, so whole sequences can be compared as well as counts.
    std::vector<std::string> events;
    glm::vec3 relativeVelocity{0.0f};
    glm::vec3 normal{0.0f};
    int contactCount = 0;
    Collider* thisCollider = nullptr;
    Rigidbody* otherBody = nullptr;

    void OnTriggerEnter(Collider& o) override { events.push_back("TriggerEnter:" + o.gameObject()->name); }
    void OnTriggerStay(Collider& o) override { events.push_back("TriggerStay:" + o.gameObject()->name); }
    void OnTriggerExit(Collider& o) override { events.push_back("TriggerExit:" + o.gameObject()->name); }
    void OnCollisionEnter(Collision& c) override { Record("CollisionEnter:", c); }
    void OnCollisionStay(Collision& c) override { Record("CollisionStay:", c); }
    void OnCollisionExit(Collision& c) override { Record("CollisionExit:", c); }
    // Each collision event overwrites the details, so they describe the latest one; trigger events
    // leave them alone.
    void Record(const char* kind, Collision& c) {
        events.push_back(kind + c.collider()->gameObject()->name);
        relativeVelocity = c.relativeVelocity();
        contactCount = c.contactCount();
        // With no contacts there is no index 0 to read, so the normal becomes zero.
        normal = c.contactCount() > 0 ? c.GetContact(0).normal : glm::vec3(0.0f);
        thisCollider = c.thisCollider();
        otherBody = c.rigidbody();
    }
    int Count(const std::string& e) const {
        int n = 0;
        for (auto& s : events)
            n += s == e;
        return n;
    }
    // Events without the stays, which the tests count separately.
    std::vector<std::string> Changes() const {
        // "Stay:" ends both the trigger and the collision prefix, so one search drops both kinds.
        std::vector<std::string> out;
        for (auto& s : events)
            if (s.find("Stay:") == std::string::npos) out.push_back(s);
        return out;
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so the engine, scene and world already exist
    // when the static tables are reset.
    PhysicsTest() {
        Layers::ResetDefaults();
        Layers::SetName(3, "Agent");
        Layers::SetName(6, "Pulled");
        Layers::SetName(7, "Ground");
        Layers::SetName(8, "Ragdoll");
        Physics::ResetLayerCollisionMatrix();
        Physics::gravity = glm::vec3(0, -9.81f, 0);
    }
    // Runs before the members go, which then happens in reverse order: world, scene, engine.
    ~PhysicsTest() override {
        Physics::ResetLayerCollisionMatrix();
        Physics::gravity = glm::vec3(0, -9.81f, 0);
        Layers::ResetDefaults();
    }

    // One physics step per frame.
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = 0.02f}};
    Scene scene{"Physics"};
    PhysicsWorld world;

    // Has no Rigidbody, so the box is static until a test adds one. The default quaternion is
    // written w first and means no rotation.
    GameObject* Box(const std::string& name, glm::vec3 pos, glm::vec3 size, int layer = 0,
                    glm::quat rot = glm::quat(1, 0, 0, 0)) {
        GameObject* go = scene.CreateGameObject(name);
        go->layer = layer;
        go->transform()->SetPositionAndRotation(pos, rot);
        go->AddComponent<BoxCollider>()->SetSize(size);
        return go;
    }
    GameObject* Ground(int layer = 0) {
        return Box("Ground", {0, 0, 0}, {40, 1, 40}, layer);
    } // top at y = 0.5
    GameObject* Sphere(const std::string& name, glm::vec3 pos, float r, bool body, int layer = 0) {
        GameObject* go = scene.CreateGameObject(name);
        go->layer = layer;
        go->transform()->SetPosition(pos);
        go->AddComponent<SphereCollider>()->SetRadius(r);
        if (body) go->AddComponent<Rigidbody>();
        return go;
    }
    // The height includes the round caps: r = 0.5 and h = 2 put the bottom 1 below the centre.
    GameObject* Capsule(const std::string& name, glm::vec3 pos, float r, float h, bool body, int layer = 0) {
        GameObject* go = scene.CreateGameObject(name);
        go->layer = layer;
        go->transform()->SetPosition(pos);
        auto* c = go->AddComponent<CapsuleCollider>();
        c->SetRadius(r);
        c->SetHeight(h);
        if (body) go->AddComponent<Rigidbody>();
        return go;
    }
    // Counts frames, which equal physics steps only at the 0.02 s frame time set above.
    void Steps(int n) { engine.StepFrames(n); }
};

// The tolerance holds for each axis separately, not for the distance between the points.
inline void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

} // namespace stampede::engine::test
