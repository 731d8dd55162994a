// The crowd's physics load: 200 capsule runners on a ground box among 100 static blocks; every step
// each runner sets its velocity, casts six rays against the ground layer and makes one sphere
// overlap against the runner layer, then the world steps. Measured through our physics layer and
// written straight against Bullet in the same program (the floor); BM_Ratio interleaves the two.
// BM_CapsuleBoxContacts times the contact of a runner's capsule on a box, ours against Bullet's GJK.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/core/AllocationCounter.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorldImpl.h"
#include "engine/physics/Rigidbody.h"

// Allocations come from the engine's one counting allocator.
namespace {
// Signed, so that callers can subtract an earlier reading from a later one without unsigned
// arithmetic.
long Allocs() {
    return long(stampede::engine::AllocationCounter::Count());
}
} // namespace

using namespace stampede::engine;

namespace {

constexpr int kRunners = 200;
constexpr int kBlocks = 100;
constexpr float kDt = 0.02f;
// kHeight is the full height with both caps, so half of it lifts a runner's centre above its feet,
// and Bullet's capsule needs the caps taken off again.
constexpr float kRadius = 0.3f, kHeight = 1.8f;
constexpr int kAgentLayer = 3, kGroundLayer = 7;
// Layer numbers as single-bit masks: layer 3 becomes 8 and layer 7 becomes 128. Only the bare
// world uses them; our layer gets its masks by name.
constexpr int kAgentBit = 1 << kAgentLayer, kGroundBit = 1 << kGroundLayer;
// 300 steps of 0.02 s are 6 s: forward, back and forward again, so timing begins at step 300 with
// the crowd turning back.
constexpr int kWarmUpSteps = 300;

// Twenty to a row, ten rows. Columns are 0.7 apart for capsules 0.6 wide, so no two overlap at the
// start. The ground's top is at 0.5, so a centre at 0.5 + 0.9 = 1.4 puts the feet exactly on it.
glm::vec3 StartOf(int i) {
    return glm::vec3(-7.0f + 0.7f * float(i % 20), 0.5f + kHeight * 0.5f, 0.7f * float(i / 20));
}
glm::vec3 BlockOf(int i) {
    return glm::vec3(i % 2 ? 16.0f : -16.0f, 1.5f, -60.0f + 1.2f * float(i / 2));
}
// Forward for two seconds, back for two, so the crowd stays on the ground.
glm::vec3 RunVelocity(long step, float vy) {
    // Steps 0 to 99 give +3 and steps 100 to 199 give -3, about 6 units each way. The vertical
    // speed passes through unchanged, so steering does not cancel gravity.
    return glm::vec3(0.0f, vy, (step / 100) % 2 ? -3.0f : 3.0f);
}

// The six rays of a running character: ground, ledge look-ahead, wall ahead, two sides at two heights.
struct Ray {
    // The offset is from the runner's centre. The direction must have length 1, because the bare
    // version multiplies it by the length to find the ray's end.
    glm::vec3 offset, dir;
    float length;
};
// A standing runner's centre is 0.9 above the ground, so the 1.2 rays down reach it with 0.3 to
// spare. The level rays of 0.6 reach 0.3 beyond the capsule's side.
const Ray kRays[6] = {
    {{0, 0, 0}, {0, -1, 0}, 1.2f},   {{0, 0, 0.3f}, {0, -1, 0}, 1.2f}, {{0, 0, 0}, {0, 0, 1}, 0.6f},
    {{0, 0.4f, 0}, {1, 0, 0}, 0.6f}, {{0, 0.4f, 0}, {-1, 0, 0}, 0.6f}, {{0, -0.4f, 0}, {1, 0, 0}, 0.6f},
};
// The sphere touches another runner's capsule when their centres are less than 1.0 + 0.3 apart. In
// the starting grid that takes in neighbours at 0.7 and diagonals at 0.99 but not those at 1.4, so
// an inner runner counts nine, itself included.
constexpr float kPickupRadius = 1.0f;

// ---- through our layer ----
struct OurCrowd {
    // Members are built in this order and destroyed in reverse, so the engine exists before the
    // scene and the physics world and outlives both.
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = kDt}};
    Scene scene{"Bench"};
    PhysicsWorld world;
    std::vector<Rigidbody*> runners;
    // One buffer of 64 slots shared by the overlaps of all runners, so the benchmark builds no
    // result list per query.
    std::vector<Collider*> found = std::vector<Collider*>(64);
    long step = 0;
    // Running totals from construction on, warm-up included, which is why they are divided by step
    // and not by the timed iterations.
    long hits = 0, neighbours = 0;

    OurCrowd() {
        // Query looks its masks up by these two names, so they must be set before the first step.
        Layers::SetName(kAgentLayer, "Agent");
        Layers::SetName(kGroundLayer, "Ground");
        GameObject* ground = scene.CreateGameObject("Ground");
        ground->layer = kGroundLayer;
        ground->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
        for (int i = 0; i < kBlocks; ++i) {
            GameObject* b = scene.CreateGameObject("Block");
            b->layer = kGroundLayer;
            b->transform()->SetPosition(BlockOf(i));
            b->AddComponent<BoxCollider>()->SetSize({1, 2, 1});
        }
        for (int i = 0; i < kRunners; ++i) {
            GameObject* r = scene.CreateGameObject("Runner");
            r->layer = kAgentLayer;
            r->transform()->SetPosition(StartOf(i));
            auto* c = r->AddComponent<CapsuleCollider>();
            c->SetRadius(kRadius);
            c->SetHeight(kHeight);
            auto* rb = r->AddComponent<Rigidbody>();
            // Keeps the capsules upright, as the zero angular factor does in the bare world.
            rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
            runners.push_back(rb);
        }
    }
    // With steer false the bodies are left alone and only the rays and overlaps run, which lets
    // RunQueries repeat the same queries on a crowd that stands still.
    void Query(bool steer) {
        const int groundMask = LayerMask::GetMask("Ground"), agentMask = LayerMask::GetMask("Agent");
        RaycastHit hit;
        for (Rigidbody* rb : runners) {
            if (steer) rb->SetVelocity(RunVelocity(step, rb->velocity().y));
            const glm::vec3 p = rb->transform()->position();
            for (const Ray& r : kRays)
                hits += Physics::Raycast(p + r.offset, r.dir, hit, r.length, groundMask);
            neighbours += Physics::OverlapSphereNonAlloc(p, kPickupRadius, found, agentMask);
        }
    }
    // The queries see the poses left by the previous step, and the velocities they set are used by
    // the step that follows. BareCrowd keeps the same order, so the two do the same work.
    void Step() {
        Query(true);
        world.PhysicsStep(kDt);
        ++step;
    }
};

