// The solver's rows and iterations against Bullet's own, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "PhysicsFixture.h"
#include "engine/physics/ContactSolver.h"
#include "engine/physics/PhysicsWorldImpl.h"

namespace stampede::engine::test {
namespace {

struct Draw {
    std::mt19937 rng;
    explicit Draw(unsigned seed) : rng(seed) {}
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    // The padding lane gets noise too: a row that wrote it would show in the comparison.
    btVector3 Vec(float r) {
        btVector3 v(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r));
        v[3] = Uniform(-r, r);
        return v;
    }
    bool Chance(float p) { return Uniform(0, 1) < p; }
};

btSolverBody Body(Draw& d, bool moving) {
    btSolverBody b;
    std::memset(static_cast<void*>(&b), 0, sizeof b);
    b.m_worldTransform.setIdentity();
    b.m_deltaLinearVelocity = d.Vec(3);
    b.m_deltaAngularVelocity = d.Vec(3);
    b.m_angularFactor = d.Chance(0.3f) ? btVector3(0, 1, 0) : btVector3(1, 1, 1);
    b.m_linearFactor = d.Chance(0.2f) ? btVector3(1, 0, 1) : btVector3(1, 1, 1);
    const float inv = moving ? d.Uniform(0.01f, 4) : 0;
    b.m_invMass = btVector3(inv, inv, inv) * b.m_linearFactor;
    b.m_pushVelocity = d.Vec(1);
    b.m_turnVelocity = d.Vec(1);
    b.m_linearVelocity = d.Vec(5);
    b.m_angularVelocity = d.Vec(5);
    // Only its presence is read: a row leaves a body without one alone.
    b.m_originalBody = moving ? reinterpret_cast<btRigidBody*>(&b) : nullptr;
    return b;
}

btSolverConstraint Row(Draw& d) {
    btSolverConstraint c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.m_contactNormal1 = d.Vec(1).normalized();
    c.m_contactNormal2 = d.Chance(0.8f) ? -c.m_contactNormal1 : d.Vec(1);
    c.m_relpos1CrossNormal = d.Vec(2);
    c.m_relpos2CrossNormal = d.Vec(2);
    c.m_angularComponentA = d.Vec(2);
    c.m_angularComponentB = d.Vec(2);
    c.m_appliedImpulse = d.Chance(0.2f) ? 0 : d.Uniform(-2, 5);
    c.m_appliedPushImpulse = d.Chance(0.3f) ? 0 : d.Uniform(0, 2);
    c.m_friction = d.Uniform(0, 1.5f);
    c.m_jacDiagABInv = d.Chance(0.05f) ? 0 : d.Uniform(0.01f, 3);
    c.m_rhs = d.Uniform(-4, 4);
    c.m_cfm = d.Chance(0.5f) ? 0 : d.Uniform(0, 0.3f);
    // Limits that bind often, on either side.
    c.m_lowerLimit = d.Chance(0.5f) ? 0 : d.Uniform(-3, 0.5f);
    c.m_upperLimit = d.Chance(0.2f) ? 1e30f : d.Uniform(c.m_lowerLimit, 3);
    c.m_rhsPenetration = d.Chance(0.3f) ? 0 : d.Uniform(-1, 2);
    c.m_frictionIndex = 0;
    return c;
}

bool SameBits(const void* a, const void* b, size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// Random rows between random bodies, one of them often fixed, sometimes one body on both sides:
// every byte of both bodies and the row, and the returned value, as Bullet leaves them.
TEST(ContactSolverRows, MatchBulletsRowsBitForBit) {
    struct Case {
        const char* what;
        btSingleConstraintRowSolver ours, bullets;
    };
    const Case cases[] = {
        {"generic", &ContactSolver::RowGeneric, ContactSolver::BulletRowGeneric()},
        {"lower limit", &ContactSolver::RowLowerLimit, ContactSolver::BulletRowLowerLimit()},
        {"split penetration", &ContactSolver::RowSplitPenetration, ContactSolver::BulletRowSplitPenetration()},
    };
    btSequentialImpulseConstraintSolver plain;
    ASSERT_EQ(ContactSolver::BulletRowGeneric(), plain.getScalarConstraintRowSolverGeneric());
    ASSERT_EQ(ContactSolver::BulletRowLowerLimit(), plain.getScalarConstraintRowSolverLowerLimit());
    ASSERT_NE(ContactSolver::BulletRowSplitPenetration(), nullptr);

    for (const Case& k : cases) {
        Draw d(1234);
        for (int i = 0; i < 4000; ++i) {
            const bool shared = i % 97 == 0;
            btSolverBody a = Body(d, !d.Chance(0.1f)), b = Body(d, !d.Chance(0.4f));
            const btSolverConstraint c = Row(d);
            btSolverBody a2 = a, b2 = b;
            btSolverConstraint c2 = c;
            btSolverBody& bOurs = shared ? a : b;
            btSolverBody& bBullets = shared ? a2 : b2;
            const btScalar ours = k.ours(a, bOurs, c);
            const btScalar bullets = k.bullets(a2, bBullets, c2);
            ASSERT_TRUE(SameBits(&ours, &bullets, sizeof ours)) << k.what << " row " << i << ": " << ours << " vs " << bullets;
            ASSERT_TRUE(SameBits(&a, &a2, sizeof a)) << k.what << " row " << i << ": body A";
            ASSERT_TRUE(SameBits(&b, &b2, sizeof b)) << k.what << " row " << i << ": body B";
            ASSERT_TRUE(SameBits(&c, &c2, sizeof c)) << k.what << " row " << i << ": row";
        }
    }
}

// The same small world stepped by Bullet's solver and by ours, in each solver mode the game could pick:
// every body ends where Bullet puts it, with the same velocities, and the checked rows all agree.
class SolverWorld {
public:
    explicit SolverWorld(std::unique_ptr<btSequentialImpulseConstraintSolver> solver, int mode, bool rolling)
        : solver_(std::move(solver)) {
        world_ = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher_, &broadphase_, solver_.get(), &config_);
        world_->getSolverInfo().m_solverMode = mode;
        world_->setGravity(btVector3(0, -9.81f, 0));
        Add(&ground_, 0, btVector3(0, -1, 0), btQuaternion::getIdentity(), rolling);
        // A leaning stack of boxes and spheres rolling into it.
        for (int i = 0; i < 8; ++i)
            Add(&box_, 1 + i % 3, btVector3(0.3f * float(i % 2), 0.5f + 1.01f * float(i), 0.1f * float(i % 3)),
                btQuaternion(btVector3(0, 1, 0), 0.2f * float(i)), rolling);
        for (int i = 0; i < 4; ++i) {
            btRigidBody* s = Add(&sphere_, 0.5f, btVector3(-4 + 0.5f * float(i), 0.5f, 3 - float(i)),
                                 btQuaternion::getIdentity(), rolling);
            s->setLinearVelocity(btVector3(3, 0, -1 + float(i)));
        }
        // Two pairs of boxes hinged together: joint rows, one pair solved for more iterations than the
        // contacts, so the last iterations solve only its rows.
        for (int i = 0; i < 2; ++i) {
            const float z = 3.0f * float(i);
            btRigidBody* a = Add(&box_, 1, btVector3(4, 3, z), btQuaternion::getIdentity(), rolling);
            btRigidBody* b = Add(&box_, 1, btVector3(5.1f, 3.5f, z), btQuaternion::getIdentity(), rolling);
            hinges_.push_back(std::make_unique<btHingeConstraint>(*a, *b, btVector3(0.55f, 0, 0),
                                                                  btVector3(-0.55f, 0, 0), btVector3(0, 0, 1),
                                                                  btVector3(0, 0, 1)));
            if (i == 1) hinges_.back()->setOverrideNumSolverIterations(16);
            world_->addConstraint(hinges_.back().get());
        }
    }
    ~SolverWorld() {
        for (auto& h : hinges_)
            world_->removeConstraint(h.get());
        for (auto& b : bodies_)
            world_->removeRigidBody(b.get());
    }
    void Step(int n) {
        for (int i = 0; i < n; ++i)
            world_->stepSimulation(0.02f, 0);
    }
    // Position, orientation and velocities of every body, as raw floats.
    std::vector<float> State() const {
        std::vector<float> out;
        for (auto& b : bodies_) {
            const btTransform& t = b->getWorldTransform();
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    out.push_back(t.getBasis()[r][c]);
            for (const btVector3& v : {t.getOrigin(), b->getLinearVelocity(), b->getAngularVelocity()})
                for (int c = 0; c < 3; ++c)
                    out.push_back(v[c]);
        }
        return out;
    }
    btSequentialImpulseConstraintSolver& solver() { return *solver_; }

private:
    btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at, const btQuaternion& q, bool rolling) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = btTransform(q, at);
        info.m_friction = 0.7f;
        info.m_restitution = 0.1f;
        if (rolling) info.m_rollingFriction = 0.05f;
        bodies_.push_back(std::make_unique<btRigidBody>(info));
        world_->addRigidBody(bodies_.back().get());
        return bodies_.back().get();
    }

    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    btBoxShape ground_{btVector3(20, 1, 20)};
    btBoxShape box_{btVector3(0.5f, 0.5f, 0.5f)};
    btSphereShape sphere_{0.5f};
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
    std::vector<std::unique_ptr<btHingeConstraint>> hinges_;
};

