// With skipUnseenMotion (a headless game) particles stop moving, and nothing else may change: the same
// scene is run with and without it, and everything but the motion of systems without a trigger module
// must match frame by frame, down to the frame a system stops.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/particles/ParticleSimulation.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemForceField.h"
#include "engine/physics/BoxCollider.h"

using namespace stampede::engine;

namespace {

struct FrameRecord {
    int count[2];
    bool playing[2];
    bool alive[2];
    int triggered;
    Vector3 firstPosition[2];
    bool operator==(const FrameRecord&) const = default;
};

// A puff (random lifetimes, speeds, a sphere shape, gravity, a force field: every draw and every
// force a frame can have) and a pulled stream whose particles die where a trigger box catches them.
std::vector<FrameRecord> RunScene(bool skip) {
    Engine engine{{.headless = true, .simulatedFrameTime = 1.0f / 60.0f}};
    Scene scene{"Unseen"};
    ParticleSimulation::Get()->skipUnseenMotion = skip;

    GameObject* fieldObject = scene.CreateGameObject("Field");
    fieldObject->transform()->SetPosition(Vector3(6, 0, 0));
    auto* field = fieldObject->AddComponent<ParticleSystemForceField>();
    field->gravity = 4.0f;

    GameObject* box = scene.CreateGameObject("Catcher");
    box->transform()->SetPosition(Vector3(3, 0, 0));
    auto* catcher = box->AddComponent<BoxCollider>();
    catcher->SetIsTrigger(true);
    catcher->SetSize(Vector3(0.5f, 4, 4));

    ParticleSystem* systems[2];
    for (int i = 0; i < 2; ++i) {
        GameObject* go = scene.CreateGameObject(i == 0 ? "Puff" : "Stream");
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.loop = false;
        ps->main.duration = 0.8f;
        ps->main.startLifetime = MinMaxCurve(0.3f, 1.6f);
        ps->main.startSpeed = MinMaxCurve(1.0f, 3.0f);
        ps->main.gravityModifier = 0.5f;
        ps->main.simulationSpace = i == 0 ? ParticleSystemSimulationSpace::Local : ParticleSystemSimulationSpace::World;
        ps->emission.rateOverTime = 40.0f;
        ParticleBurst b;
        b.count = MinMaxCurve(3, 9);
        ps->emission.bursts.push_back(b);
        ps->shape.shapeType = ParticleSystemShapeType::Sphere;
        ps->shape.radius = 0.3f;
        ps->externalForces.enabled = true;
        if (i == 1) {
            ps->trigger.enabled = true;
            ps->trigger.inside = ParticleSystemOverlapAction::Kill;
            ps->trigger.SetCollider(0, catcher);
        }
        go->SetActive(true);
        systems[i] = ps;
    }

    std::vector<FrameRecord> frames;
    std::vector<Particle> live;
    for (int f = 0; f < 150; ++f) {
        engine.Step();
        FrameRecord r{};
        for (int i = 0; i < 2; ++i) {
            r.count[i] = systems[i]->particleCount();
            r.playing[i] = systems[i]->isPlaying();
            r.alive[i] = systems[i]->IsAlive();
            systems[i]->GetParticles(live);
            r.firstPosition[i] = live.empty() ? Vector3(0.0f) : live[0].position;
        }
        frames.push_back(r);
    }
    return frames;
}

TEST(UnseenParticleMotion, OnlyTheMotionOfSystemsWithoutATriggerIsSkipped) {
    const std::vector<FrameRecord> seen = RunScene(false), unseen = RunScene(true);
    ASSERT_EQ(seen.size(), unseen.size());
    int stopped[2] = {-1, -1}, moved = 0, caught = 0;
    for (size_t f = 0; f < seen.size(); ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(unseen[f].count[i], seen[f].count[i]);
            EXPECT_EQ(unseen[f].playing[i], seen[f].playing[i]);
            EXPECT_EQ(unseen[f].alive[i], seen[f].alive[i]);
            if (stopped[i] < 0 && !seen[f].alive[i]) stopped[i] = int(f);
        }
        // The triggered stream moves exactly as when seen; the puff's particles stay where they were born.
        EXPECT_EQ(unseen[f].firstPosition[1], seen[f].firstPosition[1]);
        moved += unseen[f].firstPosition[0] != seen[f].firstPosition[0];
        if (f > 0) caught += seen[f].count[1] < seen[f - 1].count[1] && seen[f - 1].playing[1];
    }
    EXPECT_GT(moved, 0) << "the puff moved although nothing sees it";
    EXPECT_GT(caught, 0) << "the catcher never killed a particle: the stream's trigger went untested";
    // Both end inside the run, so the frame each stops on was compared.
    EXPECT_GT(stopped[0], 0);
    EXPECT_GT(stopped[1], 0);
}

} // namespace