// ---- straight against Bullet ----
struct CountContacts final : btCollisionWorld::ContactResultCallback {
    // Counts bodies, not contact points. Bullet reports one body's points in succession, so
    // comparing with the last body is enough: two points on one body and then one on another give
    // 2.
    int count = 0;
    const btCollisionObject* last = nullptr;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        // Bullet may pass the probe as either side of the pair, so the other body is whichever one
        // is not the probe.
        const btCollisionObject* other =
            a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
        // Points with a positive distance are near misses within the contact margin; only real
        // overlap counts.
        if (cp.getDistance() < 0 && other != last) {
            ++count;
            last = other;
        }
        return 0;
    }
    // Must be set before the test, or the runner cannot be told from the probe. A fresh callback
    // for each runner also clears count and last.
    const btCollisionObject* probe = nullptr;
};

// The same scene and the same per-step work as OurCrowd, with nothing between it and Bullet. The
// world keeps plain pointers to the dispatcher, broadphase, solver and configuration, and the
// bodies to their shapes, so those members have to stay declared ahead of what uses them.
struct BareCrowd {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // Bullet takes half extents: 100, 0.5, 100 is the 200 x 1 x 200 ground of OurCrowd.
    btBoxShape groundShape{btVector3(100, 0.5, 100)};
    btBoxShape blockShape{btVector3(0.5, 1, 0.5)};
    // Bullet's capsule height is the distance between the cap centres: 1.8 - 2 * 0.3 = 1.2.
    btCapsuleShape runnerShape{kRadius, kHeight - 2 * kRadius};
    btSphereShape probeShape{kPickupRadius};
    btCollisionObject probe;
    std::vector<std::unique_ptr<btRigidBody>> statics, runners;
    long step = 0;
    long hits = 0, neighbours = 0;

