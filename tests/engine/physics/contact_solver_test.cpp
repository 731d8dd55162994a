// The solver's rows and iterations against Bullet's own, bit for bit.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "PhysicsFixture.h"
#include "engine/physics/ContactSolver.h"
#include "engine/physics/PhysicsWorldImpl.h"

namespace stampede::engine::test {
namespace {

// One seeded generator feeds all the random cases, and each draw moves it on, so adding, removing
// or reordering a draw changes the values of every later case. With the seed fixed, the row or
// case number in a failure message is enough to find the same input again on the same build.
struct Draw {
    std::mt19937 rng;
    explicit Draw(unsigned seed) : rng(seed) {}
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    // The padding lane gets noise too: a row that wrote it would show in the comparison.
    btVector3 Vec(float r) {
        // C++ leaves the order in which these three arguments are evaluated open, so another
        // compiler may put the draws on other axes. The comparisons don't mind, since a vector is
        // drawn once and then given to both sides.
        btVector3 v(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r));
        v[3] = Uniform(-r, r);
        return v;
    }
    bool Chance(float p) { return Uniform(0, 1) < p; }
};

// Builds a solver body by hand, without a rigid body behind it. The zero fill comes first because
// the row test compares whole objects byte by byte, so fields not set here need a known value too.
btSolverBody Body(Draw& d, bool moving) {
    btSolverBody b;
    std::memset(static_cast<void*>(&b), 0, sizeof b);
    b.m_worldTransform.setIdentity();
    b.m_deltaLinearVelocity = d.Vec(3);
    b.m_deltaAngularVelocity = d.Vec(3);
    b.m_angularFactor = d.Chance(0.3f) ? btVector3(0, 1, 0) : btVector3(1, 1, 1);
    b.m_linearFactor = d.Chance(0.2f) ? btVector3(1, 0, 1) : btVector3(1, 1, 1);
    // A fixed body has inverse mass zero, so no linear impulse can move it.
    const float inv = moving ? d.Uniform(0.01f, 4) : 0;
    // The linear factor is folded into the inverse mass axis by axis: with factor (1, 0, 1) and an
    // inverse mass of 2 the body gets (2, 0, 2), and behaves as infinitely heavy along y.
    b.m_invMass = btVector3(inv, inv, inv) * b.m_linearFactor;
    b.m_pushVelocity = d.Vec(1);
    b.m_turnVelocity = d.Vec(1);
    b.m_linearVelocity = d.Vec(5);
    b.m_angularVelocity = d.Vec(5);
    // Only its presence is read: a row leaves a body without one alone.
    b.m_originalBody = moving ? reinterpret_cast<btRigidBody*>(&b) : nullptr;
    return b;
}

// Makes a row from independent draws rather than from a real contact, so the fields need not agree
// with each other physically. The row solvers are arithmetic on these fields, and odd combinations
// reach branches that a settled scene would seldom reach.
btSolverConstraint Row(Draw& d) {
    btSolverConstraint c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.m_contactNormal1 = d.Vec(1).normalized();
    // Four rows in five have opposite normals, as a contact between two bodies does. The rest get
    // an unrelated second vector, so a solver that took the second normal to be the negated first
    // would give a different result.
    c.m_contactNormal2 = d.Chance(0.8f) ? -c.m_contactNormal1 : d.Vec(1);
    c.m_relpos1CrossNormal = d.Vec(2);
    c.m_relpos2CrossNormal = d.Vec(2);
    c.m_angularComponentA = d.Vec(2);
    c.m_angularComponentB = d.Vec(2);
    // The starting impulse is drawn without regard to the limits drawn below, so it may already
    // lie outside them and the first solve has to pull it back.
    c.m_appliedImpulse = d.Chance(0.2f) ? 0 : d.Uniform(-2, 5);
    c.m_appliedPushImpulse = d.Chance(0.3f) ? 0 : d.Uniform(0, 2);
    c.m_friction = d.Uniform(0, 1.5f);
    c.m_jacDiagABInv = d.Chance(0.05f) ? 0 : d.Uniform(0.01f, 3);
    c.m_rhs = d.Uniform(-4, 4);
    c.m_cfm = d.Chance(0.5f) ? 0 : d.Uniform(0, 0.3f);
    // Limits that bind often, on either side.
    c.m_lowerLimit = d.Chance(0.5f) ? 0 : d.Uniform(-3, 0.5f);
    // Drawing from the lower limit upwards keeps the pair in order: the lower limit is below 0.5
    // at most, so the range up to 3 is never empty. One row in five gets a bound so large that it
    // never binds.
    c.m_upperLimit = d.Chance(0.2f) ? 1e30f : d.Uniform(c.m_lowerLimit, 3);
    // Bullet's split penetration row does nothing when this is zero, so about three rows in ten
    // take that early way out.
    c.m_rhsPenetration = d.Chance(0.3f) ? 0 : d.Uniform(-1, 2);
    c.m_frictionIndex = 0;
    return c;
}

// Stricter than comparing floats with ==: 0.0f and -0.0f are equal by value but differ here, while
// two NaNs with the same bits match. Zero bytes always match, so callers with vectors must check
// that there is something to compare.
bool SameBits(const void* a, const void* b, size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// Random rows between random bodies, one of them often fixed, sometimes one body on both sides:
// every byte of both bodies and the row, and the returned value, as Bullet leaves them.
TEST(ContactSolverRows, MatchBulletsRowsBitForBit) {
    // Pairs one of our row functions with the Bullet function it has to equal; both have the same
    // pointer type, so the loop below can call them alike.
    struct Case {
        const char* what;
        btSingleConstraintRowSolver ours, bullets;
    };
    const Case cases[] = {
        {"generic", &ContactSolver::RowGeneric, ContactSolver::BulletRowGeneric()},
        {"lower limit", &ContactSolver::RowLowerLimit, ContactSolver::BulletRowLowerLimit()},
        {"split penetration", &ContactSolver::RowSplitPenetration,
         ContactSolver::BulletRowSplitPenetration()},
    };
    // A solver made by Bullet's own constructor shows which row functions Bullet picks by default.
    // The generic and lower limit references must be those very functions, or the test would
    // compare against something the plain solver doesn't run; for split penetration only the
    // presence of a function is checked.
    btSequentialImpulseConstraintSolver plain;
    ASSERT_EQ(ContactSolver::BulletRowGeneric(), plain.getScalarConstraintRowSolverGeneric());
    ASSERT_EQ(ContactSolver::BulletRowLowerLimit(), plain.getScalarConstraintRowSolverLowerLimit());
    ASSERT_NE(ContactSolver::BulletRowSplitPenetration(), nullptr);

    for (const Case& k : cases) {
        // Restarting from the same seed gives all three kinds of row the same 4000 inputs.
        Draw d(1234);
        for (int i = 0; i < 4000; ++i) {
            // Rows 0, 97, 194 and so on use body A on both sides. Both halves of the row then
            // write to the same velocities, so a solver that loads both bodies first and stores
            // them last must still end up where Bullet does. Body B is drawn all the same, which
            // keeps the sequence of draws regular, and stays untouched.
            const bool shared = i % 97 == 0;
            btSolverBody a = Body(d, !d.Chance(0.1f)), b = Body(d, !d.Chance(0.4f));
            const btSolverConstraint c = Row(d);
            // The copies are taken after all drawing and before either solver runs, so both start
            // from the same values.
            btSolverBody a2 = a, b2 = b;
            btSolverConstraint c2 = c;
            btSolverBody& bOurs = shared ? a : b;
            btSolverBody& bBullets = shared ? a2 : b2;
            const btScalar ours = k.ours(a, bOurs, c);
            const btScalar bullets = k.bullets(a2, bBullets, c2);
            ASSERT_TRUE(SameBits(&ours, &bullets, sizeof ours))
                << k.what << " row " << i << ": " << ours << " vs " << bullets;
            ASSERT_TRUE(SameBits(&a, &a2, sizeof a)) << k.what << " row " << i << ": body A";
            ASSERT_TRUE(SameBits(&b, &b2, sizeof b)) << k.what << " row " << i << ": body B";
            // The row goes in as const, but Bullet declares its applied impulses mutable and the
            // row solvers update them, so the row is an output as well.
            ASSERT_TRUE(SameBits(&c, &c2, sizeof c)) << k.what << " row " << i << ": row";
        }
    }
}

// Random bodies and contact points: each solver body and contact row set up as Bullet sets it up, every
// byte of the row and of both bodies (their warm-start velocities included), across the softness modes,
// warm start on and off, split impulse on and off, and one side fixed.
class SetupTable {
public:
    // Fills the table with seven bodies of positive mass and a last one, index 7, that is
    // kinematic with zero mass. Even indices are boxes and odd ones capsules; the remainders below
    // mix the locks.
    explicit SetupTable(unsigned seed) : d_(seed) {
        for (int i = 0; i < 8; ++i) {
            const bool kinematic = i == 7;
            const float mass = kinematic ? 0 : d_.Uniform(0.2f, 5);
            btVector3 inertia(0, 0, 0);
            // For zero mass the inertia stays zero, which Bullet takes as a body that impulses
            // can't turn.
            if (mass > 0) shapes_[i % 2]->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shapes_[i % 2], inertia);
            info.m_startWorldTransform =
                btTransform(btQuaternion(d_.Vec(1).normalized(), d_.Uniform(-3, 3)), d_.Vec(10));
            auto body = std::make_unique<btRigidBody>(info);
            if (kinematic)
                body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            body->setLinearVelocity(d_.Vec(4));
            body->setAngularVelocity(d_.Vec(3));
            // Bodies 1, 4 and 7 can't turn, 2 and 5 turn about y only, and 0, 3 and 6 turn freely.
            // The linear lock on y falls on bodies 3 and 7, so there is a body with only that lock
            // and one with both kinds.
            if (i % 3 == 1) body->setAngularFactor(btVector3(0, 0, 0)); // frozen, like the runners
            if (i % 3 == 2) body->setAngularFactor(btVector3(0, 1, 0));
            if (i % 4 == 3) body->setLinearFactor(btVector3(1, 0, 1));
            // Bullet scales a force or torque by the body's factors at the moment it is applied,
            // so the factors have to be set before these calls. The forces are left pending, as
            // nothing steps these bodies, and so give the time step passed to the body set-up
            // something to act on.
            body->applyCentralForce(d_.Vec(20));
            body->applyTorque(d_.Vec(5));
            body->updateInertiaTensor();
            bodies_.push_back(std::move(body));
        }
    }
    // Handed out by reference, so the test's own draws and those in Pick come from a single
    // sequence.
    Draw& draw() { return d_; }
    // A random body of the table, or the fixed one.
    btCollisionObject* Pick(bool fixed) {
        // The cast cuts off the fraction: 7.98 becomes 7, and index 8 can't come up. The fixed
        // side is a null object, which Bullet's body set-up takes as immovable, and choosing it
        // uses up no draw.
        return fixed ? nullptr : bodies_[size_t(d_.Uniform(0, 7.99f))].get();
    }

private:
    Draw d_;
    btBoxShape box_{btVector3(0.4f, 0.9f, 0.3f)};
    btCapsuleShape capsule_{0.3f, 1.2f};
    btCollisionShape* shapes_[2] = {&box_, &capsule_};
    // The bodies hold plain pointers to the shapes above. Being declared last they are destroyed
    // first, so no body outlives its shape.
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

// Stops after m_originalBody, the last field Bullet declares; past it there is at most alignment
// padding, which carries no state.
bool SameSolverBody(const btSolverBody& a, const btSolverBody& b) {
    return SameBits(&a, &b, offsetof(btSolverBody, m_originalBody) + sizeof a.m_originalBody);
}

// Goes through the two stages in the solver's order: first the solver bodies, then a contact row
// between them. The bodies are compared after both stages, so a difference is reported at the
// stage that caused it.
TEST(ContactSolverSetup, MatchesBulletsSetUpBitForBit) {
    SetupTable table(99);
    Draw& d = table.draw();
    const int flagChoices[] = {0, BT_CONTACT_FLAG_HAS_CONTACT_CFM, BT_CONTACT_FLAG_HAS_CONTACT_ERP,
                               BT_CONTACT_FLAG_HAS_CONTACT_CFM | BT_CONTACT_FLAG_HAS_CONTACT_ERP,
                               BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING};
    // Every fifth case has a fixed first side and every seventh a fixed second side, so both are
    // fixed in case 34 and each 35th case after it. The same body may also be drawn for both
    // sides.
    for (int i = 0; i < 4000; ++i) {
        const float dt = d.Chance(0.5f) ? 0.02f : 1.0f / 120;
        // Solver bodies: ours and Bullet's from the same body, then the same made-up warm-start velocities.
        btCollisionObject* objects[2] = {table.Pick(i % 5 == 4), table.Pick(i % 7 == 6)};
        btSolverBody ours[2], bullets[2];
        for (int k = 0; k < 2; ++k) {
            std::memset(static_cast<void*>(&ours[k]), 0, sizeof ours[k]);
            std::memset(static_cast<void*>(&bullets[k]), 0, sizeof bullets[k]);
            ContactSolver::InitBody(ours[k], objects[k], dt);
            ContactSolver::BulletInitBody(bullets[k], objects[k], dt);
            ASSERT_TRUE(SameSolverBody(ours[k], bullets[k])) << "case " << i << ": solver body " << k;
            // Drawn once per side, outside the inner loop, because a draw inside it would give our
            // body and Bullet's different velocities. They are set only after the comparison
            // above, which looks at what the body set-up itself wrote.
            const btVector3 lin = d.Vec(1), ang = d.Vec(1);
            for (btSolverBody* b : {&ours[k], &bullets[k]}) {
                b->m_deltaLinearVelocity = lin;
                b->m_deltaAngularVelocity = ang;
            }
        }
        btManifoldPoint cp;
        cp.m_normalWorldOnB = d.Vec(1).normalized();
        cp.m_positionWorldOnB = d.Vec(10);
        // Negative distance means penetration, so most cases overlap and a few are still slightly
        // apart, which covers both signs.
        cp.m_distance1 = d.Uniform(-0.3f, 0.05f);
        // Keeps the point consistent: the two positions differ by exactly the distance along the
        // normal. At distance -0.1 the point on A lies 0.1 behind the one on B, against the
        // normal.
        cp.m_positionWorldOnA = cp.m_positionWorldOnB + cp.m_normalWorldOnB * cp.m_distance1;
        cp.m_combinedFriction = d.Chance(0.3f) ? 0 : d.Uniform(0, 1);
        cp.m_combinedRestitution = d.Chance(0.5f) ? 0 : d.Uniform(0, 1);
        // This is the impulse kept from an earlier step, which warm starting scales and applies
        // again: 2 with a factor of 0.85 starts the row at 1.7. In the cases without warm starting
        // it must have no effect on the bodies.
        cp.m_appliedImpulse = d.Chance(0.2f) ? 0 : d.Uniform(0, 3);
        cp.m_contactPointFlags = flagChoices[i % 5];
        cp.m_contactCFM = d.Uniform(0, 0.1f);
        cp.m_contactERP = d.Uniform(0.1f, 0.9f);
        cp.m_combinedContactStiffness1 = d.Chance(0.1f) ? 0 : d.Uniform(100, 1e5f);
        cp.m_combinedContactDamping1 = d.Chance(0.1f) ? 0 : d.Uniform(0, 50);
        btContactSolverInfo info;
        info.m_timeStep = dt;
        info.m_solverMode = d.Chance(0.7f) ? SOLVER_USE_WARMSTARTING | SOLVER_SIMD : SOLVER_SIMD;
        info.m_sor = d.Chance(0.7f) ? 1 : d.Uniform(0.5f, 1.3f);
        info.m_erp2 = d.Uniform(0.1f, 0.9f);
        info.m_globalCfm = d.Chance(0.6f) ? 0 : d.Uniform(0, 0.01f);
        info.m_linearSlop = d.Chance(0.5f) ? 0 : d.Uniform(0, 0.02f);
        info.m_warmstartingFactor = d.Chance(0.5f) ? 0.85f : d.Uniform(0.5f, 1);
        info.m_restitutionVelocityThreshold = d.Uniform(0, 1);
        info.m_splitImpulse = d.Chance(0.7f);
        const btVector3 origin0 =
            objects[0] ? objects[0]->getWorldTransform().getOrigin() : btVector3(0, 0, 0);
        const btVector3 origin1 =
            objects[1] ? objects[1]->getWorldTransform().getOrigin() : btVector3(0, 0, 0);
        // Bullet expects the contact positions relative to each body's origin. A fixed side has no
        // object, so its origin counts as zero and the relative position is the world position
        // itself.
        const btVector3 relPos1 = cp.getPositionWorldOnA() - origin0,
                        relPos2 = cp.getPositionWorldOnB() - origin1;

        btSolverConstraint row = Row(d), rowBullet = row; // the fields a set-up leaves alone keep their noise
        const btScalar relaxation =
            ContactSolver::SetupContact(row, ours[0], ours[1], cp, info, relPos1, relPos2);
        const btScalar relaxationBullet =
            ContactSolver::BulletSetupContact(rowBullet, bullets[0], bullets[1], cp, info, relPos1, relPos2);
        ASSERT_TRUE(SameBits(&relaxation, &relaxationBullet, sizeof relaxation)) << "case " << i;
        ASSERT_TRUE(SameBits(&row, &rowBullet, sizeof row)) << "case " << i << ": row";
        // The set-up is compared on the bodies again because with warm starting it applies the old
        // impulse to them, changing their delta velocities.
        for (int k = 0; k < 2; ++k)
            ASSERT_TRUE(SameSolverBody(ours[k], bullets[k]))
                << "case " << i << ": body " << k << " after the set-up";
    }
}

// The same small world stepped by Bullet's solver and by ours, in each solver mode the game could pick:
// every body ends where Bullet puts it, with the same velocities, every contact point holds what Bullet
// wrote to it, and the checked rows and set-ups all agree.
struct WorldSetup {
    // Bullet's solver mode bits, passed on unchanged to the world's solver info.
    int mode;
    bool rolling;      // rolling friction on every body
    bool frictionless; // the balls and every other box without friction
    bool gyroscopic;   // the boxes' gyroscopic terms, each kind on a third of them
};

// A complete Bullet world around whichever solver it is given. Two of them built from the same
// setup must differ in nothing but the solver, so bodies and joints are created in a fixed order
// with fixed numbers, with no random draws.
class SolverWorld {
public:
    // Takes over the solver. A caller that wants to read its counters later has to keep a plain
    // pointer from before the move, and use it only while this world lives.
    SolverWorld(std::unique_ptr<btSequentialImpulseConstraintSolver> solver, const WorldSetup& setup)
        : solver_(std::move(solver)), setup_(setup) {
        world_ =
            std::make_unique<btDiscreteDynamicsWorld>(&dispatcher_, &broadphase_, solver_.get(), &config_);
        world_->getSolverInfo().m_solverMode = setup.mode;
        world_->setGravity(btVector3(0, -9.81f, 0));
        // Mass zero makes the ground static. Its half height is 1 and its centre is at -1, so the
        // top face is at y = 0.
        Add(&ground_, 0, btVector3(0, -1, 0), btQuaternion::getIdentity(), 0.7f);
        // A leaning stack of boxes and spheres rolling into it.
        for (int i = 0; i < 8; ++i) {
            // Boxes are one unit high and 1.01 apart, so each starts a centimetre above the one
            // below: box 0 spans 0 to 1 and box 1 starts at 1.01. Masses go 1, 2, 3 and repeat. In
            // the frictionless setups the odd boxes lose their friction and the even ones keep
            // 0.7.
            btRigidBody* box = Add(
                &box_, 1 + i % 3,
                btVector3(0.3f * float(i % 2), 0.5f + 1.01f * float(i), 0.1f * float(i % 3)),
                btQuaternion(btVector3(0, 1, 0), 0.2f * float(i)), setup.frictionless && i % 2 ? 0.0f : 0.7f);
            if (setup.gyroscopic) {
                const int kinds[] = {BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT,
                                     BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD,
                                     BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY};
                // setFlags replaces the whole set of flags instead of adding to it, so a box has
                // exactly one kind: 0, 3 and 6 explicit, 1, 4 and 7 implicit in world space, 2 and
                // 5 implicit in body space.
                box->setFlags(kinds[i % 3]);
                box->setAngularVelocity(btVector3(0.5f, 2.0f + float(i), -1));
            }
        }
        for (int i = 0; i < 4; ++i) {
            btRigidBody* s = Add(&sphere_, 0.5f, btVector3(-4 + 0.5f * float(i), 0.5f, 3 - float(i)),
                                 btQuaternion::getIdentity(), setup.frictionless ? 0.0f : 0.7f);
            s->setLinearVelocity(btVector3(3, 0, -1 + float(i)));
        }
        // Two pairs of boxes hinged together: joint rows, one pair solved for more iterations than the
        // contacts, so the last iterations solve only its rows.
        for (int i = 0; i < 2; ++i) {
            const float z = 3.0f * float(i);
            btRigidBody* a = Add(&box_, 1, btVector3(4, 3, z), btQuaternion::getIdentity(), 0.7f);
            btRigidBody* b = Add(&box_, 1, btVector3(5.1f, 3.5f, z), btQuaternion::getIdentity(), 0.7f);
            // The pivots don't meet at the start: seen from the first box the joint is at (4.55,
            // 3, z), from the second at (4.55, 3.5, z). The hinge therefore has half a unit of
            // error to pull in from the first step, which keeps its rows busy.
            hinges_.push_back(std::make_unique<btHingeConstraint>(*a, *b, btVector3(0.55f, 0, 0),
                                                                  btVector3(-0.55f, 0, 0), btVector3(0, 0, 1),
                                                                  btVector3(0, 0, 1)));
            // Bullet's default is 10 iterations, so the second hinge goes on alone for iterations
            // 11 to 16.
            if (i == 1) hinges_.back()->setOverrideNumSolverIterations(16);
            world_->addConstraint(hinges_.back().get());
        }
    }
    // The world keeps plain pointers to joints and bodies, and those members are destroyed before
    // it is, so they must be taken out here. Joints go first, since they refer to the bodies.
    ~SolverWorld() {
        for (auto& h : hinges_)
            world_->removeConstraint(h.get());
        for (auto& b : bodies_)
            world_->removeRigidBody(b.get());
    }
    // With zero substeps allowed, Bullet takes the given time as one step of exactly that length,
    // with no time carried over between calls. So n calls are n solver runs in both worlds.
    void Step(int n) {
        for (int i = 0; i < n; ++i)
            world_->stepSimulation(0.02f, 0);
    }
    // Position, orientation and velocities of every body, as raw floats.
    std::vector<float> State() const {
        // Each body adds 18 floats: nine of rotation, then three each of position, linear and
        // angular velocity. The ground is included, so 17 bodies give 306. The fourth lane of
        // Bullet's vectors is left out, as it is padding.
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
    // What the solver wrote to the contact points: the normal impulse and friction directions as raw
    // floats, the flags, and the lateral impulses by value (a frictionless contact's are zero, of either
    // sign).
    struct Points {
        std::vector<float> raw;
        std::vector<float> lateral;
    };
    // Goes through the manifolds in the dispatcher's own order, without sorting, so two worlds
    // agree only if they also found their contacts in the same order. Each point adds eight raw
    // floats and two lateral ones.
    Points ContactPoints() {
        Points out;
        for (int m = 0; m < dispatcher_.getNumManifolds(); ++m) {
            const btPersistentManifold* manifold = dispatcher_.getManifoldByIndexInternal(m);
            for (int j = 0; j < manifold->getNumContacts(); ++j) {
                const btManifoldPoint& p = manifold->getContactPoint(j);
                out.raw.push_back(p.m_appliedImpulse);
                out.raw.push_back(float(p.m_contactPointFlags));
                for (const btVector3& v : {p.m_lateralFrictionDir1, p.m_lateralFrictionDir2})
                    for (int c = 0; c < 3; ++c)
                        out.raw.push_back(v[c]);
                out.lateral.push_back(p.m_appliedImpulseLateral1);
                out.lateral.push_back(p.m_appliedImpulseLateral2);
            }
        }
        return out;
    }
    btSequentialImpulseConstraintSolver& solver() { return *solver_; }

private:
    // Creates a body, keeps it in bodies_ and adds it to the world. The returned pointer stays
    // good as the list grows, because the list holds owning pointers and the bodies themselves
    // don't move. It reads setup_, which the constructor sets before its first call here.
    btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at, const btQuaternion& q,
                     float friction) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = btTransform(q, at);
        info.m_friction = friction;
        info.m_restitution = 0.1f;
        if (setup_.rolling) info.m_rollingFriction = 0.05f;
        bodies_.push_back(std::make_unique<btRigidBody>(info));
        world_->addRigidBody(bodies_.back().get());
        return bodies_.back().get();
    }

    // The order of these members matters: the dispatcher takes the configuration's address, and
    // the world uses dispatcher, broadphase, solver and configuration, so all of these are
    // declared before it and outlive it.
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    WorldSetup setup_;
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
        WorldSetup setup;
        bool skipsFriction; // some contacts are set up without friction rows
    };
    const int base = SOLVER_USE_WARMSTARTING | SOLVER_SIMD;
    const int random = base | SOLVER_RANDMIZE_ORDER;
    const int twoDirections = base | SOLVER_USE_2_FRICTION_DIRECTIONS;
    const int interleaved = base | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS;
    const int cached = twoDirections | SOLVER_ENABLE_FRICTION_DIRECTION_CACHING |
                       SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION;
    // The last column is not simply whether friction is off: the random and interleaved orders
    // expect no skipped friction rows even with frictionless bodies.
    const Case cases[] = {
        {"default", {base, false, false, false}, false},
        {"rolling friction", {base, true, false, false}, false},
        {"random order", {random, false, false, false}, false},
        {"two friction directions", {twoDirections, true, false, false}, false},
        {"interleaved", {interleaved, false, false, false}, false},
        {"gyroscopic", {base, false, false, true}, false},
        {"frictionless", {base, false, true, false}, true},
        {"frictionless, no warm start", {SOLVER_SIMD, false, true, false}, true},
        {"frictionless, two friction directions", {twoDirections, false, true, true}, true},
        {"frictionless, cached friction directions", {cached, false, true, false}, true},
        {"frictionless, rolling friction", {base, true, true, false}, true},
        {"frictionless, random order", {random, false, true, false}, false},
        {"frictionless, interleaved", {interleaved, false, true, false}, false},
    };
    for (const Case& k : cases) {
        // Each setup runs without the solver's self-check and then with it. The plain run tests
        // the path used in normal stepping, and the checked one also shows that checking doesn't
        // disturb the result.
        for (const bool check : {false, true}) {
            auto ours = std::make_unique<ContactSolver>();
            // Taken before the solver is moved into its world, and valid as long as that world, to
            // the end of this pass.
            ContactSolver* solver = ours.get();
            solver->checkRows = check;
            SolverWorld bullets(std::make_unique<btSequentialImpulseConstraintSolver>(), k.setup);
            SolverWorld mine(std::move(ours), k.setup);
            const std::string what = std::string(k.what) + (check ? " (checked)" : "");
            // Six rounds of 25 make 150 steps, or three seconds. Comparing after each round
            // narrows a first difference down to 25 steps.
            for (int round = 0; round < 6; ++round) {
                bullets.Step(25);
                mine.Step(25);
                const std::vector<float> want = bullets.State(), got = mine.State();
                ASSERT_EQ(want.size(), got.size());
                ASSERT_TRUE(SameBits(want.data(), got.data(), want.size() * sizeof(float)))
                    << what << " after " << (round + 1) * 25 << " steps";
                const SolverWorld::Points wantPoints = bullets.ContactPoints(),
                                          gotPoints = mine.ContactPoints();
                // Two empty lists would compare as equal, so the scene must really have contacts
                // at this moment.
                ASSERT_FALSE(wantPoints.raw.empty());
                ASSERT_EQ(wantPoints.raw.size(), gotPoints.raw.size()) << what;
                ASSERT_TRUE(SameBits(wantPoints.raw.data(), gotPoints.raw.data(),
                                     wantPoints.raw.size() * sizeof(float)))
                    << what << ": contact points after " << (round + 1) * 25 << " steps";
                ASSERT_EQ(wantPoints.lateral, gotPoints.lateral) << what;
            }
            // Works in both directions: the marked setups must have skipped friction for some
            // contact, and the others for none at all.
            EXPECT_EQ(solver->frictionlessContacts > 0, k.skipsFriction) << what;
            if (check) {
                // Zero misses would also hold if nothing had been checked, so a minimum count has
                // to go with it.
                EXPECT_GT(solver->rowsChecked, 1000) << what;
                EXPECT_EQ(solver->rowMisses, 0) << what;
                // Random and interleaved orders are held to the row checks only; the expectations
                // on set-up counts below are left out for them.
                if (k.setup.mode &
                    (SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS))
                    continue;
                EXPECT_GT(solver->setupsChecked, 1000) << what;
                EXPECT_EQ(solver->setupMisses, 0) << what;
            }
        }
    }
}

