// Rows of the sequential impulse solver, four lanes at a time with Bullet's order of float operations.
#include "engine/physics/ContactSolver.h"

#include <cstddef>
#include <cstring>
#include <xmmintrin.h>

// A fused multiply-add would round differently from Bullet's separate product and sum.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

// Bullet counts the split rows that push; kept so its statistics read the same.
extern int gNumSplitImpulseRecoveries;

namespace stampede::engine {
namespace {

// Chooses what Row works on. Generic clamps at both limits, LowerLimit and Split leave out the
// upper test, and Split uses the push and turn velocities with the penetration part of the
// right-hand side.
enum Kind { Generic, LowerLimit, Split };

// The solver keeps its bodies packed (not 16-byte aligned); the fourth lane is padding, never stored.
[[gnu::always_inline]] inline __m128 Load(const btVector3& v) {
    return _mm_loadu_ps(&v.x());
}
// x's first three lanes over v, v's own fourth lane kept (old: v as loaded). One full-width store, so
// the next row's full-width load of the same velocity is forwarded from it instead of waiting for
// two narrower stores to retire.
[[gnu::always_inline]] inline void StoreXyz(btVector3& v, __m128 x, __m128 old) {
    const __m128 zw = _mm_shuffle_ps(x, old, _MM_SHUFFLE(3, 3, 2, 2)); // x.z x.z old.w old.w
    btScalar* f = v;
    // Takes x.x and x.y from x, then lanes 0 and 2 of zw, giving x.x x.y x.z old.w.
    _mm_storeu_ps(f, _mm_shuffle_ps(x, zw, _MM_SHUFFLE(2, 0, 1, 0)));
}

// v += (n * invMass) * impulse * linearFactor and w += angular * (impulse * angularFactor), as
// btSolverBody::internalApplyImpulse does, lane by lane.
[[gnu::always_inline]] inline void Apply(btVector3& v, btVector3& w, const btSolverBody& body,
                                         const btVector3& n, const btVector3& angular, __m128 impulse) {
    // The grouping of the products is part of the result: regrouping them changes the rounding,
    // and the bitwise comparison in Checked would then count misses.
    const __m128 lin =
        _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(Load(n), Load(body.m_invMass)), impulse), Load(body.m_linearFactor));
    // The velocity is read here and not passed in, so when both sides of a row are the same solver
    // body the second call adds to what the first one stored.
    const __m128 v0 = Load(v);
    StoreXyz(v, _mm_add_ps(v0, lin), v0);
    const __m128 ang = _mm_mul_ps(Load(angular), _mm_mul_ps(impulse, Load(body.m_angularFactor)));
    const __m128 w0 = Load(w);
    StoreXyz(w, _mm_add_ps(w0, ang), w0);
}

// One step of the iterative solve for one row. It works out the impulse still wanted from the
// right-hand side, the softness and the bodies' current velocity changes, clamps the running
// total, and gives both bodies the difference. The return value is that difference divided by
// m_jacDiagABInv, which the callers square as their residual.
template <int K>
[[gnu::always_inline]] inline btScalar Row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    // The row is passed as const, yet its running total is updated through this reference; the
    // next iteration starts from it.
    btScalar& applied = K == Split ? c.m_appliedPushImpulse : c.m_appliedImpulse;
    btVector3& linA = K == Split ? a.m_pushVelocity : a.m_deltaLinearVelocity;
    btVector3& angA = K == Split ? a.m_turnVelocity : a.m_deltaAngularVelocity;
    btVector3& linB = K == Split ? b.m_pushVelocity : b.m_deltaLinearVelocity;
    btVector3& angB = K == Split ? b.m_turnVelocity : b.m_deltaAngularVelocity;
    btScalar delta = 0;
    // SetupContact leaves m_rhsPenetration at zero for contacts that need no push, so such a row
    // changes nothing and returns zero.
    if (K != Split || c.m_rhsPenetration) {
        if (K == Split) ++gNumSplitImpulseRecoveries;
        // The four dot products side by side: lanes n1.linA, r1.angA, n2.linB, r2.angB, each summed
        // (x + y) + z.
        const __m128 p = _mm_mul_ps(Load(c.m_contactNormal1), Load(linA));
        const __m128 q = _mm_mul_ps(Load(c.m_relpos1CrossNormal), Load(angA));
        const __m128 r = _mm_mul_ps(Load(c.m_contactNormal2), Load(linB));
        const __m128 s = _mm_mul_ps(Load(c.m_relpos2CrossNormal), Load(angB));
        // Transposes the four products: x receives lane 0 of p, q, r and s, y lane 1 and z lane 2.
        // Lane 3 is padding and is left out of the sums.
        const __m128 pq01 = _mm_unpacklo_ps(p, q), rs01 = _mm_unpacklo_ps(r, s);
        const __m128 pq23 = _mm_unpackhi_ps(p, q), rs23 = _mm_unpackhi_ps(r, s);
        const __m128 x = _mm_movelh_ps(pq01, rs01), y = _mm_movehl_ps(rs01, pq01),
                     z = _mm_movelh_ps(pq23, rs23);
        const __m128 dots = _mm_add_ps(_mm_add_ps(x, y), z);
        // Lane 0: body A's linear plus angular part; lane 2: body B's.
        const __m128 sides = _mm_add_ps(dots, _mm_shuffle_ps(dots, dots, _MM_SHUFFLE(2, 3, 0, 1)));
        // movehl brings lane 2 down to lane 0, where the scalar read can reach it.
        const btScalar dotA = _mm_cvtss_f32(sides), dotB = _mm_cvtss_f32(_mm_movehl_ps(sides, sides));

        delta = (K == Split ? c.m_rhsPenetration : c.m_rhs) - applied * c.m_cfm;
        // The two sides are subtracted one after the other; adding dotA and dotB first would round
        // differently.
        delta -= dotA * c.m_jacDiagABInv;
        delta -= dotB * c.m_jacDiagABInv;
        const btScalar sum = applied + delta;
        // The limit holds for the accumulated impulse, not for this step's. With 2 applied, a
        // delta of -3 and a lower limit of 0, the sum is -1, so the delta becomes -2 and the total
        // 0: a contact can take back earlier push but cannot pull.
        if (sum < c.m_lowerLimit) {
            delta = c.m_lowerLimit - applied;
            applied = c.m_lowerLimit;
        } else if (K == Generic && sum > c.m_upperLimit) {
            delta = c.m_upperLimit - applied;
            applied = c.m_upperLimit;
        } else {
            applied = sum;
        }
        const __m128 impulse = _mm_set1_ps(delta);
        // The shared fixed body has no original body, so its velocities stay at zero and its
        // writes are skipped.
        if (a.m_originalBody) Apply(linA, angA, a, c.m_contactNormal1, c.m_angularComponentA, impulse);
        if (b.m_originalBody) Apply(linB, angB, b, c.m_contactNormal2, c.m_angularComponentB, impulse);
    }
    // Bullet works this out in double.
    return btScalar(double(delta) * (1. / double(c.m_jacDiagABInv)));
}

