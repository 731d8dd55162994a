// Systems that share a trigger collider resolve its shape once per pass, until a trigger callback runs:
// a callback may move or reshape the collider, and the systems stepped after it must see the change.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/particles/ParticleSimulation.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"

using namespace stampede::engine;

namespace {

class SharedTriggerVolume : public ::testing::Test {
protected:
    Engine engine{{.headless = true, .simulatedFrameTime = 0.125f}};
    Scene scene{"SharedVolume"};
    BoxCollider* box = nullptr;

    SharedTriggerVolume() {
        GameObject* go = scene.CreateGameObject("Catcher");
        box = go->AddComponent<BoxCollider>();
        box->SetIsTrigger(true);
        box->SetSize(Vector3(1.0f));
    }
    // One resting particle at `at`, in a system whose trigger slot holds the shared box.
    ParticleSystem* Holder(const char* name, Vector3 at, ParticleSystemOverlapAction inside) {
        GameObject* go = scene.CreateGameObject(name);
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
        ps->trigger.enabled = true;
        ps->trigger.inside = inside;
        ps->trigger.SetCollider(0, box);
        go->SetActive(true);
        Particle p;
        p.startLifetime = p.remainingLifetime = 10.0f;
        p.position = at;
        p.startSize = 0.0f; // a point: inside means inside the box
        ps->SetParticles({&p, 1});
        return ps;
    }
};

TEST_F(SharedTriggerVolume, ASystemAfterACallbackSeesTheColliderWhereTheCallbackPutIt) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"moved", [this] { box->transform()->SetPosition(Vector3(10, 0, 0)); }},
        {"grown", [this] { box->SetSize(Vector3(25.0f)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->transform()->SetPosition(Vector3(0.0f));
        box->SetSize(Vector3(1.0f));
        ParticleSystem* first = Holder("First", Vector3(0.0f), ParticleSystemOverlapAction::Callback);
        ParticleSystem* before = Holder("Before", Vector3(10, 0, 0), ParticleSystemOverlapAction::Kill);
        int calls = 0;
        first->onParticleTrigger = [&](ParticleSystem&) {
            if (calls++ == 0) c.change();
        };
        // Steps in registration order: "First" calls back and changes the box, then "Before" is judged.
        engine.Step();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(before->particleCount(), 0) << "judged against the box as it was before the callback";
        DestroyImmediate(first->gameObject());
        DestroyImmediate(before->gameObject());
    }
}

TEST_F(SharedTriggerVolume, EverySystemSharingTheColliderIsJudgedAgainstIt) {
    ParticleSystem* inside[3];
    ParticleSystem* outside[3];
    for (int i = 0; i < 3; ++i) {
        inside[i] = Holder("In", Vector3(0.2f * float(i), 0, 0), ParticleSystemOverlapAction::Kill);
        outside[i] = Holder("Out", Vector3(0.6f + 0.2f * float(i), 0, 0), ParticleSystemOverlapAction::Kill);
    }
    engine.Step();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(inside[i]->particleCount(), 0) << i;
        EXPECT_EQ(outside[i]->particleCount(), 1) << i;
    }
    // Moved between frames: the next pass measures it afresh.
    box->transform()->SetPosition(Vector3(1.0f, 0, 0));
    engine.Step();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(outside[i]->particleCount(), 0) << i;
}

} // namespace
