#pragma once
// Contacts between a capsule or sphere and a box without GJK. Bullet models all three with margins: a
// capsule is a segment grown by its radius, a sphere a point grown by its radius, our boxes a smaller
// box grown by their margin. The closest points of a segment and a box have a closed form, which is what
// GJK converges to, so the contact (normal, point, distance) is the same at a fraction of the cost.
// When the cores overlap (deep penetration) the pair falls back to Bullet's convex-convex algorithm.
// The point goes into the manifold the way Bullet's manifold result would put it there, written in place
// and refreshed in the same pass, for the common case (no material callbacks, no friction anchors, no
// contact stiffness); anything else takes Bullet's own calls.
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <btBulletCollisionCommon.h>

namespace stampede::engine {

class SegmentBoxAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    // Tests: with check set, every point is also added and refreshed by Bullet's manifold result on a
    // copy of the manifold; a manifold that differs afterwards counts in misses.
    struct Check {
        bool on = false;
        int misses = 0;
        int checked = 0;
    };

    // fallback: the create function Bullet would have used for this pair (convex-convex).
    SegmentBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                        const btCollisionObjectWrapper* body1, bool boxFirst,
                        btCollisionAlgorithmCreateFunc* fallback, Check* check = nullptr);
    ~SegmentBoxAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override;
    btScalar calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1,
                                   const btDispatcherInfo& info, btManifoldResult* result) override;
    void getAllContactManifolds(btManifoldArray& manifolds) override;

    struct CreateFunc final : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithmCreateFunc* fallback = nullptr;
        Check* check = nullptr;
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override;
    };

    // Registers the four pairings (capsule or sphere first or second) with the dispatcher; funcs must
    // outlive it. Each falls back to what the configuration would have used for that pairing.
    static void Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config,
                         CreateFunc (&funcs)[4], Check* check = nullptr);

    // The field-by-field comparison the check uses (padding left out).
    static bool SamePoints(const btPersistentManifold& a, const btPersistentManifold& b);

    // Closest points of the segment a-b and the box [-halfExtents, halfExtents], both in the box frame.
    // Returns the squared distance; onSegment and onBox receive the two points.
    static btScalar SegmentBoxClosest(const btVector3& a, const btVector3& b, const btVector3& halfExtents,
                                      btVector3& onSegment, btVector3& onBox);

private:
    btCollisionAlgorithm* Fallback(const btCollisionObjectWrapper* body0,
                                   const btCollisionObjectWrapper* body1);
    // Bullet's btManifoldResult::addContactPoint followed by refreshContactPoints on manifold m (ours).
    void AddAndRefresh(btManifoldResult* result, btPersistentManifold* m, bool add, const btVector3& normalOnB,
                       const btVector3& pointOnB, btScalar depth);
    static bool Plain(const btCollisionObject* o);

    btPersistentManifold* manifold_ = nullptr;
    btCollisionAlgorithm* fallback_ = nullptr;
    btCollisionAlgorithmCreateFunc* fallbackFunc_ = nullptr;
    Check* check_ = nullptr;
    // The friction directions of the last normal (a runner's ground normal repeats step after step).
    btVector3 planeNormal_{0, 0, 0}, planeDir1_{0, 0, 0}, planeDir2_{0, 0, 0};
    bool ownManifold_ = false;
    bool boxFirst_ = false;
};

} // namespace stampede::engine