// Bullet's rows as its solver sets them up (the split one is only reachable from a subclass).
struct BulletRows : btSequentialImpulseConstraintSolver {
    btSingleConstraintRowSolver generic() const { return m_resolveSingleConstraintRowGeneric; }
    btSingleConstraintRowSolver lowerLimit() const { return m_resolveSingleConstraintRowLowerLimit; }
    btSingleConstraintRowSolver split() const { return m_resolveSplitPenetrationImpulse; }
};
// Built on first use and only read afterwards; the row pointers are the ones Bullet's constructor
// installed.
const BulletRows& Bullet() {
    static const BulletRows rows;
    return rows;
}

// The solver whose rows are being checked, for the rows Bullet's own loops call through the pointers.
thread_local ContactSolver* tChecking = nullptr;

// Compares bits and not values: 0 and -0 count as different, while identical NaNs count as equal.
// The padding lane is left out because the two versions of a row may leave different values there.
bool SameXyz(const btVector3& a, const btVector3& b) {
    return std::memcmp(&a.x(), &b.x(), 3 * sizeof(btScalar)) == 0;
}
bool SameBits(btScalar a, btScalar b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
// Covers the four velocities a row can write; the remaining fields are inputs to it.
bool SameBody(const btSolverBody& a, const btSolverBody& b) {
    return SameXyz(a.m_deltaLinearVelocity, b.m_deltaLinearVelocity) &&
           SameXyz(a.m_deltaAngularVelocity, b.m_deltaAngularVelocity) &&
           SameXyz(a.m_pushVelocity, b.m_pushVelocity) && SameXyz(a.m_turnVelocity, b.m_turnVelocity);
}

} // namespace

// The Row* functions give the inlined template an address with the signature of Bullet's row
// pointers, so that UseOwnRows can install them.
btScalar ContactSolver::RowGeneric(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return Row<Generic>(a, b, c);
}
btScalar ContactSolver::RowLowerLimit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return Row<LowerLimit>(a, b, c);
}
btScalar ContactSolver::RowSplitPenetration(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return Row<Split>(a, b, c);
}

btSingleConstraintRowSolver ContactSolver::BulletRowGeneric() {
    return Bullet().generic();
}
btSingleConstraintRowSolver ContactSolver::BulletRowLowerLimit() {
    return Bullet().lowerLimit();
}
btSingleConstraintRowSolver ContactSolver::BulletRowSplitPenetration() {
    return Bullet().split();
}

// Installs rows at construction already; the set-up repeats this for each solve, so a later change
// of checkRows takes effect there.
ContactSolver::ContactSolver() {
    UseOwnRows();
}

template <int K>
btScalar ContactSolver::Checked(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    // Runs Bullet's row on copies and this solver's row on the real data, then compares the two
    // bit by bit. The real result is returned, so switching the checks on does not change the
    // simulation.
    ++rowsChecked;
    // The copies have to be taken before either row runs, since both rows update the bodies and
    // the applied impulse.
    btSolverBody ca = a, cb = b;
    btSolverConstraint cc = c;
    // If both sides are one body, the copies must share too; otherwise the second impulse would
    // land in a separate copy and the comparison would fail without cause.
    btSolverBody& refB = &a == &b ? ca : cb;
    const btSingleConstraintRowSolver bullet = K == Generic      ? BulletRowGeneric()
                                               : K == LowerLimit ? BulletRowLowerLimit()
                                                                 : BulletRowSplitPenetration();
    const btScalar expected = bullet(ca, refB, cc);
    const btScalar got = Row<K>(a, b, c);
    // Compares the return value, both bodies' velocities and both running totals; any difference
    // adds a single miss for the row.
    if (!SameBits(got, expected) || !SameBody(a, ca) || !SameBody(b, refB) ||
        !SameBits(c.m_appliedImpulse, cc.m_appliedImpulse) ||
        !SameBits(c.m_appliedPushImpulse, cc.m_appliedPushImpulse))
        ++rowMisses;
    return got;
}

void ContactSolver::UseOwnRows() {
    if (checkRows) {
        // Bullet's row pointers are plain functions, so the lambdas cannot capture this solver.
        // They find it through the thread-local pointer, which therefore has to be set on the
        // thread that runs the iterations.
        tChecking = this;
        m_resolveSingleConstraintRowGeneric = [](btSolverBody& a, btSolverBody& b,
                                                 const btSolverConstraint& c) {
            return tChecking->Checked<Generic>(a, b, c);
        };
        m_resolveSingleConstraintRowLowerLimit = [](btSolverBody& a, btSolverBody& b,
                                                    const btSolverConstraint& c) {
            return tChecking->Checked<LowerLimit>(a, b, c);
        };
        m_resolveSplitPenetrationImpulse = [](btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
            return tChecking->Checked<Split>(a, b, c);
        };
        return;
    }
    // Bullet's own loops, such as the interleaved iteration, call through these pointers; Iterate
    // and the split loop reach Row directly through Solve.
    m_resolveSingleConstraintRowGeneric = &RowGeneric;
    m_resolveSingleConstraintRowLowerLimit = &RowLowerLimit;
    m_resolveSplitPenetrationImpulse = &RowSplitPenetration;
}