TEST(ContactSolverWorld, StepsAsBulletsSolverDoes) {
    struct Case {
        const char* what;
        int mode;
        bool rolling;
    };
    const int base = SOLVER_USE_WARMSTARTING | SOLVER_SIMD;
    const Case cases[] = {
        {"default", base, false},
        {"rolling friction", base, true},
        {"random order", base | SOLVER_RANDMIZE_ORDER, false},
        {"two friction directions", base | SOLVER_USE_2_FRICTION_DIRECTIONS, true},
        {"interleaved", base | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS, false},
    };
    for (const Case& k : cases) {
        for (const bool check : {false, true}) {
            auto ours = std::make_unique<ContactSolver>();
            ContactSolver* solver = ours.get();
            solver->checkRows = check;
            SolverWorld bullets(std::make_unique<btSequentialImpulseConstraintSolver>(), k.mode, k.rolling);
            SolverWorld mine(std::move(ours), k.mode, k.rolling);
            for (int round = 0; round < 6; ++round) {
                bullets.Step(25);
                mine.Step(25);
                const std::vector<float> want = bullets.State(), got = mine.State();
                ASSERT_EQ(want.size(), got.size());
                ASSERT_TRUE(SameBits(want.data(), got.data(), want.size() * sizeof(float)))
                    << k.what << (check ? " (checked)" : "") << " after " << (round + 1) * 25 << " steps";
            }
            if (check) {
                EXPECT_GT(solver->rowsChecked, 1000) << k.what;
                EXPECT_EQ(solver->rowMisses, 0) << k.what;
            }
        }
    }
}

