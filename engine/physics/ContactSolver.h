#pragma once
// Bullet's sequential impulse solver with cheaper rows. The packaged Bullet is built without SIMD, so its
// row solvers are the scalar reference ones, called through function pointers once per row and
// iteration: most of the solver's time. The rows here do the same float operations in the same order
// (each dot product as (x*x' + y*y') + z*z', the same products and differences), four lanes at a time,
// so every impulse and velocity comes out bit for bit as Bullet's. An iteration solves its rows in
// Bullet's order with the rows inlined; the modes this does not cover are left to Bullet.
#include <btBulletDynamicsCommon.h>

namespace stampede::engine {

class ContactSolver final : public btSequentialImpulseConstraintSolver {
public:
    ContactSolver();

    // The rows, with the signature of Bullet's row solvers: the impulse change over the row's inverse
    // diagonal comes back, the bodies' velocity changes (or push and turn) are updated.
    static btScalar RowGeneric(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);
    static btScalar RowLowerLimit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);
    static btScalar RowSplitPenetration(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);

    // Bullet's own rows (the split one is only reachable from inside the solver).
    static btSingleConstraintRowSolver BulletRowGeneric();
    static btSingleConstraintRowSolver BulletRowLowerLimit();
    static btSingleConstraintRowSolver BulletRowSplitPenetration();

    // Tests: each row is also solved by Bullet's row on copies; rows whose results differ are counted.
    bool checkRows = false;
    int rowMisses = 0;
    int rowsChecked = 0;

protected:
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                          btPersistentManifold** manifolds, int numManifolds,
                                          btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                  btPersistentManifold** manifolds, int numManifolds,
                                  btTypedConstraint** constraints, int numConstraints,
                                  const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;
    void solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies,
                                                       btPersistentManifold** manifolds, int numManifolds,
                                                       btTypedConstraint** constraints, int numConstraints,
                                                       const btContactSolverInfo& info,
                                                       btIDebugDraw* debugDrawer) override;

private:
    void UseOwnRows();
    template <int Kind, bool Check> btScalar Solve(const btSolverConstraint& c);
    template <bool Check>
    btScalar Iterate(int iteration, btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info);
    template <int Kind> btScalar Checked(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);
};

} // namespace stampede::engine
