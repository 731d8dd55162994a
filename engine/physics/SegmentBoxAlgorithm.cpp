#include "engine/physics/SegmentBoxAlgorithm.h"

#include <new>
#include <utility>

#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

namespace stampede::engine {
namespace {

// Cores closer than this are left to GJK/EPA, as GJK itself hands near-touching cores to its
// penetration solver.
constexpr btScalar kCoreTouch2 = btScalar(1e-6);

// Half the derivative of the squared distance from a + t*d to the box, as a function of t.
btScalar Slope(const btVector3& a, const btVector3& d, const btVector3& e, btScalar t) {
    btScalar g = 0;
    for (int i = 0; i < 3; ++i) {
        const btScalar x = a[i] + t * d[i];
        if (x > e[i])
            g += d[i] * (x - e[i]);
        else if (x < -e[i])
            g += d[i] * (x + e[i]);
    }
    return g;
}

} // namespace

// Bullet hands out algorithm memory from a pool sized for its own algorithms.
static_assert(sizeof(SegmentBoxAlgorithm) <= sizeof(btConvexConvexAlgorithm));

btScalar SegmentBoxAlgorithm::SegmentBoxClosest(const btVector3& a, const btVector3& b, const btVector3& e,
                                                btVector3& onSegment, btVector3& onBox) {
    // The squared distance along the segment is convex and piecewise quadratic, with pieces changing
    // where the segment crosses a slab boundary: find the piece where its slope turns non-negative and
    // solve that piece's linear slope for zero.
    const btVector3 d = b - a;
    btScalar t = 0;
    if (d.length2() > btScalar(1e-12) && Slope(a, d, e, 0) < 0) {
        if (Slope(a, d, e, 1) <= 0) {
            t = 1;
        } else {
            btScalar cuts[7];
            int n = 0;
            for (int i = 0; i < 3; ++i) {
                if (d[i] == 0) continue;
                for (btScalar side : {-e[i], e[i]}) {
                    const btScalar c = (side - a[i]) / d[i];
                    if (c > 0 && c < 1) cuts[n++] = c;
                }
            }
            for (int i = 1; i < n; ++i)
                for (int j = i; j > 0 && cuts[j - 1] > cuts[j]; --j)
                    std::swap(cuts[j - 1], cuts[j]);
            cuts[n++] = 1;
            btScalar lo = 0, hi = 1;
            for (int k = 0; k < n; ++k) {
                if (Slope(a, d, e, cuts[k]) >= 0) {
                    hi = cuts[k];
                    break;
                }
                lo = cuts[k];
            }
            const btScalar mid = (lo + hi) * btScalar(0.5);
            btScalar num = 0, den = 0;
            for (int i = 0; i < 3; ++i) {
                const btScalar x = a[i] + mid * d[i];
                if (x > e[i]) {
                    num += d[i] * (e[i] - a[i]);
                    den += d[i] * d[i];
                } else if (x < -e[i]) {
                    num += d[i] * (-e[i] - a[i]);
                    den += d[i] * d[i];
                }
            }
            t = den > 0 ? btClamped(num / den, lo, hi) : lo;
        }
    }
    onSegment = a + d * t;
    onBox = btVector3(btClamped(onSegment.x(), -e.x(), e.x()), btClamped(onSegment.y(), -e.y(), e.y()),
                      btClamped(onSegment.z(), -e.z(), e.z()));
    return (onSegment - onBox).length2();
}

SegmentBoxAlgorithm::SegmentBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                         const btCollisionObjectWrapper* body0,
                                         const btCollisionObjectWrapper* body1, bool boxFirst,
                                         btCollisionAlgorithmCreateFunc* fallback)
    : btActivatingCollisionAlgorithm(ci, body0, body1), manifold_(ci.m_manifold), fallbackFunc_(fallback),
      boxFirst_(boxFirst) {}

SegmentBoxAlgorithm::~SegmentBoxAlgorithm() {
    if (fallback_) {
        fallback_->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(fallback_);
    }
    if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
}

btCollisionAlgorithm* SegmentBoxAlgorithm::Fallback(const btCollisionObjectWrapper* body0,
                                                    const btCollisionObjectWrapper* body1) {
    if (!fallback_) {
        btCollisionAlgorithmConstructionInfo ci;
        ci.m_dispatcher1 = m_dispatcher;
        ci.m_manifold = manifold_; // shared: this algorithm keeps owning it
        fallback_ = fallbackFunc_->CreateCollisionAlgorithm(ci, body0, body1);
    }
    return fallback_;
}

void SegmentBoxAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                           const btCollisionObjectWrapper* body1,
                                           const btDispatcherInfo& info, btManifoldResult* result) {
    if (!manifold_) {
        manifold_ = m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
        ownManifold_ = true;
    }
    result->setPersistentManifold(manifold_);

    const btCollisionObjectWrapper* segW = boxFirst_ ? body1 : body0;
    const btCollisionObjectWrapper* boxW = boxFirst_ ? body0 : body1;
    const auto* seg = static_cast<const btConvexShape*>(segW->getCollisionShape());
    const auto* box = static_cast<const btBoxShape*>(boxW->getCollisionShape());
    const btTransform& tb = boxW->getWorldTransform();
    const btTransform& ts = segW->getWorldTransform();
    btVector3 a = tb.invXform(ts.getOrigin()), b = a;
    if (seg->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        const auto* capsule = static_cast<const btCapsuleShape*>(seg);
        const btVector3 axis = ts.getBasis().getColumn(capsule->getUpAxis()) * capsule->getHalfHeight();
        a = tb.invXform(ts.getOrigin() - axis);
        b = tb.invXform(ts.getOrigin() + axis);
    }
    btVector3 onSeg, onBox;
    const btScalar d2 = SegmentBoxClosest(a, b, box->getHalfExtentsWithoutMargin(), onSeg, onBox);
    if (d2 < kCoreTouch2) {
        Fallback(body0, body1)->processCollision(body0, body1, info, result);
    } else {
        const btScalar dist = btSqrt(d2);
        const btVector3 n = tb.getBasis() * ((onSeg - onBox) / dist); // from the box towards the segment
        const btScalar boxMargin = box->getMarginNonVirtual(), segMargin = seg->getMarginNonVirtual();
        const btScalar depth = dist - boxMargin - segMargin;
        const btScalar reach = boxMargin + segMargin + manifold_->getContactBreakingThreshold() +
                               result->m_closestPointDistanceThreshold;
        // Bullet's convention: normal on body 1 pointing at body 0, point on body 1.
        if (depth < 0 || depth * depth < reach * reach) {
            if (!boxFirst_)
                result->addContactPoint(n, tb(onBox) + n * boxMargin, depth);
            else
                result->addContactPoint(-n, tb(onSeg) - n * segMargin, depth);
        }
    }
    if (ownManifold_) result->refreshContactPoints();
}

btScalar SegmentBoxAlgorithm::calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1,
                                                    const btDispatcherInfo& info, btManifoldResult* result) {
    // Only continuous dispatch asks for this (the dynamics world sweeps on its own): leave it to GJK.
    if (!manifold_) {
        manifold_ = m_dispatcher->getNewManifold(body0, body1);
        ownManifold_ = true;
    }
    const btCollisionObjectWrapper w0(nullptr, body0->getCollisionShape(), body0, body0->getWorldTransform(),
                                      -1, -1);
    const btCollisionObjectWrapper w1(nullptr, body1->getCollisionShape(), body1, body1->getWorldTransform(),
                                      -1, -1);
    return Fallback(&w0, &w1)->calculateTimeOfImpact(body0, body1, info, result);
}

void SegmentBoxAlgorithm::getAllContactManifolds(btManifoldArray& manifolds) {
    if (manifold_ && ownManifold_) manifolds.push_back(manifold_);
}

void SegmentBoxAlgorithm::Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config,
                                   CreateFunc (&funcs)[4]) {
    const int pairs[4][2] = {{CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE},
                             {BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE},
                             {SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE},
                             {BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE}};
    for (int i = 0; i < 4; ++i) {
        funcs[i].m_swapped = pairs[i][0] == BOX_SHAPE_PROXYTYPE;
        funcs[i].fallback = config.getCollisionAlgorithmCreateFunc(pairs[i][0], pairs[i][1]);
        dispatcher.registerCollisionCreateFunc(pairs[i][0], pairs[i][1], &funcs[i]);
    }
}

btCollisionAlgorithm*
SegmentBoxAlgorithm::CreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                          const btCollisionObjectWrapper* body0,
                                                          const btCollisionObjectWrapper* body1) {
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(int(sizeof(SegmentBoxAlgorithm)));
    return new (mem) SegmentBoxAlgorithm(ci, body0, body1, m_swapped, fallback);
}

} // namespace stampede::engine