    BareCrowd() {
        world.setGravity(btVector3(0, -9.81f, 0));
        auto addStatic = [this](btCollisionShape* shape, const btVector3& at) {
            // Zero mass makes the body static.
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape);
            info.m_startWorldTransform.setOrigin(at);
            statics.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(statics.back().get(), kGroundBit, -1);
        };
        addStatic(&groundShape, btVector3(0, 0, 0));
        for (int i = 0; i < kBlocks; ++i) {
            const glm::vec3 b = BlockOf(i);
            addStatic(&blockShape, btVector3(b.x, b.y, b.z));
        }
        btVector3 inertia;
        // Worked out once, since the runners share one shape and one mass.
        runnerShape.calculateLocalInertia(1, inertia);
        for (int i = 0; i < kRunners; ++i) {
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &runnerShape, inertia);
            const glm::vec3 s = StartOf(i);
            info.m_startWorldTransform.setOrigin(btVector3(s.x, s.y, s.z));
            runners.push_back(std::make_unique<btRigidBody>(info));
            runners.back()->setAngularFactor(btVector3(0, 0, 0));
            world.addRigidBody(runners.back().get(), kAgentBit, -1);
        }
        // The probe is never added to the world. It is only handed to contactTest, so it pushes
        // nobody and no ray can hit it.
        probe.setCollisionShape(&probeShape);
    }
    // The body vectors are declared after the world and so are destroyed before it; without this
    // the world would be left holding pointers to deleted bodies.
    ~BareCrowd() {
        for (auto& b : runners)
            world.removeRigidBody(b.get());
        for (auto& b : statics)
            world.removeRigidBody(b.get());
    }
    void Query(bool steer) {
        for (auto& body : runners) {
            if (steer) {
                const glm::vec3 v = RunVelocity(step, float(body->getLinearVelocity().y()));
                body->setLinearVelocity(btVector3(v.x, v.y, v.z));
                // Setting a velocity does not wake a sleeping body, and a sleeping one would not
                // move.
                body->activate(true);
            }
            const btVector3 p = body->getWorldTransform().getOrigin();
            for (const Ray& r : kRays) {
                const btVector3 from = p + btVector3(r.offset.x, r.offset.y, r.offset.z);
                const btVector3 to = from + btVector3(r.dir.x, r.dir.y, r.dir.z) * r.length;
                btCollisionWorld::ClosestRayResultCallback cb(from, to);
                // Bullet checks group against mask both ways. With all group bits set, the mask
                // alone decides what is hit.
                cb.m_collisionFilterGroup = -1;
                cb.m_collisionFilterMask = kGroundBit;
                world.rayTest(from, to, cb);
                hits += cb.hasHit();
            }
            probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), p));
            CountContacts cc;
            cc.probe = &probe;
            cc.m_collisionFilterGroup = -1;
            cc.m_collisionFilterMask = kAgentBit;
            world.contactTest(&probe, cc);
            neighbours += cc.count;
        }
    }
    void Step() {
        Query(true);
        // Zero substeps makes Bullet advance by exactly kDt in one step, without its accumulator
        // or interpolation.
        world.stepSimulation(kDt, 0);
        ++step;
    }
};

// Works with any crowd that has Step, step, hits and neighbours, so both versions run through the
// same loop.
template <class Crowd> void RunSteps(benchmark::State& state) {
    Crowd crowd;
    for (int i = 0; i < kWarmUpSteps; ++i)
        crowd.Step();
    // Read after the warm-up, so buffers that grew while the crowd settled are not charged to the
    // timed steps.
    const long before = Allocs();
    long steps = 0;
    for (auto _ : state) {
        crowd.Step();
        ++steps;
    }
    state.counters["allocs_per_step"] = double(Allocs() - before) / double(steps);
    state.counters["ray_hits_per_step"] = double(crowd.hits) / double(crowd.step);
    state.counters["neighbours_per_step"] = double(crowd.neighbours) / double(crowd.step);
}

void BM_StepOurs(benchmark::State& state) {
    RunSteps<OurCrowd>(state);
}
void BM_StepBare(benchmark::State& state) {
    RunSteps<BareCrowd>(state);
}

