#pragma once
// Contacts between a capsule or sphere and a box without GJK. Bullet models all three with margins: a
// capsule is a segment grown by its radius, a sphere a point grown by its radius, our boxes a smaller
// box grown by their margin. The closest points of a segment and a box have a closed form, which is what
// GJK converges to, so the contact (normal, point, distance) is the same at a fraction of the cost.
// When the cores overlap (deep penetration) the pair falls back to Bullet's convex-convex algorithm.
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <btBulletCollisionCommon.h>

namespace stampede::engine {

class SegmentBoxAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    // fallback: the create function Bullet would have used for this pair (convex-convex).
    SegmentBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                        const btCollisionObjectWrapper* body1, bool boxFirst,
                        btCollisionAlgorithmCreateFunc* fallback);
    ~SegmentBoxAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override;
    btScalar calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1,
                                   const btDispatcherInfo& info, btManifoldResult* result) override;
    void getAllContactManifolds(btManifoldArray& manifolds) override;

    struct CreateFunc final : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithmCreateFunc* fallback = nullptr;
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override;
    };

    // Registers the four pairings (capsule or sphere first or second) with the dispatcher; funcs must
    // outlive it. Each falls back to what the configuration would have used for that pairing.
    static void Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config,
                         CreateFunc (&funcs)[4]);

    // Closest points of the segment a-b and the box [-halfExtents, halfExtents], both in the box frame.
    // Returns the squared distance; onSegment and onBox receive the two points.
    static btScalar SegmentBoxClosest(const btVector3& a, const btVector3& b, const btVector3& halfExtents,
                                      btVector3& onSegment, btVector3& onBox);

private:
    btCollisionAlgorithm* Fallback(const btCollisionObjectWrapper* body0,
                                   const btCollisionObjectWrapper* body1);

    btPersistentManifold* manifold_ = nullptr;
    btCollisionAlgorithm* fallback_ = nullptr;
    btCollisionAlgorithmCreateFunc* fallbackFunc_ = nullptr;
    bool ownManifold_ = false;
    bool boxFirst_ = false;
};

} // namespace stampede::engine