// The game's own world (its capsule-box contacts, frozen rotations, a pile that falls asleep): every row
// its solver solves gives what Bullet's rows give.
class SolverInPlay : public PhysicsTest {};

TEST_F(SolverInPlay, RowsMatchBulletsInTheGamesWorld) {
    ContactSolver& solver = world.impl().solver();
    solver.checkRows = true;
    Ground();
    for (int i = 0; i < 12; ++i)
        Box("Piece" + std::to_string(i), {float(i % 3) * 1.05f, 0.5f + float(i / 3) * 1.05f, 0.2f * float(i % 2)},
            {1, 1, 1})
            ->AddComponent<Rigidbody>();
    for (int i = 0; i < 6; ++i) {
        GameObject* runner = Capsule("Runner" + std::to_string(i), {-3 + float(i), 1, -4}, 0.3f, 1.2f, true);
        auto* rb = runner->GetComponent<Rigidbody>();
        rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
        rb->SetVelocity({0.2f * float(i % 3), 0, 4});
    }
    Sphere("Ball", {1, 8, 0}, 0.5f, true);
    Steps(150);
    EXPECT_GT(solver.rowsChecked, 5000);
    EXPECT_EQ(solver.rowMisses, 0);
}

} // namespace
} // namespace stampede::engine::test
