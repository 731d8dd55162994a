// Rows of the sequential impulse solver, four lanes at a time with Bullet's order of float operations.
#include "engine/physics/ContactSolver.h"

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
    _mm_storeu_ps(f, _mm_shuffle_ps(x, zw, _MM_SHUFFLE(2, 0, 1, 0)));
}

// v += (n * invMass) * impulse * linearFactor and w += angular * (impulse * angularFactor), as
// btSolverBody::internalApplyImpulse does, lane by lane.
[[gnu::always_inline]] inline void Apply(btVector3& v, btVector3& w, const btSolverBody& body, const btVector3& n, const btVector3& angular,
                  __m128 impulse) {
    const __m128 lin = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(Load(n), Load(body.m_invMass)), impulse), Load(body.m_linearFactor));
    const __m128 v0 = Load(v);
    StoreXyz(v, _mm_add_ps(v0, lin), v0);
    const __m128 ang = _mm_mul_ps(Load(angular), _mm_mul_ps(impulse, Load(body.m_angularFactor)));
    const __m128 w0 = Load(w);
    StoreXyz(w, _mm_add_ps(w0, ang), w0);
}

template <int K>
[[gnu::always_inline]] inline btScalar Row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    btScalar& applied = K == Split ? c.m_appliedPushImpulse : c.m_appliedImpulse;
    btVector3& linA = K == Split ? a.m_pushVelocity : a.m_deltaLinearVelocity;
    btVector3& angA = K == Split ? a.m_turnVelocity : a.m_deltaAngularVelocity;
    btVector3& linB = K == Split ? b.m_pushVelocity : b.m_deltaLinearVelocity;
    btVector3& angB = K == Split ? b.m_turnVelocity : b.m_deltaAngularVelocity;
    btScalar delta = 0;
    if (K != Split || c.m_rhsPenetration) {
        if (K == Split) ++gNumSplitImpulseRecoveries;
        // The four dot products side by side: lanes n1.linA, r1.angA, n2.linB, r2.angB, each summed
        // (x + y) + z.
        const __m128 p = _mm_mul_ps(Load(c.m_contactNormal1), Load(linA));
        const __m128 q = _mm_mul_ps(Load(c.m_relpos1CrossNormal), Load(angA));
        const __m128 r = _mm_mul_ps(Load(c.m_contactNormal2), Load(linB));
        const __m128 s = _mm_mul_ps(Load(c.m_relpos2CrossNormal), Load(angB));
        const __m128 pq01 = _mm_unpacklo_ps(p, q), rs01 = _mm_unpacklo_ps(r, s);
        const __m128 pq23 = _mm_unpackhi_ps(p, q), rs23 = _mm_unpackhi_ps(r, s);
        const __m128 x = _mm_movelh_ps(pq01, rs01), y = _mm_movehl_ps(rs01, pq01), z = _mm_movelh_ps(pq23, rs23);
        const __m128 dots = _mm_add_ps(_mm_add_ps(x, y), z);
        // Lane 0: body A's linear plus angular part; lane 2: body B's.
        const __m128 sides = _mm_add_ps(dots, _mm_shuffle_ps(dots, dots, _MM_SHUFFLE(2, 3, 0, 1)));
        const btScalar dotA = _mm_cvtss_f32(sides), dotB = _mm_cvtss_f32(_mm_movehl_ps(sides, sides));

        delta = (K == Split ? c.m_rhsPenetration : c.m_rhs) - applied * c.m_cfm;
        delta -= dotA * c.m_jacDiagABInv;
        delta -= dotB * c.m_jacDiagABInv;
        const btScalar sum = applied + delta;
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
const BulletRows& Bullet() {
    static const BulletRows rows;
    return rows;
}

// The solver whose rows are being checked, for the rows Bullet's own loops call through the pointers.
thread_local ContactSolver* tChecking = nullptr;

bool SameXyz(const btVector3& a, const btVector3& b) {
    return std::memcmp(&a.x(), &b.x(), 3 * sizeof(btScalar)) == 0;
}
bool SameBits(btScalar a, btScalar b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool SameBody(const btSolverBody& a, const btSolverBody& b) {
    return SameXyz(a.m_deltaLinearVelocity, b.m_deltaLinearVelocity) &&
           SameXyz(a.m_deltaAngularVelocity, b.m_deltaAngularVelocity) &&
           SameXyz(a.m_pushVelocity, b.m_pushVelocity) && SameXyz(a.m_turnVelocity, b.m_turnVelocity);
}

} // namespace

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

ContactSolver::ContactSolver() {
    UseOwnRows();
}

template <int K> btScalar ContactSolver::Checked(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    ++rowsChecked;
    btSolverBody ca = a, cb = b;
    btSolverConstraint cc = c;
    btSolverBody& refB = &a == &b ? ca : cb;
    const btSingleConstraintRowSolver bullet =
        K == Generic ? BulletRowGeneric() : K == LowerLimit ? BulletRowLowerLimit() : BulletRowSplitPenetration();
    const btScalar expected = bullet(ca, refB, cc);
    const btScalar got = Row<K>(a, b, c);
    if (!SameBits(got, expected) || !SameBody(a, ca) || !SameBody(b, refB) ||
        !SameBits(c.m_appliedImpulse, cc.m_appliedImpulse) || !SameBits(c.m_appliedPushImpulse, cc.m_appliedPushImpulse))
        ++rowMisses;
    return got;
}

void ContactSolver::UseOwnRows() {
    if (checkRows) {
        tChecking = this;
        m_resolveSingleConstraintRowGeneric = [](btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
            return tChecking->Checked<Generic>(a, b, c);
        };
        m_resolveSingleConstraintRowLowerLimit = [](btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
            return tChecking->Checked<LowerLimit>(a, b, c);
        };
        m_resolveSplitPenetrationImpulse = [](btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
            return tChecking->Checked<Split>(a, b, c);
        };
        return;
    }
    m_resolveSingleConstraintRowGeneric = &RowGeneric;
    m_resolveSingleConstraintRowLowerLimit = &RowLowerLimit;
    m_resolveSplitPenetrationImpulse = &RowSplitPenetration;
}

// Bullet puts its own rows back whenever the solver mode's SIMD flag changes; the rows are only used
// after the setup.
btScalar ContactSolver::solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                                     btPersistentManifold** manifolds, int numManifolds,
                                                     btTypedConstraint** constraints, int numConstraints,
                                                     const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
    const btScalar r = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
    UseOwnRows();
    return r;
}

