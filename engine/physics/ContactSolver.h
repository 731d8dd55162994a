#pragma once
// Bullet's sequential impulse solver with cheaper rows. The packaged Bullet is built without SIMD, so its
// row solvers are the scalar reference ones, called through function pointers once per row and
// iteration: most of the solver's time. The rows here do the same float operations in the same order
// (each dot product as (x*x' + y*y') + z*z', the same products and differences), four lanes at a time,
// so every impulse and velocity comes out bit for bit as Bullet's. An iteration solves its rows in
// Bullet's order with the rows inlined; the modes this does not cover are left to Bullet.
//
// The set-up of solver bodies and contact rows is Bullet's, inlined, in its order of float operations.
// A contact whose combined friction is zero gets no friction rows: their limits are zero, so every
// impulse they could apply is a signed zero, which changes no velocity (a velocity change never holds
// -0, so adding +-0 leaves its bits alone). Its manifold point still gets the friction directions
// Bullet writes, and a lateral impulse of zero. Modes whose results depend on the number of friction
// rows (random order, interleaved rows) keep Bullet's own set-up.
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

    // A solver body for the body (null: the shared fixed one) and a contact row between two solver
    // bodies, as Bullet's initSolverBody and setupContactConstraint write them; the contact row
    // returns the relaxation its friction rows use.
    static void InitBody(btSolverBody& out, btCollisionObject* body, btScalar timeStep);
    static btScalar SetupContact(btSolverConstraint& row, btSolverBody& a, btSolverBody& b,
                                 btManifoldPoint& cp, const btContactSolverInfo& info,
                                 const btVector3& relPos1, const btVector3& relPos2);
    // Bullet's own, for the checks.
    static void BulletInitBody(btSolverBody& out, btCollisionObject* body, btScalar timeStep);
    static btScalar BulletSetupContact(btSolverConstraint& row, btSolverBody& a, btSolverBody& b,
                                       btManifoldPoint& cp, const btContactSolverInfo& info,
                                       const btVector3& relPos1, const btVector3& relPos2);

    // Tests: each row is also solved by Bullet's row on copies, and each solver body and contact row is
    // also set up by Bullet on copies; the ones whose results differ are counted.
    bool checkRows = false;
    int rowMisses = 0;
    int rowsChecked = 0;
    int setupMisses = 0;
    int setupsChecked = 0;
    // Contacts set up without friction rows, since the solver was made.
    long frictionlessContacts = 0;

protected:
    void convertBodies(btCollisionObject** bodies, int numBodies, const btContactSolverInfo& info) override;
    void convertContacts(btPersistentManifold** manifolds, int numManifolds,
                         const btContactSolverInfo& info) override;
    btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                           const btContactSolverInfo& info) override;
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                          btPersistentManifold** manifolds, int numManifolds,
                                          btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& info,
                                          btIDebugDraw* debugDrawer) override;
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
    int SolverBody(btCollisionObject& body, btScalar timeStep);
    void ConvertContact(btPersistentManifold* manifold, const btContactSolverInfo& info);
    btScalar CheckedSetup(btSolverConstraint& row, btSolverBody& a, btSolverBody& b, btManifoldPoint& cp,
                          const btContactSolverInfo& info, const btVector3& relPos1,
                          const btVector3& relPos2);
    void UseOwnRows();
    template <int Kind, bool Check> btScalar Solve(const btSolverConstraint& c);
    template <bool Check>
    btScalar Iterate(int iteration, btTypedConstraint** constraints, int numConstraints,
                     const btContactSolverInfo& info);
    template <int Kind> btScalar Checked(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);
};

} // namespace stampede::engine