// The game's own world (its capsule-box contacts, frozen rotations, frictionless runners like the game's,
// a pile that falls asleep): every row its solver solves, and every solver body and contact row it sets
// up, gives what Bullet's gives.
class SolverInPlay : public PhysicsTest {};

TEST_F(SolverInPlay, RowsMatchBulletsInTheGamesWorld) {
    // This is the solver the game world already steps with, not one made for the test, so the
    // switch has to be set before the first step to cover the whole run.
    ContactSolver& solver = world.impl().solver();
    solver.checkRows = true;
    Ground();
    for (int i = 0; i < 12; ++i)
        Box("Piece" + std::to_string(i),
            {float(i % 3) * 1.05f, 0.5f + float(i / 3) * 1.05f, 0.2f * float(i % 2)}, {1, 1, 1})
            ->AddComponent<Rigidbody>();
    // The runners start at z = -4 and head for the pile around z = 0 at speed 4, with sideways
    // speeds of 0, 0.2 and 0.4. Runners 0, 2 and 4 have no friction, which supplies the
    // frictionless contacts counted at the end.
    for (int i = 0; i < 6; ++i) {
        GameObject* runner = Capsule("Runner" + std::to_string(i), {-3 + float(i), 1, -4}, 0.3f, 1.2f, true);
        auto* rb = runner->GetComponent<Rigidbody>();
        rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
        rb->SetVelocity({0.2f * float(i % 3), 0, 4});
        if (i % 2 == 0) rb->SetFriction(0);
    }
    // Dropped from well above the pile, whose top layer is centred at 3.65, so it strikes after
    // the boxes have begun to settle.
    Sphere("Ball", {1, 8, 0}, 0.5f, true);
    Steps(150);
    // The minimum counts make sure that the scene gave the solver enough work, including contacts
    // without friction, for the zero misses to mean something.
    EXPECT_GT(solver.rowsChecked, 5000);
    EXPECT_EQ(solver.rowMisses, 0);
    EXPECT_GT(solver.setupsChecked, 2000);
    EXPECT_EQ(solver.setupMisses, 0);
    EXPECT_GT(solver.frictionlessContacts, 200);
}

} // namespace
} // namespace stampede::engine::test