// Bullet puts its own rows back whenever the solver mode's SIMD flag changes; the rows are only used
// after the setup.
btScalar ContactSolver::solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                                     btPersistentManifold** manifolds, int numManifolds,
                                                     btTypedConstraint** constraints, int numConstraints,
                                                     const btContactSolverInfo& info,
                                                     btIDebugDraw* debugDrawer) {
    // The base set-up calls the convertBodies and convertContacts overrides below, so the pools
    // are filled by the time it returns. The rows are installed after it, because it may have
    // overwritten them.
    const btScalar r = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
    UseOwnRows();
    return r;
}

template <int K, bool Check>
[[gnu::always_inline]] inline btScalar ContactSolver::Solve(const btSolverConstraint& c) {
    // Rows refer to bodies by pool index; these references hold only as long as the pool does not
    // grow.
    btSolverBody& a = m_tmpSolverBodyPool[c.m_solverBodyIdA];
    btSolverBody& b = m_tmpSolverBodyPool[c.m_solverBodyIdB];
    // Check is a template argument, so the unchecked loops carry no test per row.
    if (Check) return Checked<K>(a, b, c);
    return Row<K>(a, b, c);
}

namespace {
// btMax, as Bullet keeps the largest squared residual.
[[gnu::always_inline]] inline btScalar Largest(btScalar a, btScalar b) {
    // When the comparison fails, as with equal values or a NaN, the second argument is returned.
    return a > b ? a : b;
}
} // namespace

// Bullet's iteration without its profiler sample and the calls through the row pointers.
btScalar ContactSolver::solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                             btPersistentManifold** manifolds, int numManifolds,
                                             btTypedConstraint** constraints, int numConstraints,
                                             const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
    // Interleaved mode expects another layout of work per contact, so Bullet's own iteration runs
    // it and reaches the rows through the installed pointers.
    if (info.m_solverMode & SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS)
        return btSequentialImpulseConstraintSolver::solveSingleIteration(iteration, bodies, numBodies,
                                                                         manifolds, numManifolds, constraints,
                                                                         numConstraints, info, debugDrawer);
    // checkRows is read once per iteration here, and the matching instantiation of Iterate does
    // the rest.
    return checkRows ? Iterate<true>(iteration, constraints, numConstraints, info)
                     : Iterate<false>(iteration, constraints, numConstraints, info);
}

// One sweep over the rows: joints, then joints solved by the older interface, contacts, friction
// and last rolling friction. The order matters, because the friction rows take their limits from
// the contact impulses just computed. Returns the largest squared residual met on the way.
template <bool Check>
btScalar ContactSolver::Iterate(int iteration, btTypedConstraint** constraints, int numConstraints,
                                const btContactSolverInfo& info) {
    const int numJointRows = m_tmpSolverNonContactConstraintPool.size();
    const int numContacts = m_tmpSolverContactConstraintPool.size();
    const int numFriction = m_tmpSolverContactFrictionConstraintPool.size();
    if (info.m_solverMode & SOLVER_RANDMIZE_ORDER) {
        auto shuffle = [this](btAlignedObjectArray<int>& order, int n) {
            for (int j = 0; j < n; ++j) {
                const int tmp = order[j];
                // Entry j swaps with a random one from 0 to j. The number and order of the draws
                // decide the sequence, so an added or dropped draw would change every later order.
                const int swapi = btRandInt2(j + 1);
                order[j] = order[swapi];
                order[swapi] = tmp;
            }
        };
        shuffle(m_orderNonContactConstraintPool, numJointRows);
        // Joint rows are shuffled in every iteration, since some may run beyond m_numIterations;
        // contacts and friction stop there, so their orders are left alone.
        if (iteration < info.m_numIterations) {
            shuffle(m_orderTmpConstraintPool, numContacts);
            shuffle(m_orderFrictionConstraintPool, numFriction);
        }
    }

    btScalar residual = 0;
    for (int j = 0; j < numJointRows; ++j) {
        btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_orderNonContactConstraintPool[j]];
        // A joint row can ask for its own iteration count. With m_numIterations at 10 and a row
        // asking for 20, that row still runs in iterations 10 to 19 while contacts stop after 9.
        if (iteration < c.m_overrideNumSolverIterations) {
            const btScalar r = Solve<Generic, Check>(c);
            residual = Largest(residual, r * r);
        }
    }
    // From here on the extra iterations are for joint rows alone.
    if (iteration >= info.m_numIterations) return residual;

    for (int j = 0; j < numConstraints; ++j) {
        btTypedConstraint* joint = constraints[j];
        if (!joint->isEnabled()) continue;
        // Both ids are fetched before the pool is indexed, because making a solver body can grow
        // the pool and move its contents.
        const int a = getOrInitSolverBody(joint->getRigidBodyA(), info.m_timeStep);
        const int b = getOrInitSolverBody(joint->getRigidBodyB(), info.m_timeStep);
        joint->solveConstraintObsolete(m_tmpSolverBodyPool[a], m_tmpSolverBodyPool[b], info.m_timeStep);
    }

    // An empty pool has no element 0 to point at. The friction loops use the pointer only for rows
    // that name a contact.
    btSolverConstraint* contacts = numContacts ? &m_tmpSolverContactConstraintPool[0] : nullptr;
    for (int j = 0; j < numContacts; ++j) {
        const btScalar r = Solve<LowerLimit, Check>(contacts[m_orderTmpConstraintPool[j]]);
        residual = Largest(residual, r * r);
    }
    for (int j = 0; j < numFriction; ++j) {
        btSolverConstraint& c = m_tmpSolverContactFrictionConstraintPool[m_orderFrictionConstraintPool[j]];
        // Friction is bounded by the contact's current impulse, which is why the limits are set
        // anew in each iteration. An impulse of 4 with friction 0.5 gives limits of -2 and 2.
        const btScalar total = contacts[c.m_frictionIndex].m_appliedImpulse;
        // A contact that carries no impulse gives no friction, so its rows are skipped and leave
        // the residual alone.
        if (total > btScalar(0)) {
            const btScalar limit = total * c.m_friction;
            c.m_lowerLimit = -limit;
            c.m_upperLimit = limit;
            const btScalar r = Solve<Generic, Check>(c);
            residual = Largest(residual, r * r);
        }
    }
    const int numRolling = m_tmpSolverContactRollingFrictionConstraintPool.size();
    for (int j = 0; j < numRolling; ++j) {
        // Rolling rows are taken in pool order; they have no shuffled order of their own.
        btSolverConstraint& c = m_tmpSolverContactRollingFrictionConstraintPool[j];
        const btScalar total = contacts[c.m_frictionIndex].m_appliedImpulse;
        if (total > btScalar(0)) {
            btScalar limit = total * c.m_friction;
            // The limit is capped at the coefficient itself: with 0.1, an impulse of 0.5 gives
            // 0.05, while an impulse of 4 gives 0.1 and not 0.4.
            if (limit > c.m_friction) limit = c.m_friction;
            c.m_lowerLimit = -limit;
            c.m_upperLimit = limit;
            const btScalar r = Solve<Generic, Check>(c);
            residual = Largest(residual, r * r);
        }
    }
    return residual;
}