template <int K, bool Check>
[[gnu::always_inline]] inline btScalar ContactSolver::Solve(const btSolverConstraint& c) {
    btSolverBody& a = m_tmpSolverBodyPool[c.m_solverBodyIdA];
    btSolverBody& b = m_tmpSolverBodyPool[c.m_solverBodyIdB];
    if (Check) return Checked<K>(a, b, c);
    return Row<K>(a, b, c);
}

namespace {
// btMax, as Bullet keeps the largest squared residual.
[[gnu::always_inline]] inline btScalar Largest(btScalar a, btScalar b) {
    return a > b ? a : b;
}
} // namespace

// Bullet's iteration without its profiler sample and the calls through the row pointers.
btScalar ContactSolver::solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                             btPersistentManifold** manifolds, int numManifolds,
                                             btTypedConstraint** constraints, int numConstraints,
                                             const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
    if (info.m_solverMode & SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS)
        return btSequentialImpulseConstraintSolver::solveSingleIteration(
            iteration, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
    return checkRows ? Iterate<true>(iteration, constraints, numConstraints, info)
                     : Iterate<false>(iteration, constraints, numConstraints, info);
}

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
                const int swapi = btRandInt2(j + 1);
                order[j] = order[swapi];
                order[swapi] = tmp;
            }
        };
        shuffle(m_orderNonContactConstraintPool, numJointRows);
        if (iteration < info.m_numIterations) {
            shuffle(m_orderTmpConstraintPool, numContacts);
            shuffle(m_orderFrictionConstraintPool, numFriction);
        }
    }

    btScalar residual = 0;
    for (int j = 0; j < numJointRows; ++j) {
        btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_orderNonContactConstraintPool[j]];
        if (iteration < c.m_overrideNumSolverIterations) {
            const btScalar r = Solve<Generic, Check>(c);
            residual = Largest(residual, r * r);
        }
    }
    if (iteration >= info.m_numIterations) return residual;

    for (int j = 0; j < numConstraints; ++j) {
        btTypedConstraint* joint = constraints[j];
        if (!joint->isEnabled()) continue;
        const int a = getOrInitSolverBody(joint->getRigidBodyA(), info.m_timeStep);
        const int b = getOrInitSolverBody(joint->getRigidBodyB(), info.m_timeStep);
        joint->solveConstraintObsolete(m_tmpSolverBodyPool[a], m_tmpSolverBodyPool[b], info.m_timeStep);
    }

    btSolverConstraint* contacts = numContacts ? &m_tmpSolverContactConstraintPool[0] : nullptr;
    for (int j = 0; j < numContacts; ++j) {
        const btScalar r = Solve<LowerLimit, Check>(contacts[m_orderTmpConstraintPool[j]]);
        residual = Largest(residual, r * r);
    }
    for (int j = 0; j < numFriction; ++j) {
        btSolverConstraint& c = m_tmpSolverContactFrictionConstraintPool[m_orderFrictionConstraintPool[j]];
        const btScalar total = contacts[c.m_frictionIndex].m_appliedImpulse;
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
        btSolverConstraint& c = m_tmpSolverContactRollingFrictionConstraintPool[j];
        const btScalar total = contacts[c.m_frictionIndex].m_appliedImpulse;
        if (total > btScalar(0)) {
            btScalar limit = total * c.m_friction;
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
void ContactSolver::solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies,
                                                                  btPersistentManifold** manifolds, int numManifolds,
                                                                  btTypedConstraint** constraints, int numConstraints,
                                                                  const btContactSolverInfo& info,
                                                                  btIDebugDraw* debugDrawer) {
    (void)bodies, (void)numBodies, (void)manifolds, (void)numManifolds, (void)constraints, (void)numConstraints,
        (void)debugDrawer;
    if (!info.m_splitImpulse) return;
    const int n = m_tmpSolverContactConstraintPool.size();
    for (int iteration = 0; iteration < info.m_numIterations; ++iteration) {
        btScalar residual = 0;
        for (int j = 0; j < n; ++j) {
            const btSolverConstraint& c = m_tmpSolverContactConstraintPool[m_orderTmpConstraintPool[j]];
            const btScalar r = checkRows ? Solve<Split, true>(c) : Solve<Split, false>(c);
            residual = Largest(residual, r * r);
        }
        if (residual <= info.m_leastSquaresResidualThreshold || iteration >= info.m_numIterations - 1) break;
    }
}

} // namespace stampede::engine
