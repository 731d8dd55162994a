/*
 * Drives particle systems frame by frame on a headless engine with a fixed simulated frame time
 * and checks particle counts, motion, colours, trigger handling, template loading and seeding.
 * Tests build an emitter while its object is inactive, activate it to start play, step the engine,
 * then read the particles back through the system or the render data. The trigger tests add a
 * collector on the emitter's object, which edits copies of the particles inside a volume and
 * writes them back during the callback. Expected counts follow from frame arithmetic, so changing
 * the frame time or the emitter defaults invalidates most of the tables.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/content/Templates.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/particles/ParticleSimulation.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemForceField.h"
#include "engine/particles/ParticleTriggerVolume.h"
#include "engine/physics/BoxCollider.h"
#include "engine/time/Time.h"

using namespace stampede::engine;

namespace {

// 1/8 s frames keep every lifetime sum exact in binary floating point.
constexpr float kFrame = 0.125f;

// Base fixture with a fresh engine and scene for each test. The engine is declared first, so it
// exists before the scene and outlives it on teardown.
class Particles : public ::testing::Test {
protected:
    Engine engine{{.headless = true, .simulatedFrameTime = kFrame}};
    Scene scene{"Particles"};

    // An emitter that only does what the test configures: no rate, no shape, no speed.
    ParticleSystem* MakeEmitter(const std::function<void(ParticleSystem&)>& configure = {},
                                const char* name = "Emitter", Transform* parent = nullptr) {
        // The object stays inactive while it is being set up because activation is what starts
        // play. Configured while active, the system could begin its cycle with default values and
        // miss bursts added afterwards.
        GameObject* go = scene.CreateGameObject(name, parent);
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.loop = false;
        ps->main.duration = 1.0f;
        ps->main.startSpeed = 0.0f;
        ps->main.startLifetime = 1.0f;
        ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
        ps->emission.rateOverTime = 0.0f;
        ps->shape.enabled = false;
        // Runs after the defaults and before activation, so a test can override any of them, for
        // example turning looping on or replacing the 1 s lifetime.
        if (configure) configure(*ps);
        go->SetActive(true);
        return ps;
    }
    // Appends a burst rather than replacing the list, so calls add up and the first one is
    // reachable as bursts[0]. With the default arguments the burst fires once, at the start of the
    // cycle.
    static void Burst(ParticleSystem& ps, MinMaxCurve count, float time = 0.0f, int cycles = 1,
                      float interval = 0.01f) {
        ParticleBurst b;
        b.time = time;
        b.count = count;
        b.cycleCount = cycles;
        b.repeatInterval = interval;
        ps.emission.bursts.push_back(b);
    }
};

TEST_F(Particles, ParticlesLiveExactlyTheirLifetime) {
    // Frame limits for one lifetime setting. A particle also ages in the frame that emits it, so a
    // 1 s life is 0.875 s old after 7 frames and used up after 8. For a random life between 0.5
    // and 1 s, the shortest decides framesAllAlive (3 x 0.125 = 0.375) and the longest decides
    // framesAllDead.
    struct Case {
        MinMaxCurve lifetime;
        int framesAllAlive; // every particle still alive after this many frames
        int framesAllDead;  // and none after this many
    };
    const Case cases[] = {
        {1.0f, 7, 8},
        {0.5f, 3, 4},
        {MinMaxCurve(0.5f, 1.0f), 3, 8},
    };
    for (const Case& c : cases) {
        auto* ps = MakeEmitter([&](ParticleSystem& p) {
            p.main.startLifetime = c.lifetime;
            // Emission ends after two frames, before the shortest life runs out, so the death of
            // the last particle is what ends the effect.
            p.main.duration = 0.25f;
            Burst(p, 6.0f);
        });
        engine.StepFrames(c.framesAllAlive);
        EXPECT_EQ(ps->particleCount(), 6) << "lifetime max " << c.lifetime.Max();
        engine.StepFrames(c.framesAllDead - c.framesAllAlive);
        EXPECT_EQ(ps->particleCount(), 0) << "lifetime max " << c.lifetime.Max();
        // A finished one-shot effect stops by itself.
        EXPECT_FALSE(ps->IsAlive());
        EXPECT_FALSE(ps->isPlaying());
        // The old emitter is destroyed and a frame is stepped before the next case builds its own.
        Destroy(ps->gameObject());
        engine.Step();
    }
}

TEST_F(Particles, BurstsAndRateEmitTheAuthoredCounts) {
    // One emission setup, how many frames to run it, and the total it must have emitted by then.
    struct Case {
        const char* what;
        std::function<void(ParticleSystem&)> setup;
        int frames;
        int expected;
    };
    // Frame n covers the time from (n-1)/8 s up to, but not including, n/8 s. A burst at 0.5 s is
    // therefore absent after 4 frames and present after 5. Four cycles 0.25 s apart fire at 0,
    // 0.25, 0.5 and 0.75 s, giving 4 x 3 = 12 within 8 frames. A rate of 8 per second stops at 8
    // without looping, even though 12 frames last 1.5 s, but reaches 16 in 2 s when looping. Over
    // 24 frames a 1 s loop repeats its burst three times, 3 x 4 = 12.
    const Case cases[] = {
        {"one burst", [](ParticleSystem& p) { Burst(p, 7.0f); }, 2, 7},
        {"four cycles", [](ParticleSystem& p) { Burst(p, 3.0f, 0.0f, 4, 0.25f); }, 8, 12},
        {"late burst not yet", [](ParticleSystem& p) { Burst(p, 5.0f, 0.5f); }, 4, 0},
        {"late burst fired", [](ParticleSystem& p) { Burst(p, 5.0f, 0.5f); }, 5, 5},
        {"two bursts",
         [](ParticleSystem& p) {
             Burst(p, 2.0f);
             Burst(p, 3.0f, 0.25f);
         },
         3, 5},
        {"never kept",
         [](ParticleSystem& p) {
             Burst(p, 9.0f);
             p.emission.bursts[0].probability = 0.0f;
         },
         3, 0},
        {"capped",
         [](ParticleSystem& p) {
             Burst(p, 50.0f);
             p.main.maxParticles = 20;
         },
         1, 20},
        {"rate for one cycle", [](ParticleSystem& p) { p.emission.rateOverTime = 8.0f; }, 12, 8},
        {"rate looping",
         [](ParticleSystem& p) {
             p.emission.rateOverTime = 8.0f;
             p.main.loop = true;
         },
         16, 16},
        {"burst per loop",
         [](ParticleSystem& p) {
             Burst(p, 4.0f);
             p.main.loop = true;
         },
         24, 12},
        {"start delay",
         [](ParticleSystem& p) {
             Burst(p, 4.0f);
             p.main.startDelay = 0.5f;
         },
         4, 0},
        {"emission off",
         [](ParticleSystem& p) {
             Burst(p, 4.0f);
             p.emission.enabled = false;
         },
         4, 0},
    };
    for (const Case& c : cases) {
        auto* ps = MakeEmitter([&](ParticleSystem& p) {
            // Far longer than the 3 s of the longest case, so nothing dies and the live count
            // equals the number emitted. It is set before the case's own setup, which may still
            // override it.
            p.main.startLifetime = 100.0f;
            c.setup(p);
        });
        engine.StepFrames(c.frames);
        EXPECT_EQ(ps->particleCount(), c.expected) << c.what;
        Destroy(ps->gameObject());
        engine.Step();
    }
}

// The cycle is exactly one frame long, so every step fires a new burst and makes a new draw.
TEST_F(Particles, RandomBurstCountsStayInRange) {
    auto* ps = MakeEmitter([](ParticleSystem& p) {
        p.main.loop = true;
        p.main.duration = 0.125f;
        // A particle is 0.125 s old after the step that emits it and would be 0.25 s old after the
        // next, past its 0.2 s life. The count after each step is thus one burst alone, not a sum
        // of two.
        p.main.startLifetime = 0.2f; // gone before the next burst
        Burst(p, MinMaxCurve(2.0f, 4.0f));
    });
    // Bounds alone would pass if the draw were stuck at 3, so both ends must also turn up within
    // the 200 steps.
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 200; ++i) {
        engine.Step();
        ASSERT_GE(ps->particleCount(), 2);
        ASSERT_LE(ps->particleCount(), 4);
        sawLow |= ps->particleCount() == 2;
        sawHigh |= ps->particleCount() == 4;
    }
    EXPECT_TRUE(sawLow && sawHigh) << "the draw never reached an end of its range";
}

// Plain Stop ends emission but leaves the living particles to age out, so isPlaying turns false
// while IsAlive stays true until the last one dies.
TEST_F(Particles, StopLetsLiveParticlesFinish) {
    auto* ps = MakeEmitter([](ParticleSystem& p) {
        p.main.loop = true;
        p.emission.rateOverTime = 16.0f;
    });
    engine.StepFrames(4);
    const int live = ps->particleCount();
    ASSERT_GT(live, 0);

    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->IsAlive());
    int previous = ps->particleCount();
    // Lives last 8 frames. The youngest particles were born in the fourth frame, so seven more
    // steps still leave some of them alive, and the two steps after the loop take them past 1 s.
    // The count may fall or hold on the way but must not rise.
    for (int i = 0; i < 7; ++i) {
        engine.Step();
        EXPECT_LE(ps->particleCount(), previous) << "a stopped system emitted";
        previous = ps->particleCount();
    }
    EXPECT_GT(ps->particleCount(), 0) << "the youngest particles should still be alive";
    engine.StepFrames(2);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());

    // Playing again starts a fresh cycle.
    ps->Play();
    engine.StepFrames(2);
    EXPECT_GT(ps->particleCount(), 0);
    // Unlike the plain Stop above, this drops the particles at once, without a step in between.
    ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());
}

// Separates the emission switch from the play state: with emission off the system keeps playing
// and ages its particles, and it can resume without a call to Play.
TEST_F(Particles, EmissionSwitchPausesEmissionOnly) {
    auto* ps = MakeEmitter([](ParticleSystem& p) {
        p.main.loop = true;
        p.main.startLifetime = 0.5f;
        p.emission.rateOverTime = 16.0f;
    });
    engine.StepFrames(4);
    ASSERT_GT(ps->particleCount(), 0);
    ps->emission.enabled = false;
    engine.Step();
    EXPECT_GT(ps->particleCount(), 0) << "live particles should carry on";
    // Together with the step before, this makes 5 frames or 0.625 s without emission, longer than
    // the 0.5 s life.
    engine.StepFrames(4);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isPlaying()) << "switching emission off does not stop the system";
    ps->emission.enabled = true;
    engine.Step();
    // One frame at 16 per second gives 16 x 0.125 = 2. The five frames spent switched off must not
    // build up a debt, which would release about 10 more here.
    EXPECT_EQ(ps->particleCount(), 2);
}

// The rate gives 2 particles a frame, so 3 frames make 6. The 10 s life rules out natural deaths,
// which leaves Clear as the cause of the drop to 0, and the next frame adds its usual 2.
TEST_F(Particles, ClearRemovesParticlesButKeepsPlaying) {
    auto* ps = MakeEmitter([](ParticleSystem& p) {
        p.main.loop = true;
        p.main.startLifetime = 10.0f;
        p.emission.rateOverTime = 16.0f;
    });
    engine.StepFrames(3);
    ASSERT_EQ(ps->particleCount(), 6);
    ps->Clear();
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isPlaying());
    engine.Step();
    EXPECT_EQ(ps->particleCount(), 2);
}

// Stop, Clear and IsAlive include child systems unless passed false. The steps peel the two
// systems apart: first the root alone is stopped and emptied, then the same calls without the
// argument reach the child.
TEST_F(Particles, WithChildrenReachesChildEmitters) {
    auto* root = MakeEmitter(
        [](ParticleSystem& p) {
            Burst(p, 3.0f);
            p.main.startLifetime = 10.0f;
        },
        "Root");
    auto* child = MakeEmitter(
        [](ParticleSystem& p) {
            Burst(p, 4.0f);
            p.main.startLifetime = 10.0f;
        },
        "Child", root->transform());
    engine.Step();
    ASSERT_EQ(root->particleCount(), 3);
    ASSERT_EQ(child->particleCount(), 4);
    // Only the root stops. Its 3 particles keep it alive on its own, and the child, one frame into
    // a 1 s cycle, goes on emitting.
    root->Stop(false);
    EXPECT_TRUE(root->IsAlive(false));
    EXPECT_TRUE(child->isEmitting());
    root->Clear(false);
    EXPECT_FALSE(root->IsAlive(false));
    EXPECT_TRUE(root->IsAlive()) << "the child is still emitting";
    root->Stop();
    EXPECT_FALSE(child->isEmitting());
    EXPECT_TRUE(root->IsAlive()) << "the child still has particles";
    root->Clear();
    EXPECT_EQ(child->particleCount(), 0);
    EXPECT_FALSE(root->IsAlive());
}

// Four frames run past the 0.25 s duration, so emission is over while the 10 s particles remain.
// Deactivating discards them immediately, and activating starts a new cycle whose burst fires on
// the next step, giving 5 again and not 10.
TEST_F(Particles, ReactivatingAnEffectRestartsIt) {
    auto* ps = MakeEmitter([](ParticleSystem& p) {
        Burst(p, 5.0f);
        p.main.startLifetime = 10.0f;
        p.main.duration = 0.25f;
    });
    engine.StepFrames(4);
    ASSERT_EQ(ps->particleCount(), 5);
    ASSERT_FALSE(ps->isEmitting());
    ps->gameObject()->SetActive(false);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());
    ps->gameObject()->SetActive(true);
    EXPECT_TRUE(ps->isPlaying());
    engine.Step();
    EXPECT_EQ(ps->particleCount(), 5);
}

// The gradient fades from opaque white to transparent black, so at a quarter of the life it yields
// 0.75 in every channel. Multiplied by the start colour (1, 0.5, 1, 1) this gives (0.75, 0.375,
// 0.75, 0.75).
TEST_F(Particles, ColourOverLifetimeScalesTheStartColour) {
    auto* ps = MakeEmitter([](ParticleSystem& p) {
        Burst(p, 1.0f);
        p.main.startColor = Color(1.0f, 0.5f, 1.0f, 1.0f);
        p.colorOverLifetime.enabled = true;
        p.colorOverLifetime.color.SetKeys({{Color::white, 0.0f}, {Color::black, 1.0f}},
                                          {{1.0f, 0.0f}, {0.0f, 1.0f}});
    });
    engine.StepFrames(2); // age 0.25 of a 1 s life
    std::vector<Particle> live;
    ASSERT_EQ(ps->GetParticles(live), 1);
    EXPECT_TRUE(Color::Approximately(ps->GetCurrentColor(live[0]), Color(0.75f, 0.375f, 0.75f, 0.75f)));
    engine.StepFrames(4); // age 0.75
    ps->GetParticles(live);
    EXPECT_TRUE(Color::Approximately(ps->GetCurrentColor(live[0]), Color(0.25f, 0.125f, 0.25f, 0.25f)));
    // The renderer sees the same colour.
    const auto& draw = ParticleSimulation::Get()->BuildRenderData();
    // This emitter is the only system in the scene, so one draw entry with one particle is
    // expected.
    ASSERT_EQ(draw.size(), 1u);
    ASSERT_EQ(draw[0].count, 1);
    EXPECT_TRUE(Color::Approximately(draw[0].particles[0].color, Color(0.25f, 0.125f, 0.25f, 0.25f)));
}

// Draws 200 particles in one burst so that both the limits and the spread of the random values can
// be checked.
TEST_F(Particles, RandomStartValuesStayBetweenTheirTwoConstants) {
    auto* ps = MakeEmitter([](ParticleSystem& p) {
        Burst(p, 200.0f);
        p.main.startSize = MinMaxCurve(0.2f, 0.4f);
        p.main.startColor = MinMaxGradient(Color(1, 0, 0, 1), Color(0, 0, 1, 1));
    });
    engine.Step();
    std::vector<Particle> live;
    ASSERT_EQ(ps->GetParticles(live), 200);
    // Start values lie outside the 0.2 to 0.4 range on the opposite sides, so the first particle
    // replaces both.
    float minSize = 1, maxSize = 0;
    for (const Particle& p : live) {
        minSize = std::min(minSize, p.startSize);
        maxSize = std::max(maxSize, p.startSize);
        // Size is drawn per particle, and colour is a blend of red and blue by a single factor t,
        // giving (1-t, 0, t). Red and blue must therefore sum to 1; separate draws per channel
        // would break that.
        EXPECT_NEAR(p.startColor.r + p.startColor.b, 1.0f, 1e-5f);
        EXPECT_EQ(p.startColor.g, 0.0f);
    }
    EXPECT_GE(minSize, 0.2f);
    EXPECT_LE(maxSize, 0.4f);
    // Each end must be approached to within 0.02, a tenth of the range. With 200 even draws,
    // missing either end is very unlikely.
    EXPECT_LT(minSize, 0.22f);
    EXPECT_GT(maxSize, 0.38f);
}

// With the shape disabled, the particle starts at the emitter's position and leaves along its
// forward axis. The transform is set after activation but before the first step, which is when the
// burst fires.
TEST_F(Particles, GravityAndSpeedMoveParticlesFromTheShape) {
    auto* ps = MakeEmitter([](ParticleSystem& p) {
        Burst(p, 1.0f);
        p.main.startSpeed = 2.0f;
        p.main.gravityModifier = 1.0f;
        p.main.startLifetime = 10.0f;
    });
    ps->transform()->SetPosition(Vector3(1, 2, 3));
    ps->transform()->SetRotation(Euler(0, 90, 0)); // +Z forward turns to +X
    engine.StepFrames(4);
    std::vector<Particle> live;
    ASSERT_EQ(ps->GetParticles(live), 1);
    EXPECT_NEAR(live[0].velocity.x, 2.0f, 1e-4f);
    // Four frames make 0.5 s, so gravity has added 9.81 x 0.5 = 4.905 downwards while the forward
    // speed stays at 2.
    EXPECT_NEAR(live[0].velocity.y, -9.81f * 0.5f, 1e-3f);
    EXPECT_NEAR(live[0].position.x, 1.0f + 2.0f * 0.5f, 1e-3f);
    // The closed-form fall in 0.5 s is 0.5 x 9.81 x 0.25, about 1.23. The check asks for more than
    // 90 % of it, about 1.10, because stepping by frames does not reproduce the formula exactly.
    EXPECT_LT(live[0].position.y, 2.0f - 0.5f * 9.81f * 0.25f * 0.9f);
}

// The emitter sits unrotated at the origin, so a particle's position is directly its offset from
// the shape's centre and +Z is the shape's forward axis.
TEST_F(Particles, ShapesKeepParticlesInsideTheirVolume) {
    struct Case {
        ParticleSystemShapeType type;
        float radius;
        Vector3 scale;
    };
    const Case cases[] = {
        {ParticleSystemShapeType::Sphere, 2.0f, Vector3(1)},
        {ParticleSystemShapeType::Hemisphere, 1.5f, Vector3(1)},
        {ParticleSystemShapeType::Cone, 0.5f, Vector3(1)},
        {ParticleSystemShapeType::Box, 1.0f, Vector3(2, 4, 6)},
    };
    for (const Case& c : cases) {
        auto* ps = MakeEmitter([&](ParticleSystem& p) {
            Burst(p, 300.0f);
            p.main.startLifetime = 10.0f;
            // A non-zero speed is needed because the direction checks normalize the velocity.
            p.main.startSpeed = 1.0f;
            p.shape.enabled = true;
            p.shape.shapeType = c.type;
            p.shape.radius = c.radius;
            p.shape.scale = c.scale;
            p.shape.angle = 30.0f;
        });
        // Activation has started play with a burst still pending. Stopping and clearing first
        // leaves Emit as the one source of particles, and with no step in between they have not
        // moved from their spawn points.
        ps->Stop();
        ps->Clear();
        ps->Emit(300); // age 0: positions are where the shape put them
        std::vector<Particle> live;
        ASSERT_EQ(ps->GetParticles(live), 300);
        for (const Particle& p : live) {
            const Vector3 dir = glm::normalize(p.velocity);
            switch (c.type) {
            case ParticleSystemShapeType::Sphere:
                ASSERT_LE(glm::length(p.position), c.radius + 1e-4f);
                break;
            case ParticleSystemShapeType::Hemisphere:
                ASSERT_LE(glm::length(p.position), c.radius + 1e-4f);
                ASSERT_GE(dir.z, -1e-5f);
                break;
            case ParticleSystemShapeType::Cone:
                ASSERT_NEAR(p.position.z, 0.0f, 1e-5f);
                ASSERT_LE(glm::length(p.position), c.radius + 1e-4f);
                // Positions start on the base disc at z = 0, and directions spread at most 30
                // degrees from +Z, so the z part of a unit direction is at least cos 30, about
                // 0.866.
                ASSERT_GE(dir.z, std::cos(30.0f * Mathf::Deg2Rad) - 1e-4f);
                break;
            case ParticleSystemShapeType::Box:
                // The box is sized by its scale (2, 4, 6), hence half extents of 1, 2 and 3. Its
                // particles leave straight along +Z.
                ASSERT_LE(std::fabs(p.position.x), 1.0f + 1e-4f);
                ASSERT_LE(std::fabs(p.position.y), 2.0f + 1e-4f);
                ASSERT_LE(std::fabs(p.position.z), 3.0f + 1e-4f);
                ASSERT_NEAR(dir.z, 1.0f, 1e-5f);
                break;
            }
        }
        Destroy(ps->gameObject());
        engine.Step();
    }
}

// Both particles are born at the origin before their emitters move to x = 5. The local one is
// carried along and doubled in size by the emitter's scale; the world one keeps its place and
// size.
TEST_F(Particles, LocalSpaceParticlesFollowTheEmitterAndWorldSpaceOnesDoNot) {
    auto setup = [](ParticleSystemSimulationSpace space) {
        return [space](ParticleSystem& p) {
            Burst(p, 1.0f);
            p.main.startLifetime = 10.0f;
            p.main.simulationSpace = space;
        };
    };
    auto* local = MakeEmitter(setup(ParticleSystemSimulationSpace::Local), "Local");
    auto* world = MakeEmitter(setup(ParticleSystemSimulationSpace::World), "World");
    engine.Step();
    local->transform()->SetPosition(Vector3(5, 0, 0));
    world->transform()->SetPosition(Vector3(5, 0, 0));
    local->transform()->SetLocalScale(Vector3(2));
    engine.Step();
    // Rebuilds the render data, from which the billboards are read below in world coordinates.
    ParticleSimulation::Get()->BuildRenderData();
    ASSERT_EQ(local->billboards().size(), 1u);
    ASSERT_EQ(world->billboards().size(), 1u);
    EXPECT_NEAR(local->billboards()[0].position.x, 5.0f, 1e-5f);
    EXPECT_NEAR(local->billboards()[0].size, 2.0f, 1e-5f);
    EXPECT_NEAR(world->billboards()[0].position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(world->billboards()[0].size, 1.0f, 1e-5f);
}

// Two emitters differ only in externalForces.enabled. The bounds for the pulled particle are
// loose, testing direction and rough strength, while the other must stay exactly at the origin, as
// it has neither speed nor gravity.
TEST_F(Particles, ForceFieldPullsParticlesOfSystemsThatAcceptExternalForces) {
    GameObject* fieldGo = scene.CreateGameObject("Field");
    fieldGo->transform()->SetPosition(Vector3(10, 0, 0));
    auto* field = fieldGo->AddComponent<ParticleSystemForceField>();
    field->gravity = 20.0f;
    auto pulled = MakeEmitter(
        [](ParticleSystem& p) {
            Burst(p, 1.0f);
            p.main.startLifetime = 10.0f;
            p.externalForces.enabled = true;
        },
        "Pulled");
    auto ignored = MakeEmitter(
        [](ParticleSystem& p) {
            Burst(p, 1.0f);
            p.main.startLifetime = 10.0f;
        },
        "Ignored");
    engine.StepFrames(4);
    std::vector<Particle> a, b;
    pulled->GetParticles(a);
    ignored->GetParticles(b);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_GT(a[0].velocity.x, 5.0f);
    EXPECT_GT(a[0].position.x, 0.5f);
    EXPECT_EQ(b[0].position, Vector3(0.0f));
}

// ---- trigger module ----

// A trigger volume that reports its own sphere, as a physics collider would.
struct SphereVolume : Component, IParticleTriggerVolume {
    float radius = 2.0f;
    // Reports the transform's position and the radius as stored, without applying the transform's
    // scale. Returning true says that the outputs were filled in.
    bool ParticleTriggerSphere(Vector3& centre, float& r) const override {
        centre = transform()->position();
        r = radius;
        return true;
    }
};

// A component only a resolver installed by another layer knows how to measure.
struct MeasuredElsewhere : Component {
    float reach = 3.0f;
};
// Returns false and leaves the outputs untouched for any component it does not recognise, so it
// can be asked about every kind of slot.
bool MeasureElsewhere(const Component& c, Vector3& centre, float& radius) {
    auto* m = dynamic_cast<const MeasuredElsewhere*>(&c);
    if (!m) return false;
    centre = m->transform()->position();
    radius = m->reach;
    return true;
}

// The owner's side of the gem payout: every particle inside pays once and dies.
struct GemCollector : Component {
    ParticleSystem* ps = nullptr;
    std::vector<Particle> insideP;
    int paid = 0;
    int messages = 0;
    bool killAll = true;
    bool OnMessage(std::string_view method) override {
        // Other messages are reported as not handled and leave the counters alone.
        if (method != "OnParticleTrigger") return false;
        ++messages;
        const int n = ps->GetTriggerParticles(ParticleSystemTriggerEventType::Inside, insideP);
        for (int i = 0; i < n; ++i) {
            // With killAll off, only the first particle is paid for and killed; the rest go back
            // unchanged.
            if (!killAll && i > 0) break;
            insideP[size_t(i)].remainingLifetime = -1.0f;
            ++paid;
        }
        // Without this write-back the negative lifetimes would stay in the local copies, and the
        // same particles would be found inside and paid for again next frame.
        ps->SetTriggerParticles(ParticleSystemTriggerEventType::Inside, insideP);
        return true;
    }
};

// Adds a trigger volume at x = 10 and a collector on the emitter's own object. The emitter has no
// bursts or rate, so the particles present are those a test places by hand.
class ParticleTrigger : public Particles {
protected:
    ParticleSystem* ps = nullptr;
    GemCollector* collector = nullptr;
    GameObject* volume = nullptr;

    void SetUp() override {
        volume = scene.CreateGameObject("CoinCounter");
        volume->transform()->SetPosition(Vector3(10, 0, 0));
        ps = MakeEmitter([](ParticleSystem& p) {
            p.main.startLifetime = 10.0f;
            p.trigger.enabled = true;
            p.trigger.inside = ParticleSystemOverlapAction::Callback;
            // Tests particles as points, so their size does not widen the volume and the limits in
            // the tests are exact.
            p.trigger.radiusScale = 0.0f;
        });
        // A bare transform acts as a sphere with half its scale as the radius, here 0.5 around x =
        // 10.
        ps->trigger.SetCollider(0, volume->transform());
        collector = ps->gameObject()->AddComponent<GemCollector>();
        collector->ps = ps;
    }
    // Three particles at the counter, two far from it.
    void PlaceParticles() {
        std::vector<Particle> set(5);
        for (int i = 0; i < 5; ++i) {
            set[size_t(i)].startLifetime = set[size_t(i)].remainingLifetime = 10.0f;
            set[size_t(i)].position =
                i < 3 ? Vector3(10.0f, 0.1f * float(i), 0.0f) : Vector3(-20.0f, 0.0f, float(i));
        }
        ps->SetParticles(set);
    }
};

TEST_F(ParticleTrigger, InsideCallbackGetsTheInsideParticlesAndKillsThem) {
    PlaceParticles();
    engine.Step();
    EXPECT_EQ(collector->messages, 1);
    EXPECT_EQ(collector->paid, 3);
    EXPECT_EQ(ps->particleCount(), 2);
    std::vector<Particle> left;
    ps->GetParticles(left);
    for (const Particle& p : left)
        EXPECT_EQ(p.position.x, -20.0f);
    // Each gem pays once: nothing is inside any more.
    engine.Step();
    EXPECT_EQ(collector->paid, 3);
    // The message count stays at 1 as well: with no particle qualifying for a callback, none is
    // sent.
    EXPECT_EQ(collector->messages, 1);
}

// Each step kills one of the particles inside and leaves the others where they were. The next step
// reports those again, so paid goes from 1 to 2: being inside counts every frame, not just on
// entry.
TEST_F(ParticleTrigger, ParticlesTheOwnerSparesLiveOn) {
    collector->killAll = false;
    PlaceParticles();
    engine.Step();
    EXPECT_EQ(collector->paid, 1);
    EXPECT_EQ(ps->particleCount(), 4);
    engine.Step();
    EXPECT_EQ(collector->paid, 2) << "the two spared ones are still inside";
}

// The function callback works alongside the message to the collector. The trigger lists can be
// read during the callback only; afterwards the same query returns 0.
TEST_F(ParticleTrigger, CodeCallbackSeesTheSameParticles) {
    int seen = 0;
    ps->onParticleTrigger = [&](ParticleSystem& sys) {
        std::vector<Particle> inside, outside;
        seen = sys.GetTriggerParticles(ParticleSystemTriggerEventType::Inside, inside);
        EXPECT_EQ(sys.GetTriggerParticles(ParticleSystemTriggerEventType::Outside, outside), 0)
            << "the outside action is Ignore";
    };
    PlaceParticles();
    engine.Step();
    EXPECT_EQ(seen, 3);
    std::vector<Particle> none;
    EXPECT_EQ(ps->GetTriggerParticles(ParticleSystemTriggerEventType::Inside, none), 0)
        << "outside the callback";
}

// The system itself removes the three inside, while the two outside cause the callback. The
// collector may be notified too, but it asks for the Inside list, which holds nothing when the
// inside action is Kill, so nothing is paid.
TEST_F(ParticleTrigger, KillActionAndOutsideCallback) {
    ps->trigger.inside = ParticleSystemOverlapAction::Kill;
    ps->trigger.outside = ParticleSystemOverlapAction::Callback;
    int outside = 0;
    ps->onParticleTrigger = [&](ParticleSystem& sys) {
        std::vector<Particle> v;
        outside = sys.GetTriggerParticles(ParticleSystemTriggerEventType::Outside, v);
    };
    PlaceParticles();
    engine.Step();
    EXPECT_EQ(outside, 2);
    EXPECT_EQ(collector->paid, 0);
    EXPECT_EQ(ps->particleCount(), 2);
}

// Each kind of slot gets a point just within its limit and one just beyond: 0.5 for the unit
// transform, 2 for the sphere, half extents of 2, 0.5 and 0.5 for the box, and 3 for the resolver.
// The box pair at x = 1.9 and y = 0.6 also shows that it is not reduced to a sphere.
TEST_F(ParticleTrigger, SlotVolumesComeFromCollidersSpheresOrTransforms) {
    enum class Slot { Transform, Sphere, Box, Resolved };
    struct Case {
        Slot slot;
        Vector3 offset;
        bool inside;
    };
    const Case cases[] = {
        {Slot::Transform, {0.4f, 0, 0}, true}, // half the unit scale
        {Slot::Transform, {0.6f, 0, 0}, false},
        {Slot::Sphere, {1.9f, 0, 0}, true},
        {Slot::Sphere, {0, 2.1f, 0}, false},
        {Slot::Box, {1.9f, 0, 0}, true}, // a 4 x 1 x 1 box: long in x, thin in y
        {Slot::Box, {0, 0.6f, 0}, false},
        {Slot::Box, {2.1f, 0, 0}, false},
        {Slot::Resolved, {0, 0, 2.9f}, true},
        {Slot::Resolved, {0, 0, 3.1f}, false},
    };
    // Resolvers are registered statically, not per engine or scene, so this one must be removed at
    // the end. The loop uses EXPECT, which does not return early, so a failed case still reaches
    // the removal.
    ParticleTriggerVolume::AddResolver(&MeasureElsewhere);
    for (const Case& c : cases) {
        // The transform is the default slot and belongs to the object, so added stays null for it
        // and nothing is destroyed afterwards.
        Component* slot = volume->transform();
        Component* added = nullptr;
        if (c.slot == Slot::Sphere) slot = added = volume->AddComponent<SphereVolume>();
        if (c.slot == Slot::Box) {
            auto* box = volume->AddComponent<BoxCollider>();
            box->SetIsTrigger(true);
            box->SetSize(Vector3(4, 1, 1));
            slot = added = box;
        }
        if (c.slot == Slot::Resolved) slot = added = volume->AddComponent<MeasuredElsewhere>();
        ps->trigger.SetCollider(0, slot);
        std::vector<Particle> one(1);
        one[0].startLifetime = one[0].remainingLifetime = 10.0f;
        one[0].position = volume->transform()->position() + c.offset;
        // Replaces the particle set, so a survivor from the previous case cannot be counted in
        // this one.
        ps->SetParticles(one);
        collector->paid = 0;
        engine.Step();
        EXPECT_EQ(collector->paid, c.inside ? 1 : 0)
            << int(c.slot) << " at " << c.offset.x << ", " << c.offset.y;
        // Immediate destruction takes the component off the shared volume object before the next
        // case adds its own.
        if (added) DestroyImmediate(added);
    }
    ParticleTriggerVolume::RemoveResolver(&MeasureElsewhere);
}

// Tries an inactive volume first, then an active one that is no longer in the slot. Neither sends
// a message, and all five particles survive both steps.
TEST_F(ParticleTrigger, EmptyOrInactiveSlotsTriggerNothing) {
    volume->SetActive(false);
    PlaceParticles();
    engine.Step();
    EXPECT_EQ(collector->messages, 0);
    volume->SetActive(true);
    ps->trigger.SetCollider(0, nullptr);
    engine.Step();
    EXPECT_EQ(collector->messages, 0);
    EXPECT_EQ(ps->particleCount(), 5);
}

// ---- templates and content ----

TEST_F(Particles, TemplateFieldsLoadAndBadOnesAreReported) {
    const char* text = R"({
        "name": "Puff",
        "components": [{
            "type": "ParticleSystem",
            "main": {"loop": false, "duration": 0.5, "startLifetime": [0.2, 0.4], "startColor": "#FF000080",
                     "simulationSpace": "World"},
            "emission": {"rateOverTime": 0, "bursts": [{"time": 0, "count": 4}]},
            "shape": {"shapeType": "Sphere", "radius": 0.5},
            "trigger": {"enabled": true, "inside": "Callback", "colliders": ["#Target"]}
        }],
        "children": [{"name": "Target"}]
    })";
    // The context collects load errors under the given name, so the test can look at them after
    // the build.
    LoadContext ctx("Puff.json");
    GameObject* proto = Templates::BuildPrototype(Json::parse(text), ctx);
    ASSERT_NE(proto, nullptr);
    EXPECT_TRUE(ctx.ok());
    // The prototype's collider slot refers to its own child named Target. Instantiating must point
    // the copy's slot at the copy's child, or triggers would be measured against the prototype.
    GameObject* copy = Instantiate(proto);
    auto* ps = copy->GetComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->main.startLifetime, MinMaxCurve(0.2f, 0.4f));
    EXPECT_EQ(ps->main.simulationSpace, ParticleSystemSimulationSpace::World);
    EXPECT_EQ(ps->shape.shapeType, ParticleSystemShapeType::Sphere);
    EXPECT_EQ(ps->trigger.inside, ParticleSystemOverlapAction::Callback);
    ASSERT_EQ(ps->trigger.colliderCount(), 1);
    EXPECT_EQ(ps->trigger.GetCollider(0), copy->transform()->Find("Target")) << "slot remapped into the copy";
    engine.Step();
    // The shortest possible life is 0.2 s and one step is 0.125 s, so all four are still alive.
    EXPECT_EQ(ps->particleCount(), 4);

    LogCapture log;
    LoadContext bad("Bad.json");
    Templates::BuildPrototype(Json::parse(R"({"name": "Bad", "components": [{"type": "ParticleSystem",
        "shape": {"shapeType": "Blob"}, "main": {"startSize": "big"}}]})"),
                              bad);
    // Both bad fields must be reported, so loading has to carry on past the first error. The
    // messages are joined before searching, which keeps the test independent of their order.
    ASSERT_EQ(bad.errors().size(), 2u);
    const std::string both = bad.errors()[0] + "\n" + bad.errors()[1];
    EXPECT_NE(both.find("shapeType"), std::string::npos) << both;
    EXPECT_NE(both.find("startSize"), std::string::npos) << both;
}

TEST_F(Particles, EveryEffectTemplateLoadsCleanlyAndEmits) {
    const char* effects[] = {"DustPuff", "Splash", "Confetti", "Sparks", "Gems", "SpeedLines"};
    for (const char* name : effects) {
        // A new capture per effect ties each logged line to one template. The lines are checked
        // before instantiating, so they come from the load alone.
        LogCapture log;
        const std::string path = std::string("effects/") + name;
        GameObject* proto = Resources::Load(path);
        ASSERT_NE(proto, nullptr) << path;
        for (const auto& line : log.lines())
            EXPECT_EQ(line.level, LogLevel::Info) << path << ": " << line.text;
        GameObject* copy = Instantiate(proto);
        auto* ps = copy->GetComponent<ParticleSystem>();
        ASSERT_NE(ps, nullptr) << path;
        ps->emission.enabled = true; // speed lines start switched off
        engine.StepFrames(2);
        EXPECT_TRUE(ps->IsAlive()) << path;
        EXPECT_GT(ps->particleCount(), 0) << path;
        Destroy(copy);
        engine.Step();
    }
}

} // namespace

// Pools make their copies active (so they play) and put them away at once. Such a copy must take no
// seed from the shared stream, or every later effect's draws would depend on how many copies a pool
// keeps.
TEST(ParticleSeeds, ACopyPutAwayBeforeItEmitsTakesNoSeed) {
    // Plays and puts away the given number of copies, then returns the random start sizes of the
    // effect made after them. Each run has its own engine and scene; the comparison relies on a
    // fresh engine starting the shared stream at the same point.
    auto sizesOfNextEffect = [](int putAway) {
        Engine engine{{.headless = true, .simulatedFrameTime = kFrame}};
        Scene scene{"Seeds"};
        auto make = [&](const char* name) {
            GameObject* go = scene.CreateGameObject(name);
            go->SetActive(false);
            auto* ps = go->AddComponent<ParticleSystem>();
            ps->main.loop = false;
            ps->main.startSpeed = 0.0f;
            // A wide random range makes the seed visible: a different seed would give different
            // sizes.
            ps->main.startSize = MinMaxCurve(0.1f, 2.0f);
            ps->emission.rateOverTime = 0.0f;
            ps->shape.enabled = false;
            ParticleBurst b;
            b.count = 6.0f;
            ps->emission.bursts.push_back(b);
            go->SetActive(true); // plays
            return ps;
        };
        // Copies are switched off before any step, so their bursts have not fired. A seed taken on
        // activation instead of on first emission would shift the sizes below.
        for (int i = 0; i < putAway; ++i)
            make("Copy")->gameObject()->SetActive(false);
        ParticleSystem* effect = make("Effect");
        engine.Step();
        std::vector<Particle> live;
        effect->GetParticles(live);
        std::vector<float> sizes;
        for (const Particle& p : live)
            sizes.push_back(p.startSize);
        return sizes;
    };
    const std::vector<float> alone = sizesOfNextEffect(0);
    ASSERT_EQ(alone.size(), 6u);
    // Sizes are compared exactly, since the same seed must repeat the same draws bit for bit.
    EXPECT_EQ(sizesOfNextEffect(1), alone);
    EXPECT_EQ(sizesOfNextEffect(5), alone);
}
