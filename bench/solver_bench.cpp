// The constraint solver on its own load: piles of boxes (the burst walls' pieces) and balls resting on
// a ground box, kept awake, and a crowd of frictionless runners (upright capsules that do not turn)
// running over a ground box, stepped by bare Bullet with its own sequential impulse solver and with
// ours (same results bit for bit). Reported per step, with the solver's share timed around solveGroup.
// Compare them interleaved (--benchmark_repetitions=10 --benchmark_enable_random_interleaving=true):
// on a shared machine the drift between runs is larger than the difference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/core/AllocationCounter.h"
#include "engine/physics/ContactSolver.h"

namespace {

// Hands every island to the solver it wraps and times it.
class Timed final : public btConstraintSolver {
public:
    explicit Timed(std::unique_ptr<btConstraintSolver> inner) : inner_(std::move(inner)) {}
    double seconds = 0;
    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                        int numManifolds, btTypedConstraint** constraints, int numConstraints,
                        const btContactSolverInfo& info, btIDebugDraw* debugDrawer,
                        btDispatcher* dispatcher) override {
        const auto t0 = std::chrono::steady_clock::now();
        const btScalar r = inner_->solveGroup(bodies, numBodies, manifolds, numManifolds, constraints,
                                              numConstraints, info, debugDrawer, dispatcher);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return r;
    }
    void prepareSolve(int numBodies, int numManifolds) override {
        inner_->prepareSolve(numBodies, numManifolds);
    }
    void allSolved(const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override {
        inner_->allSolved(info, debugDrawer);
    }
    void reset() override { inner_->reset(); }
    btConstraintSolverType getSolverType() const override { return inner_->getSolverType(); }

private:
    std::unique_ptr<btConstraintSolver> inner_;
};

struct Pile {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btBoxShape ground{btVector3(30, 1, 30)};
    btBoxShape piece{btVector3(0.4f, 0.3f, 0.4f)};
    btSphereShape ball{0.35f};
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit Pile(std::unique_ptr<btConstraintSolver> s) : solver(std::move(s)) {
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(), &config);
        world->setGravity(btVector3(0, -9.81f, 0));
        Add(&ground, 0, btVector3(0, -1, 0));
        // Six piles of 24 pieces, four high, slightly turned so they settle unevenly.
        for (int p = 0; p < 6; ++p)
            for (int i = 0; i < 24; ++i) {
                const btVector3 at(-12.0f + 5.0f * float(p) + 0.85f * float(i % 3),
                                   0.3f + 0.61f * float(i / 6), 0.85f * float((i / 3) % 2));
                Add(&piece, 1, at, btQuaternion(btVector3(0, 1, 0), 0.05f * float(i)));
            }
        for (int i = 0; i < 40; ++i)
            Add(&ball, 0.5f, btVector3(-14.0f + 0.72f * float(i), 0.35f, 6));
        for (int i = 0; i < 120; ++i)
            world->stepSimulation(0.02f, 0);
    }
    ~Pile() {
        for (auto& b : bodies)
            world->removeRigidBody(b.get());
    }
    void Add(btCollisionShape* shape, float mass, const btVector3& at,
             const btQuaternion& q = btQuaternion::getIdentity()) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = btTransform(q, at);
        info.m_friction = 0.6f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world->addRigidBody(bodies.back().get());
    }
};

// A hundred runners as the game makes them: capsules that do not turn, without friction, pushed forward
// every step over a ground box, with gravity keeping them on it.
struct Runners {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btBoxShape ground{btVector3(30, 1, 400)};
    btCapsuleShape capsule{0.3f, 0.6f};
    std::unique_ptr<btRigidBody> groundBody;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit Runners(std::unique_ptr<btConstraintSolver> s) : solver(std::move(s)) {
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(), &config);
        world->setGravity(btVector3(0, -9.81f, 0));
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, &ground);
        groundInfo.m_startWorldTransform.setOrigin(btVector3(0, -1, 0));
        groundInfo.m_friction = 0.5f;
        groundBody = std::make_unique<btRigidBody>(groundInfo);
        world->addRigidBody(groundBody.get());
        for (int i = 0; i < 100; ++i) {
            btVector3 inertia;
            capsule.calculateLocalInertia(1, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &capsule, inertia);
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(
                btVector3(-6.0f + 0.8f * float(i % 16), 0.62f, -300.0f + 0.9f * float(i / 16)));
            info.m_friction = 0;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            btRigidBody* body = bodies.back().get();
            body->setAngularFactor(btVector3(0, 0, 0));
            body->setActivationState(DISABLE_DEACTIVATION);
            world->addRigidBody(body);
        }
        for (int i = 0; i < 50; ++i)
            Step();
    }
    ~Runners() {
        for (auto& b : bodies)
            world->removeRigidBody(b.get());
        world->removeRigidBody(groundBody.get());
    }
    void Step() {
        for (size_t i = 0; i < bodies.size(); ++i) {
            btRigidBody* body = bodies[i].get();
            const btVector3 v = body->getLinearVelocity();
            body->setLinearVelocity(btVector3(0.3f * float(int(i % 3) - 1), v.y(), 6));
        }
        world->stepSimulation(0.02f, 0);
    }
};

// Bullet's solver or ours, with the time it spends counted.
std::unique_ptr<Timed> TimedSolver(bool ours) {
    std::unique_ptr<btConstraintSolver> inner;
    if (ours)
        inner = std::make_unique<stampede::engine::ContactSolver>();
    else
        inner = std::make_unique<btSequentialImpulseConstraintSolver>();
    return std::make_unique<Timed>(std::move(inner));
}

// Arg 0: Bullet's solver; 1: ours.
void BM_PileStep(benchmark::State& state) {
    auto timed = TimedSolver(state.range(0) == 1);
    double* solverSeconds = &timed->seconds;
    std::unique_ptr<btConstraintSolver> solver = std::move(timed);
    Pile pile(std::move(solver));
    *solverSeconds = 0;
    const long allocs0 = long(stampede::engine::AllocationCounter::Count());
    for (auto _ : state)
        pile.world->stepSimulation(0.02f, 0);
    const double steps = double(state.iterations());
    state.counters["solver_us_per_step"] = *solverSeconds / steps * 1e6;
    state.counters["allocs_per_step"] =
        double(long(stampede::engine::AllocationCounter::Count()) - allocs0) / steps;
}

} // namespace

void BM_RunnersStep(benchmark::State& state) {
    auto timed = TimedSolver(state.range(0) == 1);
    double* solverSeconds = &timed->seconds;
    Runners runners(std::move(timed));
    *solverSeconds = 0;
    const long allocs0 = long(stampede::engine::AllocationCounter::Count());
    for (auto _ : state)
        runners.Step();
    const double steps = double(state.iterations());
    state.counters["solver_us_per_step"] = *solverSeconds / steps * 1e6;
    state.counters["allocs_per_step"] =
        double(long(stampede::engine::AllocationCounter::Count()) - allocs0) / steps;
}

BENCHMARK(BM_PileStep)->ArgName("ours")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

BENCHMARK(BM_RunnersStep)->ArgName("ours")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

BENCHMARK_MAIN();