// The queries alone (six rays and one overlap for each of the 200 runners) in the settled crowd.
template <class Crowd> void RunQueries(benchmark::State& state) {
    Crowd crowd;
    for (int i = 0; i < kWarmUpSteps; ++i)
        crowd.Step();
    const long before = Allocs();
    long rounds = 0;
    for (auto _ : state) {
        // Nothing moves between rounds: step stays at 300 and the world is not advanced, so each
        // round asks the same questions.
        crowd.Query(false);
        ++rounds;
    }
    state.counters["allocs_per_round"] = double(Allocs() - before) / double(rounds);
    state.counters["us_per_runner"] = benchmark::Counter(
        double(rounds) * kRunners, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_QueriesOurs(benchmark::State& state) {
    RunQueries<OurCrowd>(state);
}
void BM_QueriesBare(benchmark::State& state) {
    RunQueries<BareCrowd>(state);
}

// Both worlds stepped in turn in every iteration, each timed on its own: ratio = ours / bare.
void BM_Ratio(benchmark::State& state) {
    auto ours = std::make_unique<OurCrowd>();
    auto bare = std::make_unique<BareCrowd>();
    for (int i = 0; i < kWarmUpSteps; ++i) {
        ours->Step();
        bare->Step();
    }
    using Clock = std::chrono::steady_clock;
    double tOurs = 0, tBare = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        ours->Step();
        // One reading ends our step and starts the bare one. Stepping in turn lets a slow spell of
        // the machine fall on both sides.
        const auto b = Clock::now();
        bare->Step();
        const auto c = Clock::now();
        tOurs += std::chrono::duration<double, std::micro>(b - a).count();
        tBare += std::chrono::duration<double, std::micro>(c - b).count();
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = tOurs / n;
    state.counters["bare_us"] = tBare / n;
    // A ratio of totals, not a mean of ratios: 3000 us against 2000 us gives 1.5, and long steps
    // weigh more.
    state.counters["ratio"] = tOurs / tBare;
}

// Runner-sized capsules standing on, leaning on or lying across road boxes, each pair with its own
// persistent algorithm and manifold as in the world. Arg 0: Bullet's GJK path, arg 1: ours.
void BM_CapsuleBoxContacts(benchmark::State& state) {
    constexpr int kPairs = 256;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    SegmentBoxAlgorithm::CreateFunc funcs[4];
    // Has to come before findAlgorithm below, which picks the algorithm by the pair's shape types.
    // Without it the dispatcher keeps Bullet's default for a capsule and a box.
    if (state.range(0)) SegmentBoxAlgorithm::Register(dispatcher, config, funcs);
    BoxShapeInPlace road;
    road.SetHalfExtents(btVector3(12, 0.5f, 30));
    CapsuleShapeInPlace capsule;
    capsule.Set(0.4f, 0.6f);
    btCollisionObject roadObject;
    roadObject.setCollisionShape(&road);
    // The road is 1 thick, so a centre at -0.5 puts its top at y = 0.
    roadObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    std::vector<std::unique_ptr<btCollisionObject>> runners;
    std::vector<btCollisionAlgorithm*> algos;
    for (int i = 0; i < kPairs; ++i) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(&capsule);
        const float lean = float(i % 8) * 0.2f; // upright to lying down
        // x runs from -10 to 10.4 and z from -6 to 6, inside the road's 12 and 30, so no capsule
        // hangs over an edge.
        const float x = -10.0f + 0.08f * float(i), z = float(i % 13) - 6.0f;
        // The centre sinks as the capsule leans, or it would lift off the road: 0.995 upright, and
        // about 0.404 at the largest lean of 1.4 radians.
        o->setWorldTransform(btTransform(btQuaternion(btVector3(1, 0, 0), lean),
                                         btVector3(x, 0.995f - 0.6f * std::sin(lean), z)));
        btCollisionObjectWrapper wa(nullptr, o->getCollisionShape(), o.get(), o->getWorldTransform(), -1, -1);
        btCollisionObjectWrapper wb(nullptr, &road, &roadObject, roadObject.getWorldTransform(), -1, -1);
        // With no manifold passed in, the algorithm makes and keeps its own, so contacts persist
        // from one iteration to the next.
        algos.push_back(dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS));
        // The objects live on the heap because the manifolds refer to them by address, which must
        // not change as the vector grows.
        runners.push_back(std::move(o));
    }
    btDispatcherInfo info;
    long contacts = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            btCollisionObject* o = runners[size_t(i)].get();
            // The wrappers are light views that the algorithm does not keep, so they are rebuilt
            // on the stack for each call.
            btCollisionObjectWrapper wa(nullptr, o->getCollisionShape(), o, o->getWorldTransform(), -1, -1);
            btCollisionObjectWrapper wb(nullptr, &road, &roadObject, roadObject.getWorldTransform(), -1, -1);
            btManifoldResult result(&wa, &wb);
            algos[size_t(i)]->processCollision(&wa, &wb, info, &result);
            contacts += result.getPersistentManifold() ? result.getPersistentManifold()->getNumContacts() : 0;
        }
    }
    for (btCollisionAlgorithm* a : algos) {
        // The algorithm was built in memory owned by the dispatcher, so it is destroyed by hand
        // and its block given back, not deleted. This must happen while the dispatcher is alive,
        // as the destructor returns the manifold to it.
        a->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(a);
    }
    // An inverted rate is time divided by count: 1000 iterations make 256,000 pairs, and 25.6 ms
    // over those is 100 ns a pair.
    state.counters["time_per_pair"] = benchmark::Counter(
        double(state.iterations()) * kPairs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["contacts_per_pair"] = double(contacts) / (double(state.iterations()) * kPairs);
}

BENCHMARK(BM_StepOurs)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_StepBare)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
// Each iteration steps both worlds, so the longer minimum time is shared between them.
BENCHMARK(BM_Ratio)->Unit(benchmark::kMicrosecond)->MinTime(4.0);
BENCHMARK(BM_QueriesOurs)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_QueriesBare)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_CapsuleBoxContacts)->ArgName("ours")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
