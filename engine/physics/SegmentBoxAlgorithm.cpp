/*
 * Finds contacts between a box and a capsule or sphere in closed form, treating the round shape as
 * a segment (or a point) with a radius, and takes the place of Bullet's own algorithm for those
 * pairs. Register installs the creators, which build one algorithm per pair; processCollision then
 * solves for the closest points and passes the contact to AddAndRefresh, which updates the
 * manifold. Cores that nearly touch, and time-of-impact queries, go to the Bullet algorithm that
 * was replaced, working on the same manifold. Results are meant to equal Bullet's bit for bit, and
 * an optional check counts differences.
 */
#include "engine/physics/SegmentBoxAlgorithm.h"

#include <cstring>
#include <new>
#include <utility>

#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

// A fused multiply-add would round differently from Bullet's separate product and sum.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include "engine/physics/LaneMath.h"

namespace stampede::engine {
namespace {

using namespace lanes;

// Cores closer than this are left to GJK/EPA, as GJK itself hands near-touching cores to its
// penetration solver.
constexpr btScalar kCoreTouch2 = btScalar(1e-6);

// Half the derivative of the squared distance from a + t*d to the box, as a function of t.
btScalar Slope(const btVector3& a, const btVector3& d, const btVector3& e, btScalar t) {
    // Each axis adds d times the overshoot past the face, and nothing while inside the slab. With
    // e = 1, a = 3 and d = -4 on one axis, t = 0 gives -4 * (3 - 1) = -8: moving along the segment
    // brings it closer. The sum never falls as t grows, which is what the search in
    // SegmentBoxClosest relies on.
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

// The result's part and index ids are protected; member pointers named through a derived class reach them.
struct ResultIds : btManifoldResult {
    // Typed as members of the base class, these can be applied to a plain btManifoldResult, as
    // AddAndRefresh does.
    static constexpr int btManifoldResult::*part0 = &ResultIds::m_partId0;
    static constexpr int btManifoldResult::*part1 = &ResultIds::m_partId1;
    static constexpr int btManifoldResult::*index0 = &ResultIds::m_index0;
    static constexpr int btManifoldResult::*index1 = &ResultIds::m_index1;
};

// Compares bits, not values: 0.0 and -0.0 differ, and a NaN equals an identical NaN. For btVector3
// the unused fourth component counts too.
template <class T> bool Same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace

// Bullet hands out algorithm memory from a pool sized for its own algorithms.
static_assert(sizeof(SegmentBoxAlgorithm) <= sizeof(btConvexConvexAlgorithm));

// Takes the segment's ends in the box's own frame and e as half extents. Returns the squared
// distance and both closest points, or 0 with equal points where the segment enters the box.
// Example with e = (1, 1, 1), a = (3, 0, 0), b = (0, 3, 0): the cuts are 1/3, 2/3 and 1, the slope
// changes sign between the first two, and num / den = 9 / 18 gives t = 0.5. The points are (1.5,
// 1.5, 0) and (1, 1, 0), the result 0.5.
btScalar SegmentBoxAlgorithm::SegmentBoxClosest(const btVector3& a, const btVector3& b, const btVector3& e,
                                                btVector3& onSegment, btVector3& onBox) {
    // The squared distance along the segment is convex and piecewise quadratic, with pieces changing
    // where the segment crosses a slab boundary: find the piece where its slope turns non-negative and
    // solve that piece's linear slope for zero.
    const btVector3 d = b - a;
    // t stays 0 for a segment of no length, as a sphere gives, and where the distance does not
    // shrink when leaving a.
    btScalar t = 0;
    if (d.length2() > btScalar(1e-12) && Slope(a, d, e, 0) < 0) {
        // Still falling or flat at the far end, so by convexity no point is closer than b.
        if (Slope(a, d, e, 1) <= 0) {
            t = 1;
        } else {
            // Two faces on each of three axes give at most six cuts, and the end of the segment is
            // the seventh.
            btScalar cuts[7];
            int n = 0;
            for (int i = 0; i < 3; ++i) {
                // With no movement along this axis no face is crossed, and the division below
                // would be by zero.
                if (d[i] == 0) continue;
                for (btScalar side : {-e[i], e[i]}) {
                    const btScalar c = (side - a[i]) / d[i];
                    if (c > 0 && c < 1) cuts[n++] = c;
                }
            }
            // A small insertion sort; the search below needs the cuts in rising order.
            for (int i = 1; i < n; ++i)
                for (int j = i; j > 0 && cuts[j - 1] > cuts[j]; --j)
                    std::swap(cuts[j - 1], cuts[j]);
            // The slope at 1 is already known to be positive, so this last cut makes sure the loop
            // finds an upper bound.
            cuts[n++] = 1;
            btScalar lo = 0, hi = 1;
            for (int k = 0; k < n; ++k) {
                if (Slope(a, d, e, cuts[k]) >= 0) {
                    hi = cuts[k];
                    break;
                }
                lo = cuts[k];
            }
            // The middle of the piece tells which faces the segment is beyond there. At lo or hi
            // it may lie exactly on a face, where that is ambiguous.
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
            // den is 0 when the piece lies inside the box on every moving axis; the slope is then
            // flat, and lo is as good as any other t. The clamp keeps rounding from pushing t out
            // of its piece.
            t = den > 0 ? btClamped(num / den, lo, hi) : lo;
        }
    }
    onSegment = a + d * t;
    onBox = btVector3(btClamped(onSegment.x(), -e.x(), e.x()), btClamped(onSegment.y(), -e.y(), e.y()),
                      btClamped(onSegment.z(), -e.z(), e.z()));
    return (onSegment - onBox).length2();
}

// A manifold handed in through ci belongs to the caller. Ownership is taken only where this object
// later fetches one from the dispatcher.
SegmentBoxAlgorithm::SegmentBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                         const btCollisionObjectWrapper* body0,
                                         const btCollisionObjectWrapper* body1, bool boxFirst,
                                         btCollisionAlgorithmCreateFunc* fallback, Check* check)
    : btActivatingCollisionAlgorithm(ci, body0, body1), manifold_(ci.m_manifold), fallbackFunc_(fallback),
      check_(check), boxFirst_(boxFirst) {}

SegmentBoxAlgorithm::~SegmentBoxAlgorithm() {
    if (fallback_) {
        // The fallback lives in memory from the dispatcher, so it is destroyed by hand and its
        // memory given back. It goes before the manifold, which it shares.
        fallback_->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(fallback_);
    }
    if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
}

btCollisionAlgorithm* SegmentBoxAlgorithm::Fallback(const btCollisionObjectWrapper* body0,
                                                    const btCollisionObjectWrapper* body1) {
    // Created on first need and then kept. manifold_ has to be set by now, as both callers see to:
    // given none, the fallback would make its own, which getAllContactManifolds would not report.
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

    // boxFirst_ tells which of the two bodies is the box, fixed when the algorithm was created;
    // the casts below depend on it.
    const btCollisionObjectWrapper* segW = boxFirst_ ? body1 : body0;
    const btCollisionObjectWrapper* boxW = boxFirst_ ? body0 : body1;
    const auto* seg = static_cast<const btConvexShape*>(segW->getCollisionShape());
    const auto* box = static_cast<const btBoxShape*>(boxW->getCollisionShape());
    const btTransform& tb = boxW->getWorldTransform();
    const btTransform& ts = segW->getWorldTransform();
    const Frame fb(tb);
    btVector3 a, b;
    if (seg->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        const auto* capsule = static_cast<const btCapsuleShape*>(seg);
        // A capsule's core runs half its height either way along its up axis: centre (0, 2, 0),
        // axis y and half height 0.5 give ends at y = 1.5 and 2.5, before the move into the box's
        // frame.
        const btVector3 axis = ts.getBasis().getColumn(capsule->getUpAxis()) * capsule->getHalfHeight();
        a = Stored(InvApply(fb, Load(ts.getOrigin() - axis)));
        b = Stored(InvApply(fb, Load(ts.getOrigin() + axis)));
    } else {
        // A sphere's core is its centre, handled as a segment of no length.
        a = b = Stored(InvApply(fb, Load(ts.getOrigin())));
    }
    btVector3 onSeg, onBox;
    // The half extents come without the margin, which is added back through boxMargin below.
    const btScalar d2 = SegmentBoxClosest(a, b, box->getHalfExtentsWithoutMargin(), onSeg, onBox);
    // Cores less than 0.001 apart give no dependable direction for the normal, and dividing by
    // dist could fail altogether.
    if (d2 < kCoreTouch2) {
        Fallback(body0, body1)->processCollision(body0, body1, info, result);
        // Bullet's convex algorithm refreshes only a manifold that it made itself. This one was
        // lent to it, so the owner has to do it here.
        if (ownManifold_) result->refreshContactPoints();
        return;
    }
    const btScalar dist = btSqrt(d2);
    const btVector3 n = Stored(Rotate(fb, Load((onSeg - onBox) / dist))); // from the box towards the segment
    // For a capsule or sphere the margin is its radius, so core plus margin is the whole shape.
    const btScalar boxMargin = box->getMarginNonVirtual(), segMargin = seg->getMarginNonVirtual();
    // Negative means overlap: cores 0.52 apart with margins of 0.04 and 0.5 give -0.02.
    const btScalar depth = dist - boxMargin - segMargin;
    const btScalar reach = boxMargin + segMargin + manifold_->getContactBreakingThreshold() +
                           result->m_closestPointDistanceThreshold;
    // Bullet's convention: normal on body 1 pointing at body 0, point on body 1.
    const bool add = depth < 0 || depth * depth < reach * reach;
    // n points from the box to the segment. With the box as body 0, body 1 is the segment, so the
    // normal is flipped to point at the box and the contact point lies on the round surface,
    // segMargin from the core.
    const btVector3 normalOnB = boxFirst_ ? -n : n;
    const btVector3 pointOnB = boxFirst_ ? Stored(Apply(fb, Load(onSeg))) - n * segMargin
                                         : Stored(Apply(fb, Load(onBox))) + n * boxMargin;
    // A shared manifold only gets the new point; refreshing it is left to whoever owns it.
    if (!ownManifold_) {
        if (add) result->addContactPoint(normalOnB, pointOnB, depth);
        return;
    }
    if (check_ && check_->on) {
        // The lanes against Bullet's scalar products.
        btVector3 sa = tb.invXform(ts.getOrigin()), sb = sa;
        if (seg->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
            const auto* capsule = static_cast<const btCapsuleShape*>(seg);
            const btVector3 axis = ts.getBasis().getColumn(capsule->getUpAxis()) * capsule->getHalfHeight();
            sa = tb.invXform(ts.getOrigin() - axis);
            sb = tb.invXform(ts.getOrigin() + axis);
        }
        // Recomputes the normal and contact point with Bullet's plain transforms; one or more
        // mismatches count as a single miss.
        const btVector3 sn = tb.getBasis() * ((onSeg - onBox) / dist);
        const btVector3 sp = boxFirst_ ? tb(onSeg) - n * segMargin : tb(onBox) + n * boxMargin;
        if (!Same(sa, a) || !Same(sb, b) || !Same(sn, n) || !Same(sp, pointOnB)) ++check_->misses;
        // Bullet's own calls on a copy, ours on the manifold itself.
        btPersistentManifold copy = *manifold_;
        result->setPersistentManifold(&copy);
        if (add) result->addContactPoint(normalOnB, pointOnB, depth);
        result->refreshContactPoints();
        result->setPersistentManifold(manifold_);
        AddAndRefresh(result, manifold_, add, normalOnB, pointOnB, depth);
        ++check_->checked;
        if (!SamePoints(copy, *manifold_)) ++check_->misses;
        return;
    }
    AddAndRefresh(result, manifold_, add, normalOnB, pointOnB, depth);
}

// These two flags make Bullet's addContactPoint write extra contact settings that the short path
// does not reproduce.
bool SegmentBoxAlgorithm::Plain(const btCollisionObject* o) {
    return !(o->getCollisionFlags() &
             (btCollisionObject::CF_HAS_CONTACT_STIFFNESS_DAMPING | btCollisionObject::CF_HAS_FRICTION_ANCHOR));
}

// Does the work of Bullet's addContactPoint followed by refreshContactPoints. Simple cases are
// written straight into the manifold; the rest are passed to Bullet's calls, which then do the
// refresh as well, so those branches return early.
void SegmentBoxAlgorithm::AddAndRefresh(btManifoldResult* result, btPersistentManifold* m, bool add,
                                        const btVector3& normalOnB, const btVector3& pointOnB, btScalar depth) {
    const btCollisionObject* o0 = result->getBody0Internal();
    const btCollisionObject* o1 = result->getBody1Internal();
    // The manifold may store the two bodies in the opposite order to the result. Local points and
    // ids must follow the manifold's order.
    const bool swapped = m->getBody0() != o0;
    const btCollisionObject* objA = swapped ? o1 : o0;
    const btCollisionObject* objB = swapped ? o0 : o1;
    const Frame fa(objA->getWorldTransform()), fbB(objB->getWorldTransform());
    const btScalar threshold = m->getContactBreakingThreshold();
    const int before = m->getNumContacts();
    // Anything a callback or a material flag could change, and a full manifold (which sorts its points
    // by area), goes through Bullet's own calls.
    const bool plain = !gContactAddedCallback && !gContactStartedCallback && !gContactProcessedCallback &&
                       Plain(o0) && Plain(o1);
    // The add flag was a wider test that includes the margins; a gap above the breaking threshold
    // still adds no point.
    if (add && !(depth > threshold)) {
        // Steps from B's surface along the normal by the signed distance; with a negative depth,
        // A's point lies inside B.
        const btVector3 pointA = pointOnB + normalOnB * depth;
        const btVector3 localA = Stored(InvApply(fa, Load(pointA)));
        const btVector3 localB = Stored(InvApply(fbB, Load(pointOnB)));
        // Bullet's cache lookup: the nearest point (in A's frame) within the breaking threshold.
        btScalar nearest2 = threshold * threshold;
        int index = -1;
        for (int i = 0; i < before; ++i) {
            const btVector3 diff = m->getContactPoint(i).m_localPointA - localA;
            const btScalar d2 = diff.dot(diff);
            // Strictly less, so with a threshold of 0.02 a point 0.015 away is replaced, while one
            // at 0.02 or more leads to a new point.
            if (d2 < nearest2) {
                nearest2 = d2;
                index = i;
            }
        }
        if (!plain || (index < 0 && before == MANIFOLD_CACHE_SIZE)) {
            result->addContactPoint(normalOnB, pointOnB, depth);
            result->refreshContactPoints();
            return;
        }
        btManifoldPoint* p;
        if (index >= 0) {
            // Replaced: the solver's impulses and the point's age carry over.
            p = &m->getContactPoint(index);
        } else {
            // The count is raised first because getContactPoint asserts that the index is below
            // it. The slot may hold leftovers of a removed point, so what a replaced point would
            // keep is cleared here; the fields below are set in both cases.
            m->setNumContacts(before + 1);
            p = &m->getContactPoint(before);
            p->m_userPersistentData = nullptr;
            p->m_appliedImpulse = 0;
            p->m_prevRHS = 0;
            p->m_appliedImpulseLateral1 = 0;
            p->m_appliedImpulseLateral2 = 0;
            p->m_lifeTime = 0;
        }
        p->m_localPointA = localA;
        p->m_localPointB = localB;
        p->m_positionWorldOnB = pointOnB;
        p->m_positionWorldOnA = pointA;
        p->m_normalWorldOnB = normalOnB;
        p->m_distance1 = depth;
        p->m_combinedFriction = gCalculateCombinedFrictionCallback(o0, o1);
        p->m_combinedRestitution = gCalculateCombinedRestitutionCallback(o0, o1);
        p->m_combinedRollingFriction = gCalculateCombinedRollingFrictionCallback(o0, o1);
        p->m_combinedSpinningFriction = gCalculateCombinedSpinningFrictionCallback(o0, o1);
        p->m_contactPointFlags = 0;
        p->m_contactMotion1 = 0;
        p->m_contactMotion2 = 0;
        p->m_contactCFM = 0;
        p->m_contactERP = 0;
        p->m_frictionCFM = 0;
        // The tangents depend on the normal alone, so they are recomputed only when its bits
        // change. A resting contact that keeps its normal reuses them.
        if (!Same(normalOnB, planeNormal_)) {
            planeNormal_ = normalOnB;
            btPlaneSpace1(planeNormal_, planeDir1_, planeDir2_);
        }
        p->m_lateralFrictionDir1 = planeDir1_;
        p->m_lateralFrictionDir2 = planeDir2_;
        // Swapped along with the bodies, so that id 0 belongs to the manifold's body 0.
        p->m_partId0 = swapped ? result->*ResultIds::part1 : result->*ResultIds::part0;
        p->m_partId1 = swapped ? result->*ResultIds::part0 : result->*ResultIds::part1;
        p->m_index0 = swapped ? result->*ResultIds::index1 : result->*ResultIds::index0;
        p->m_index1 = swapped ? result->*ResultIds::index0 : result->*ResultIds::index1;
    } else if (!plain) {
        result->refreshContactPoints();
        return;
    }
    // Bullet's refresh: world positions and distances from the local points, then points that drifted
    // apart along the normal or across it dropped (last first, as removal moves the last point in).
    const int count = m->getNumContacts();
    // The positions of all points are updated before the first removal. The age goes up here as
    // well, so a new point leaves with a lifetime of 1.
    for (int i = count - 1; i >= 0; --i) {
        btManifoldPoint& pt = m->getContactPoint(i);
        pt.m_positionWorldOnA = Stored(Apply(fa, Load(pt.m_localPointA)));
        pt.m_positionWorldOnB = Stored(Apply(fbB, Load(pt.m_localPointB)));
        pt.m_distance1 = (pt.m_positionWorldOnA - pt.m_positionWorldOnB).dot(pt.m_normalWorldOnB);
        pt.m_lifeTime++;
    }
    for (int i = count - 1; i >= 0; --i) {
        // When a point is removed, the last one moves into its place. Going downwards, that one
        // has already passed its test, so none is skipped.
        const btManifoldPoint& pt = m->getContactPoint(i);
        // Written as a negation so that a NaN distance also removes the point.
        if (!(pt.m_distance1 <= threshold)) {
            m->removeContactPoint(i);
            continue;
        }
        // Moves A's point along the normal into B's contact plane, so that what remains is
        // sideways drift. With a threshold of 0.02, sliding 0.03 gives 0.0009 > 0.0004 and the
        // point is dropped.
        const btVector3 projected = pt.m_positionWorldOnA - pt.m_normalWorldOnB * pt.m_distance1;
        const btVector3 across = pt.m_positionWorldOnB - projected;
        if (across.dot(across) > threshold * threshold) m->removeContactPoint(i);
    }
}

bool SegmentBoxAlgorithm::SamePoints(const btPersistentManifold& a, const btPersistentManifold& b) {
    if (a.getNumContacts() != b.getNumContacts() || a.getBody0() != b.getBody0() || a.getBody1() != b.getBody1())
        return false;
    // Covers the whole cache, not only the live points, so leftovers in unused slots have to match
    // as well.
    for (int i = 0; i < MANIFOLD_CACHE_SIZE; ++i) {
        const btManifoldPoint &x = a.getContactPoint(i), &y = b.getContactPoint(i);
        const bool same =
            Same(x.m_localPointA, y.m_localPointA) && Same(x.m_localPointB, y.m_localPointB) &&
            Same(x.m_positionWorldOnB, y.m_positionWorldOnB) && Same(x.m_positionWorldOnA, y.m_positionWorldOnA) &&
            Same(x.m_normalWorldOnB, y.m_normalWorldOnB) && Same(x.m_distance1, y.m_distance1) &&
            Same(x.m_combinedFriction, y.m_combinedFriction) &&
            Same(x.m_combinedRollingFriction, y.m_combinedRollingFriction) &&
            Same(x.m_combinedSpinningFriction, y.m_combinedSpinningFriction) &&
            Same(x.m_combinedRestitution, y.m_combinedRestitution) && x.m_partId0 == y.m_partId0 &&
            x.m_partId1 == y.m_partId1 && x.m_index0 == y.m_index0 && x.m_index1 == y.m_index1 &&
            x.m_userPersistentData == y.m_userPersistentData && x.m_contactPointFlags == y.m_contactPointFlags &&
            Same(x.m_appliedImpulse, y.m_appliedImpulse) && Same(x.m_prevRHS, y.m_prevRHS) &&
            Same(x.m_appliedImpulseLateral1, y.m_appliedImpulseLateral1) &&
            Same(x.m_appliedImpulseLateral2, y.m_appliedImpulseLateral2) &&
            Same(x.m_contactMotion1, y.m_contactMotion1) && Same(x.m_contactMotion2, y.m_contactMotion2) &&
            Same(x.m_contactCFM, y.m_contactCFM) && Same(x.m_contactERP, y.m_contactERP) &&
            Same(x.m_frictionCFM, y.m_frictionCFM) && x.m_lifeTime == y.m_lifeTime &&
            Same(x.m_lateralFrictionDir1, y.m_lateralFrictionDir1) &&
            Same(x.m_lateralFrictionDir2, y.m_lateralFrictionDir2);
        if (!same) return false;
    }
    return true;
}

btScalar SegmentBoxAlgorithm::calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1,
                                                    const btDispatcherInfo& info, btManifoldResult* result) {
    // Only continuous dispatch asks for this (the dynamics world sweeps on its own): leave it to GJK.
    if (!manifold_) {
        // Fetched before Fallback is called, so that the fallback shares this manifold rather than
        // making one.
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
    // A manifold lent by the caller is left out, as its owner reports it; listing it here too
    // would make it appear twice.
    if (manifold_ && ownManifold_) manifolds.push_back(manifold_);
}

// The dispatcher stores pointers into funcs, so the array has to outlive the dispatcher's use of
// it. Both orders of each pair are registered, because the dispatcher looks creators up by the
// ordered pair of shape types.
void SegmentBoxAlgorithm::Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config,
                                   CreateFunc (&funcs)[4], Check* check) {
    const int pairs[4][2] = {{CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE},
                             {BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE},
                             {SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE},
                             {BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE}};
    for (int i = 0; i < 4; ++i) {
        funcs[i].m_swapped = pairs[i][0] == BOX_SHAPE_PROXYTYPE;
        // Asked of the configuration rather than the dispatcher, so this is the configuration's
        // creator and not one registered below, even if Register runs twice.
        funcs[i].fallback = config.getCollisionAlgorithmCreateFunc(pairs[i][0], pairs[i][1]);
        funcs[i].check = check;
        dispatcher.registerCollisionCreateFunc(pairs[i][0], pairs[i][1], &funcs[i]);
    }
}

btCollisionAlgorithm*
SegmentBoxAlgorithm::CreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                          const btCollisionObjectWrapper* body0,
                                                          const btCollisionObjectWrapper* body1) {
    // The memory comes from the dispatcher, which also takes it back, hence placement new.
    // m_swapped becomes boxFirst_.
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(int(sizeof(SegmentBoxAlgorithm)));
    return new (mem) SegmentBoxAlgorithm(ci, body0, body1, m_swapped, fallback, check);
}

} // namespace stampede::engine