// Bullet's push iterations: the contacts in their order until the push settles.
void ContactSolver::solveGroupCacheFriendlySplitImpulseIterations(
    btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
    btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
    btIDebugDraw* debugDrawer) {
    (void)bodies, (void)numBodies, (void)manifolds, (void)numManifolds, (void)constraints,
        (void)numConstraints, (void)debugDrawer;
    // Without split impulse SetupContact puts the position correction into m_rhs, so nothing is
    // left to do here.
    if (!info.m_splitImpulse) return;
    const int n = m_tmpSolverContactConstraintPool.size();
    for (int iteration = 0; iteration < info.m_numIterations; ++iteration) {
        btScalar residual = 0;
        for (int j = 0; j < n; ++j) {
            // Uses the order the contact rows were last solved in. The impulses collect in
            // m_appliedPushImpulse and the push and turn velocities, apart from the ordinary
            // velocity changes, so correcting depth does not add bounce.
            const btSolverConstraint& c = m_tmpSolverContactConstraintPool[m_orderTmpConstraintPool[j]];
            const btScalar r = checkRows ? Solve<Split, true>(c) : Solve<Split, false>(c);
            residual = Largest(residual, r * r);
        }
        // Leaves the loop once the largest squared residual of a sweep is within the threshold. If
        // no contact is deep enough for a push, each row returns 0 and, with a threshold of zero
        // or more, one sweep is enough.
        if (residual <= info.m_leastSquaresResidualThreshold || iteration >= info.m_numIterations - 1) break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Set-up: solver bodies and contact rows, in Bullet's order of float operations.

namespace {

// Bullet's set-up on a solver of its own, for the checks.
struct BulletSetup : btSequentialImpulseConstraintSolver {
    // Opens Bullet's protected body set-up to the checks.
    void Init(btSolverBody& out, btCollisionObject* body, btScalar timeStep) {
        initSolverBody(&out, body, timeStep);
    }
    btScalar Contact(btSolverConstraint& row, btSolverBody& a, btSolverBody& b, btManifoldPoint& cp,
                     const btContactSolverInfo& info, const btVector3& relPos1, const btVector3& relPos2) {
        // Bullet's set-up takes pool indices and not references, so the bodies are copied into a
        // two-slot pool. If both sides are the same body, both indices must be 0, or a warm start
        // would split its changes over two copies.
        const bool shared = &a == &b;
        m_tmpSolverBodyPool.resizeNoInitialize(2);
        m_tmpSolverBodyPool[0] = a;
        m_tmpSolverBodyPool[1] = b;
        btScalar relaxation = 0;
        setupContactConstraint(row, 0, shared ? 0 : 1, cp, info, relaxation, relPos1, relPos2);
        // Warm starting changes the bodies' velocities, so the results are copied back for the
        // comparison.
        a = m_tmpSolverBodyPool[0];
        if (!shared) b = m_tmpSolverBodyPool[1];
        return relaxation;
    }
};
// Kept between calls, so its body pool need not be allocated again for each check.
BulletSetup& Reference() {
    static BulletSetup setup;
    return setup;
}

// Everything a solver body holds up to its padding.
bool SameSolverBody(const btSolverBody& a, const btSolverBody& b) {
    // Unlike SameBody this takes in the vectors' fourth lanes as well, so InitBody has to leave
    // the same padding values as Bullet does.
    return std::memcmp(&a, &b, offsetof(btSolverBody, m_originalBody) + sizeof a.m_originalBody) == 0;
}

// v += lin * impulse * linearFactor and w += ang * (impulse * angularFactor), as btSolverBody's
// internalApplyImpulse.
[[gnu::always_inline]] inline void ApplyImpulse(btSolverBody& body, const btVector3& lin,
                                                const btVector3& ang, btScalar impulse) {
    // The order of the products differs between the two lines and has to stay so, since it fixes
    // the rounding.
    body.m_deltaLinearVelocity += lin * impulse * body.m_linearFactor;
    body.m_deltaAngularVelocity += ang * (impulse * body.m_angularFactor);
}

[[gnu::always_inline]] inline void Anisotropic(btCollisionObject* body, btVector3& direction, int mode) {
    if (body->hasAnisotropicFriction(mode)) {
        // Bullet's: into the body's frame, scaled, and back.
        const btMatrix3x3& basis = body->getWorldTransform().getBasis();
        // A vector times the basis multiplies by its transpose, which for a rotation is the
        // inverse. The result is not normalised again, so its length carries the friction scale: a
        // local direction (0, 1, 0) with factors (1, 0.5, 1) becomes (0, 0.5, 0).
        btVector3 local = direction * basis;
        local *= body->getAnisotropicFriction();
        direction = basis * local;
    }
}

} // namespace

void ContactSolver::InitBody(btSolverBody& out, btCollisionObject* body, btScalar timeStep) {
    // Gives null for a missing body and for collision objects that are not rigid bodies; both are
    // treated as fixed.
    btRigidBody* rb = body ? btRigidBody::upcast(body) : nullptr;
    // The solver adds its impulses to these four from zero; the body's real velocity is kept
    // separately in m_linearVelocity and m_angularVelocity.
    out.m_deltaLinearVelocity.setValue(0, 0, 0);
    out.m_deltaAngularVelocity.setValue(0, 0, 0);
    out.m_pushVelocity.setValue(0, 0, 0);
    out.m_turnVelocity.setValue(0, 0, 0);
    // The fixed body: zero inverse mass and velocities, and a null m_originalBody, which Row and
    // SetupContact test before applying an impulse.
    if (!rb) {
        out.m_worldTransform.setIdentity();
        out.m_invMass.setValue(0, 0, 0);
        out.m_originalBody = nullptr;
        out.m_angularFactor.setValue(1, 1, 1);
        out.m_linearFactor.setValue(1, 1, 1);
        out.m_linearVelocity.setValue(0, 0, 0);
        out.m_angularVelocity.setValue(0, 0, 0);
        out.m_externalForceImpulse.setValue(0, 0, 0);
        out.m_externalTorqueImpulse.setValue(0, 0, 0);
        return;
    }
    const btScalar invMass = rb->getInvMass();
    out.m_worldTransform = rb->getWorldTransform();
    // Inverse mass is held per axis so that a locked axis behaves as infinitely heavy: mass 2 with
    // linear factor (1, 0, 1) gives (0.5, 0, 0.5).
    out.m_invMass = btVector3(invMass, invMass, invMass) * rb->getLinearFactor();
    out.m_originalBody = rb;
    out.m_angularFactor = rb->getAngularFactor();
    out.m_linearFactor = rb->getLinearFactor();
    out.m_linearVelocity = rb->getLinearVelocity();
    out.m_angularVelocity = rb->getAngularVelocity();
    // The velocity this step's forces will add, kept apart from the current velocity because the
    // bounce in SetupContact leaves it out. Force 10 on mass 2 over 0.02 s gives 10 * 0.5 * 0.02 =
    // 0.1.
    out.m_externalForceImpulse = rb->getTotalForce() * invMass * timeStep;
    out.m_externalTorqueImpulse = rb->getTotalTorque() * rb->getInvInertiaTensorWorld() * timeStep;
}

void ContactSolver::BulletInitBody(btSolverBody& out, btCollisionObject* body, btScalar timeStep) {
    Reference().Init(out, body, timeStep);
}

btScalar ContactSolver::BulletSetupContact(btSolverConstraint& row, btSolverBody& a, btSolverBody& b,
                                           btManifoldPoint& cp, const btContactSolverInfo& info,
                                           const btVector3& relPos1, const btVector3& relPos2) {
    return Reference().Contact(row, a, b, cp, info, relPos1, relPos2);
}

// Fills one contact row from its manifold point and, with warm starting, already applies last
// step's impulse to both bodies. Body ids, the friction index and the link to the point are the
// caller's to set. The returned relaxation is needed for the friction rows.
btScalar ContactSolver::SetupContact(btSolverConstraint& row, btSolverBody& a, btSolverBody& b,
                                     btManifoldPoint& cp, const btContactSolverInfo& info,
                                     const btVector3& relPos1, const btVector3& relPos2) {
    btRigidBody* const rb0 = a.m_originalBody;
    btRigidBody* const rb1 = b.m_originalBody;
    const btVector3& n = cp.m_normalWorldOnB;
    const btScalar relaxation = info.m_sor;
    const btScalar invTimeStep = btScalar(1) / info.m_timeStep;

    // Softness: the point's own, else its stiffness and damping, else the world's.
    btScalar cfm = info.m_globalCfm;
    btScalar erp = info.m_erp2;
    const int flags = cp.m_contactPointFlags;
    // A point's own values take precedence over its stiffness and damping. With just one of the
    // two flags set, the other value stays the world's.
    if (flags & (BT_CONTACT_FLAG_HAS_CONTACT_CFM | BT_CONTACT_FLAG_HAS_CONTACT_ERP)) {
        if (flags & BT_CONTACT_FLAG_HAS_CONTACT_CFM) cfm = cp.m_contactCFM;
        if (flags & BT_CONTACT_FLAG_HAS_CONTACT_ERP) erp = cp.m_contactERP;
    } else if (flags & BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING) {
        // Turns a spring and damper into softness. Stiffness 1000, damping 20 and a step of 0.02
        // give denom 20 + 20 = 40, so cfm is 0.025 and erp is 20 / 40 = 0.5. The lower bound
        // avoids a division by zero when both are zero.
        btScalar denom = info.m_timeStep * cp.m_combinedContactStiffness1 + cp.m_combinedContactDamping1;
        if (denom < SIMD_EPSILON) denom = SIMD_EPSILON;
        cfm = btScalar(1) / denom;
        erp = (info.m_timeStep * cp.m_combinedContactStiffness1) / denom;
    }
    cfm *= invTimeStep;

    // The torque arms of a unit impulse along the normal, each about its own body's centre. Body B
    // receives the opposite impulse, hence the minus signs on its side below.
    const btVector3 torqueAxis0 = relPos1.cross(n);
    const btVector3 torqueAxis1 = relPos2.cross(n);
    row.m_angularComponentA =
        rb0 ? rb0->getInvInertiaTensorWorld() * torqueAxis0 * rb0->getAngularFactor() : btVector3(0, 0, 0);
    row.m_angularComponentB =
        rb1 ? rb1->getInvInertiaTensorWorld() * -torqueAxis1 * rb1->getAngularFactor() : btVector3(0, 0, 0);
    btScalar denom0 = 0, denom1 = 0;
    // How fast the contact point moves along the normal per unit impulse: the inverse mass plus
    // the share that comes from rotation. A side without a body adds nothing.
    if (rb0) denom0 = rb0->getInvMass() + n.dot(row.m_angularComponentA.cross(relPos1));
    if (rb1) denom1 = rb1->getInvMass() + n.dot((-row.m_angularComponentB).cross(relPos2));
    // The factor that turns a velocity error into an impulse. Two bodies of mass 1 hit through
    // their centres, with relaxation 1 and no softness, give 1 / (1 + 1) = 0.5.
    row.m_jacDiagABInv = relaxation / (denom0 + denom1 + cfm);

    if (rb0) {
        row.m_contactNormal1 = n;
        row.m_relpos1CrossNormal = torqueAxis0;
    } else {
        // Zero vectors make the missing side's dot products vanish, so Row needs no branch when it
        // sums the velocities.
        row.m_contactNormal1.setZero();
        row.m_relpos1CrossNormal.setZero();
    }
    if (rb1) {
        row.m_contactNormal2 = -n;
        row.m_relpos2CrossNormal = -torqueAxis1;
    } else {
        row.m_contactNormal2.setZero();
        row.m_relpos2CrossNormal.setZero();
    }

    // Bounce, from the bodies' velocities at the point without this step's forces.
    const btScalar penetration = cp.getDistance() + info.m_linearSlop;
    // The slop shifts the zero point of the depth: a distance of -0.005 with a slop of 0.01 counts
    // as a gap of 0.005, and no push follows.
    btScalar restitution = 0;
    {
        const btVector3 vel1 = rb0 ? rb0->getVelocityInLocalPoint(relPos1) : btVector3(0, 0, 0);
        const btVector3 vel2 = rb1 ? rb1->getVelocityInLocalPoint(relPos2) : btVector3(0, 0, 0);
        // The normal points from B towards A, so a negative value means the bodies are
        // approaching.
        const btScalar relVel = n.dot(vel1 - vel2);
        row.m_friction = cp.m_combinedFriction;
        // Slow contacts get no bounce, which lets resting objects settle. An approach of -4 with
        // restitution 0.5 asks for +2; separating bodies give a negative value, cut to zero below.
        if (!(btFabs(relVel) < info.m_restitutionVelocityThreshold))
            restitution = -relVel * cp.m_combinedRestitution;
        if (restitution <= btScalar(0)) restitution = 0;
    }

    // Warm start from last step's impulse.
    if (info.m_solverMode & SOLVER_USE_WARMSTARTING) {
        // The stored total and the bodies' velocity changes have to start in agreement, so the
        // impulse written here is also applied to each side that has a body.
        row.m_appliedImpulse = cp.m_appliedImpulse * info.m_warmstartingFactor;
        if (rb0)
            ApplyImpulse(a, row.m_contactNormal1 * a.m_invMass, row.m_angularComponentA,
                         row.m_appliedImpulse);
        // The signs cancel: m_contactNormal2 is already -n, so with both the vectors and the
        // impulse negated B is pushed along -n, opposite to A.
        if (rb1)
            ApplyImpulse(b, -row.m_contactNormal2 * b.m_invMass, -row.m_angularComponentB,
                         -row.m_appliedImpulse);
    } else {
        row.m_appliedImpulse = 0;
    }
    // The push impulse has no warm start; it is found afresh in each step.
    row.m_appliedPushImpulse = 0;

    const btVector3 zero(0, 0, 0);
    // Velocity along the normal with this step's forces included. The warm start's changes are
    // left out on purpose of the sum: Row reads them from the delta velocities and subtracts them
    // itself.
    const btScalar vel1Dotn =
        row.m_contactNormal1.dot(a.m_linearVelocity + (a.m_originalBody ? a.m_externalForceImpulse : zero)) +
        row.m_relpos1CrossNormal.dot(a.m_angularVelocity +
                                     (a.m_originalBody ? a.m_externalTorqueImpulse : zero));
    const btScalar vel2Dotn =
        row.m_contactNormal2.dot(b.m_linearVelocity + (b.m_originalBody ? b.m_externalForceImpulse : zero)) +
        row.m_relpos2CrossNormal.dot(b.m_angularVelocity +
                                     (b.m_originalBody ? b.m_externalTorqueImpulse : zero));
    const btScalar relVel = vel1Dotn + vel2Dotn;

    btScalar positionalError = 0;
    btScalar velocityError = restitution - relVel;
    // A remaining gap lets the bodies approach just fast enough to close it: a gap of 0.01 over a
    // step of 0.02 allows a speed of 0.5. Overlap asks for a correction instead: depth 0.02 with
    // erp 0.2 gives 0.02 * 0.2 * 50 = 0.2.
    if (penetration > 0)
        velocityError -= penetration * invTimeStep;
    else
        positionalError = -penetration * erp * invTimeStep;
    const btScalar penetrationImpulse = positionalError * row.m_jacDiagABInv;
    const btScalar velocityImpulse = velocityError * row.m_jacDiagABInv;
    // Penetration is negative when overlapping, so greater than the threshold means shallow. With
    // a threshold of -0.04, a value of -0.02 is corrected through m_rhs and -0.05 through the
    // split impulse.
    if (!info.m_splitImpulse || penetration > info.m_splitImpulsePenetrationThreshold) {
        row.m_rhs = penetrationImpulse + velocityImpulse;
        row.m_rhsPenetration = 0;
    } else {
        // Deep enough to be pushed out by the split impulse instead.
        row.m_rhs = velocityImpulse;
        row.m_rhsPenetration = penetrationImpulse;
    }
    // Row multiplies this by the running impulse, so it is brought to the same scale as m_rhs.
    row.m_cfm = cfm * row.m_jacDiagABInv;
    // A contact may push but not pull. The upper limit is so large that Row<LowerLimit> can do
    // without testing it.
    row.m_lowerLimit = 0;
    row.m_upperLimit = 1e10f;
    return relaxation;
}

btScalar ContactSolver::CheckedSetup(btSolverConstraint& row, btSolverBody& a, btSolverBody& b,
                                     btManifoldPoint& cp, const btContactSolverInfo& info,
                                     const btVector3& relPos1, const btVector3& relPos2) {
    ++setupsChecked;
    // As in Checked, one body on both sides must stay one body among the copies.
    const bool shared = &a == &b;
    btSolverBody refA = a, refB = b;
    // Copied before the set-up so that fields it does not write, such as the body ids, match in
    // the memcmp over the whole row.
    btSolverConstraint refRow = row;
    const btScalar expected =
        BulletSetupContact(refRow, refA, shared ? refA : refB, cp, info, relPos1, relPos2);
    const btScalar got = SetupContact(row, a, b, cp, info, relPos1, relPos2);
    if (!SameBits(got, expected) || std::memcmp(&row, &refRow, sizeof row) != 0 || !SameSolverBody(a, refA) ||
        !SameSolverBody(b, shared ? refA : refB))
        ++setupMisses;
    return got;
}

// Bullet's getOrInitSolverBody: a body's solver body is made once per island, the fixed ones share one.
[[gnu::always_inline]] inline int ContactSolver::SolverBody(btCollisionObject& body, btScalar timeStep) {
    // An id of zero or more was given earlier in this solve; convertBodies resets the ids first.
    if (body.getCompanionId() >= 0) return body.getCompanionId();
    btRigidBody* rb = btRigidBody::upcast(&body);
    // Kinematic bodies have no inverse mass but do move, so they need their own slot to carry
    // their velocity; other massless objects fall through to the shared one.
    if (rb && (rb->getInvMass() || rb->isKinematicObject())) {
        const int id = m_tmpSolverBodyPool.size();
        // Growing the pool can move it, so callers take the id and index again afterwards.
        btSolverBody& out = m_tmpSolverBodyPool.expandNonInitializing();
        InitBody(out, &body, timeStep);
        if (checkRows) {
            ++setupsChecked;
            btSolverBody ref;
            BulletInitBody(ref, &body, timeStep);
            if (!SameSolverBody(out, ref)) ++setupMisses;
        }
        body.setCompanionId(id);
        return id;
    }
    // Made at the first need. The objects that use it keep companion id -1 and come through here
    // again.
    if (m_fixedBodyId < 0) {
        m_fixedBodyId = m_tmpSolverBodyPool.size();
        InitBody(m_tmpSolverBodyPool.expandNonInitializing(), nullptr, timeStep);
    }
    return m_fixedBodyId;
}

void ContactSolver::convertBodies(btCollisionObject** bodies, int numBodies,
                                  const btContactSolverInfo& info) {
    // Ids left over from an earlier solve would point into a pool that has since been rebuilt, so
    // they are cleared before SolverBody reads any.
    for (int i = 0; i < numBodies; ++i)
        bodies[i]->setCompanionId(-1);
    // Room for one slot per body and the shared fixed one.
    m_tmpSolverBodyPool.reserve(numBodies + 1);
    m_tmpSolverBodyPool.resizeNoInitialize(0);
    for (int i = 0; i < numBodies; ++i) {
        const int id = SolverBody(*bodies[i], info.m_timeStep);
        btRigidBody* body = btRigidBody::upcast(bodies[i]);
        // Gyroscopic terms concern spinning bodies with mass; fixed and kinematic ones are done at
        // this point.
        if (!body || !body->getInvMass()) continue;
        const int flags = body->getFlags();
        if (!(flags & (BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD |
                       BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY)))
            continue;
        btSolverBody& solverBody = m_tmpSolverBodyPool[id];
        if (flags & BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT) {
            const btVector3 gyro = body->computeGyroscopicForceExplicit(info.m_maxGyroscopicForce);
            // The explicit form is a torque, so it is turned into a change of angular velocity
            // through the inverse inertia and the step; the implicit forms below already return
            // that change.
            solverBody.m_externalTorqueImpulse -= gyro * body->getInvInertiaTensorWorld() * info.m_timeStep;
        }
        if (flags & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD)
            solverBody.m_externalTorqueImpulse +=
                body->computeGyroscopicImpulseImplicit_World(info.m_timeStep);
        if (flags & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY)
            solverBody.m_externalTorqueImpulse +=
                body->computeGyroscopicImpulseImplicit_Body(info.m_timeStep);
    }
}

void ContactSolver::convertContacts(btPersistentManifold** manifolds, int numManifolds,
                                    const btContactSolverInfo& info) {
    // The random order draws once per friction row and the interleaved iteration expects a fixed number
    // of them per contact: both need every row Bullet makes.
    if (info.m_solverMode & (SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS)) {
        btSequentialImpulseConstraintSolver::convertContacts(manifolds, numManifolds, info);
        return;
    }
    for (int i = 0; i < numManifolds; ++i)
        ConvertContact(manifolds[i], info);
}

// Bullet's convertContact, without the friction rows of frictionless contacts.
void ContactSolver::ConvertContact(btPersistentManifold* manifold, const btContactSolverInfo& info) {
    btCollisionObject* body0 = const_cast<btCollisionObject*>(manifold->getBody0());
    btCollisionObject* body1 = const_cast<btCollisionObject*>(manifold->getBody1());
    // Both ids come before the references below, because the second call may grow the pool.
    const int idA = SolverBody(*body0, info.m_timeStep);
    const int idB = SolverBody(*body1, info.m_timeStep);
    btSolverBody& a = m_tmpSolverBodyPool[idA];
    btSolverBody& b = m_tmpSolverBodyPool[idB];
    // Nothing moves between two fixed bodies.
    if (a.m_invMass.fuzzyZero() && b.m_invMass.fuzzyZero()) return;

    const int numContacts = manifold->getNumContacts();
    // Points further apart than this get no row at all, in the scan below as well as in the main
    // loop.
    const btScalar threshold = manifold->getContactProcessingThreshold();
    // Rolling and spinning friction rows: Bullet's own set-up for the whole manifold.
    for (int j = 0; j < numContacts; ++j) {
        const btManifoldPoint& cp = manifold->getContactPoint(j);
        if (cp.getDistance() <= threshold && cp.m_combinedRollingFriction > 0) {
            // SolverBody has already given the bodies their ids, so Bullet's set-up finds the same
            // slots. The check comes before any row is added; otherwise the manifold's contacts
            // would be entered twice.
            btSequentialImpulseConstraintSolver::convertContact(manifold, info);
            return;
        }
    }

    const int mode = info.m_solverMode;
    const bool twoDirections = mode & SOLVER_USE_2_FRICTION_DIRECTIONS;
    for (int j = 0; j < numContacts; ++j) {
        btManifoldPoint& cp = manifold->getContactPoint(j);
        // Written as a negation so that a NaN distance is skipped too.
        if (!(cp.getDistance() <= threshold)) continue;

        // The size before growing is the new row's index, which its friction rows store to find
        // their contact.
        const int contactIndex = m_tmpSolverContactConstraintPool.size();
        // The new row holds whatever was in that memory, so each field read later has to be
        // written here or in SetupContact.
        btSolverConstraint& row = m_tmpSolverContactConstraintPool.expandNonInitializing();
        row.m_solverBodyIdA = idA;
        row.m_solverBodyIdB = idB;
        row.m_originalContactPoint = &cp;
        const btVector3 relPos1 = cp.getPositionWorldOnA() - body0->getWorldTransform().getOrigin();
        const btVector3 relPos2 = cp.getPositionWorldOnB() - body1->getWorldTransform().getOrigin();
        btVector3 vel1, vel2;
        // Leaves out the solver's own velocity changes, so the friction direction does not depend
        // on warm starts from contacts handled earlier.
        a.getVelocityInLocalPointNoDelta(relPos1, vel1);
        b.getVelocityInLocalPointNoDelta(relPos2, vel2);
        const btVector3 vel = vel1 - vel2;
        const btScalar relVel = cp.m_normalWorldOnB.dot(vel);
        const btScalar relaxation = checkRows ? CheckedSetup(row, a, b, cp, info, relPos1, relPos2)
                                              : SetupContact(row, a, b, cp, info, relPos1, relPos2);

        // Friction rows along the directions Bullet picks; the directions are written to the point
        // either way.
        const bool rows = !(cp.m_combinedFriction == 0);
        // Index of the first friction row about to be added, with the second direction right after
        // it. The value -1 marks a contact without any, which the finish tests for.
        row.m_frictionIndex = rows ? m_tmpSolverContactFrictionConstraintPool.size() : -1;
        auto add = [&](const btVector3& direction, btScalar desiredVelocity = 0, btScalar cfmSlip = 0) {
            if (rows)
                addFrictionConstraint(direction, idA, idB, contactIndex, cp, relPos1, relPos2, body0, body1,
                                      relaxation, info, desiredVelocity, cfmSlip);
        };
        if (!(mode & SOLVER_ENABLE_FRICTION_DIRECTION_CACHING) ||
            !(cp.m_contactPointFlags & BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED)) {
            // What is left of the relative velocity after removing its part along the normal. With
            // velocity (3, -1, 0) and normal (0, 1, 0), relVel is -1, the rest is (3, 0, 0), and
            // scaling by 1 / 3 gives (1, 0, 0).
            cp.m_lateralFrictionDir1 = vel - cp.m_normalWorldOnB * relVel;
            const btScalar lateral = cp.m_lateralFrictionDir1.length2();
            if (!(mode & SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION) && lateral > SIMD_EPSILON) {
                cp.m_lateralFrictionDir1 *= 1.f / btSqrt(lateral);
                Anisotropic(body0, cp.m_lateralFrictionDir1, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                Anisotropic(body1, cp.m_lateralFrictionDir1, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                add(cp.m_lateralFrictionDir1);
                if (twoDirections) {
                    cp.m_lateralFrictionDir2 = cp.m_lateralFrictionDir1.cross(cp.m_normalWorldOnB);
                    cp.m_lateralFrictionDir2.normalize();
                    Anisotropic(body0, cp.m_lateralFrictionDir2, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                    Anisotropic(body1, cp.m_lateralFrictionDir2, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                    add(cp.m_lateralFrictionDir2);
                }
            } else {
                // With next to no sliding, or with velocity-dependent directions switched off,
                // there is no direction to follow, so two tangents are built from the normal
                // alone.
                btPlaneSpace1(cp.m_normalWorldOnB, cp.m_lateralFrictionDir1, cp.m_lateralFrictionDir2);
                Anisotropic(body0, cp.m_lateralFrictionDir1, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                Anisotropic(body1, cp.m_lateralFrictionDir1, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                add(cp.m_lateralFrictionDir1);
                if (twoDirections) {
                    Anisotropic(body0, cp.m_lateralFrictionDir2, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                    Anisotropic(body1, cp.m_lateralFrictionDir2, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                    add(cp.m_lateralFrictionDir2);
                }
                // Directions that do not depend on velocity may be kept. In the caching mode the
                // flag sends later steps to the branch below.
                if (twoDirections && (mode & SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION))
                    cp.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
            }
        } else {
            // Directions already stored with the point are used as they are, together with the
            // point's own surface motion and slip softness.
            add(cp.m_lateralFrictionDir1, cp.m_contactMotion1, cp.m_frictionCFM);
            if (twoDirections) add(cp.m_lateralFrictionDir2, cp.m_contactMotion2, cp.m_frictionCFM);
        }
        // The friction impulse set-up looks its rows up through m_frictionIndex, so it must not
        // run for a contact whose index is -1.
        if (rows)
            setFrictionConstraintImpulse(row, idA, idB, cp, info);
        else
            ++frictionlessContacts;
    }
}

// Bullet's finish, with the lateral impulse of a contact without friction rows written as zero.
btScalar ContactSolver::solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                                      const btContactSolverInfo& info) {
    (void)bodies, (void)numBodies;
    // The manifold points carry the impulses to the next step's SetupContact; without warm
    // starting nobody reads them there.
    if (info.m_solverMode & SOLVER_USE_WARMSTARTING) {
        const bool twoDirections = info.m_solverMode & SOLVER_USE_2_FRICTION_DIRECTIONS;
        const int n = m_tmpSolverContactConstraintPool.size();
        for (int j = 0; j < n; ++j) {
            const btSolverConstraint& row = m_tmpSolverContactConstraintPool[j];
            btManifoldPoint* pt = static_cast<btManifoldPoint*>(row.m_originalContactPoint);
            pt->m_appliedImpulse = row.m_appliedImpulse;
            const int f = row.m_frictionIndex;
            // Writing zero replaces whatever an earlier step left, so a contact that regains
            // friction does not start from an old impulse.
            pt->m_appliedImpulseLateral1 =
                f < 0 ? 0 : m_tmpSolverContactFrictionConstraintPool[f].m_appliedImpulse;
            // The second direction's row was added directly after the first, hence f + 1.
            if (twoDirections)
                pt->m_appliedImpulseLateral2 =
                    f < 0 ? 0 : m_tmpSolverContactFrictionConstraintPool[f + 1].m_appliedImpulse;
        }
    }
    // Joints and bodies are written back while the pools still hold the results; emptying them
    // afterwards readies them for the next solve.
    writeBackJoints(0, m_tmpSolverNonContactConstraintPool.size(), info);
    writeBackBodies(0, m_tmpSolverBodyPool.size(), info);
    m_tmpSolverContactConstraintPool.resizeNoInitialize(0);
    m_tmpSolverNonContactConstraintPool.resizeNoInitialize(0);
    m_tmpSolverContactFrictionConstraintPool.resizeNoInitialize(0);
    m_tmpSolverContactRollingFrictionConstraintPool.resizeNoInitialize(0);
    m_tmpSolverBodyPool.resizeNoInitialize(0);
    return 0;
}

} // namespace stampede::engine
