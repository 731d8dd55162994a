// The closed-form capsule/sphere-box contact against Bullet's own GJK result for the same pair, in
// both orders, and the segment-box closest points against a dense sampling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/physics/PhysicsWorldImpl.h"

namespace stampede::engine::test {
namespace {

// Deterministic values in [lo, hi).
struct Lcg {
    // The unsigned state wraps modulo 2^32, which the generator relies on, and the fixed seed
    // makes a failing case repeatable.
    uint32_t s = 12345;
    float Next(float lo, float hi) {
        s = s * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves a 24-bit integer, which a float holds exactly, so the
        // quotient lies in [0, 1) before it is scaled to the range.
        return lo + (hi - lo) * float(s >> 8) / float(1u << 24);
    }
    btQuaternion Rotation() {
        btQuaternion q(Next(-1, 1), Next(-1, 1), Next(-1, 1), Next(-1, 1));
        // A quaternion of almost no length has no dependable direction to normalise, so it becomes
        // the identity.
        return q.length2() < 1e-4f ? btQuaternion::getIdentity() : q.normalized();
    }
};

// With points at 0 the remaining fields are just their zero defaults and say nothing about the
// pair.
struct Contact {
    int points = 0;
    btVector3 normal{0, 0, 0}, pointOnB{0, 0, 0};
    btScalar depth = 0;
};

// A dispatcher with or without our pairings; one fresh algorithm per query, as for a new pair.
struct Pairing {
    btDefaultCollisionConfiguration config;
    // Takes the address of config, so config must stay declared above it: members are built in
    // declaration order.
    btCollisionDispatcher dispatcher{&config};
    // Members rather than constructor locals, because Bullet's dispatcher keeps pointers to create
    // functions, not copies.
    SegmentBoxAlgorithm::CreateFunc funcs[4];
    explicit Pairing(bool ours) {
        if (ours) SegmentBoxAlgorithm::Register(dispatcher, config, funcs);
    }
    // Argument order matters: the normal and point come back as Bullet stores them, on b's surface
    // in world space, so swapping a and b describes the other side of the same contact.
    Contact Query(btCollisionObject& a, btCollisionObject& b) {
        btCollisionObjectWrapper wa(nullptr, a.getCollisionShape(), &a, a.getWorldTransform(), -1, -1);
        btCollisionObjectWrapper wb(nullptr, b.getCollisionShape(), &b, b.getWorldTransform(), -1, -1);
        // No shared manifold is passed in, so the algorithm has to supply its own, which is
        // collected below.
        btCollisionAlgorithm* algo = dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
        btManifoldResult result(&wa, &wb);
        btDispatcherInfo info;
        algo->processCollision(&wa, &wb, info, &result);
        btManifoldArray manifolds;
        algo->getAllContactManifolds(manifolds);
        Contact c;
        if (manifolds.size() > 0 && manifolds[0]->getNumContacts() > 0) {
            // This refers into the algorithm's manifold, so everything needed is copied into c
            // before the algorithm is destroyed.
            const btManifoldPoint& p = manifolds[0]->getContactPoint(0);
            c.points = manifolds[0]->getNumContacts();
            c.normal = p.m_normalWorldOnB;
            c.pointOnB = p.m_positionWorldOnB;
            c.depth = p.getDistance();
        }
        // The dispatcher hands out raw storage with the algorithm constructed in it, so the
        // destructor is called by hand first and the storage returned afterwards.
        algo->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(algo);
        return c;
    }
};

class SegmentBox : public ::testing::Test {
protected:
    SegmentBox() {
        box.SetHalfExtents(btVector3(2.0f, 0.5f, 3.0f));
        // The two numbers add up to the capsule's reach along its axis, 1.0 from its centre, which
        // the heights in the cases below build on.
        capsule.Set(0.4f, 0.6f);
        sphere.SetRadius(0.5f);
        boxObject.setCollisionShape(&box);
        roundObject.setCollisionShape(&capsule);
    }
    // Same contact from both dispatchers (GJK converges to the closed form within its tolerance).
    void ExpectSameContact(const char* what) {
        // Each order is looked up as its own shape pairing, and the reported normal flips with it,
        // so one order passing does not vouch for the other.
        for (bool boxFirst : {false, true}) {
            btCollisionObject& a = boxFirst ? boxObject : roundObject;
            btCollisionObject& b = boxFirst ? roundObject : boxObject;
            const Contact g = gjk.Query(a, b), o = ours.Query(a, b);
            ASSERT_EQ(o.points, g.points) << what << (boxFirst ? " (box first)" : "");
            // Both agree that there is no contact, so there is nothing further to compare.
            if (!g.points) continue;
            EXPECT_NEAR(o.depth, g.depth, 2e-4f) << what;
            // For unit normals this allows an angle of about 0.8 degrees, since cos(0.8°) is
            // roughly 1 - 1e-4.
            EXPECT_GT(o.normal.dot(g.normal), 1.0f - 1e-4f) << what;
            EXPECT_LT((o.pointOnB - g.pointOnB).length(), 2e-3f) << what;
        }
    }
    BoxShapeInPlace box;
    CapsuleShapeInPlace capsule;
    SphereShapeInPlace sphere;
    // Collision objects hold only a pointer to their shape, so the shapes are declared first and
    // outlive them. Tests switch roundObject between capsule and sphere.
    btCollisionObject boxObject, roundObject;
    Pairing gjk{false}, ours{true};
};

// Positions are in the box's own frame. In the first case the capsule's lowest point is 1.505 -
// 1.0 = 0.505 and the top face is at 0.5, which leaves the 5 mm gap.
TEST_F(SegmentBox, MatchesGjkAtFacesEdgesAndCorners) {
    const btQuaternion tilt(btVector3(1, 0, 1).normalized(), 0.5f);
    struct Case {
        const char* what;
        btVector3 at;
        btQuaternion rot;
        bool sphere;
    } cases[] = {
        {"standing on the top face, 5 mm apart", {0.5f, 1.505f, 0.2f}, btQuaternion::getIdentity(), false},
        {"standing on the top face, 5 mm deep", {0.5f, 1.495f, 0.2f}, btQuaternion::getIdentity(), false},
        {"over the rounded top edge", {2.02f, 1.48f, 0.0f}, btQuaternion::getIdentity(), false},
        {"against a side face, tilted", {2.35f, 0.1f, 1.0f}, tilt, false},
        {"lying across a corner", {2.1f, 0.6f, 3.1f}, btQuaternion(btVector3(0, 0, 1), 1.4f), false},
        {"just out of reach", {0.0f, 1.56f, 0.0f}, btQuaternion::getIdentity(), false},
        {"sphere on the top face", {1.0f, 1.0f, -1.0f}, btQuaternion::getIdentity(), true},
        {"sphere at a corner", {2.25f, 0.75f, 3.25f}, btQuaternion::getIdentity(), true},
    };
    // A turned and shifted box makes any mix-up between local and world space show in the results.
    const btTransform boxPose(btQuaternion(btVector3(0, 1, 0), 0.3f), btVector3(1, 0.5f, -2));
    boxObject.setWorldTransform(boxPose);
    for (const Case& c : cases) {
        // The two shape pointers have no common type, so one is cast to the base for the
        // conditional to compile.
        roundObject.setCollisionShape(c.sphere ? static_cast<btCollisionShape*>(&sphere) : &capsule);
        roundObject.setWorldTransform(boxPose * btTransform(c.rot, c.at));
        ExpectSameContact(c.what);
    }
}

TEST_F(SegmentBox, MatchesGjkForScatteredPoses) {
    Lcg rng;
    const btVector3 he = box.getHalfExtentsWithMargin();
    // The counter moves only when a pose is accepted, so exactly 300 poses are compared however
    // many are rejected.
    for (int i = 0; i < 300;) {
        // Centres from a little inside the box's surface to beyond the contact threshold.
        const btVector3 local(rng.Next(-3.2f, 3.2f), rng.Next(-1.6f, 1.6f), rng.Next(-4.2f, 4.2f));
        const btVector3 out = local.absolute() - he;
        // The largest per-axis excess is negative inside the box and positive outside. A centre at
        // (2.5, 0, 1) gives (0.5, -0.5, -2), so 0.5, and is kept.
        const btScalar outside = btMax(out.x(), btMax(out.y(), out.z()));
        // The upper limit lies past the capsule's reach of 1.0, so pairs that miss can occur too.
        if (outside < -0.35f || outside > 1.1f) continue;
        // Every fourth accepted pose uses the sphere: 75 spheres and 225 capsules.
        const bool useSphere = i++ % 4 == 0;
        roundObject.setCollisionShape(useSphere ? static_cast<btCollisionShape*>(&sphere) : &capsule);
        boxObject.setWorldTransform(
            btTransform(rng.Rotation(), btVector3(rng.Next(-5, 5), 0, rng.Next(-5, 5))));
        roundObject.setWorldTransform(boxObject.getWorldTransform() * btTransform(rng.Rotation(), local));
        ExpectSameContact(useSphere ? "scattered sphere" : "scattered capsule");
    }
}

TEST_F(SegmentBox, DeepPenetrationIsLeftToGjk) {
    boxObject.setWorldTransform(btTransform::getIdentity());
    // The capsule's centre is inside the box, so its axis meets the box, the closest distance is
    // zero and the closest points give no direction for a normal.
    roundObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.3f, 0.2f, 0.0f)));
    for (bool boxFirst : {false, true}) {
        btCollisionObject& a = boxFirst ? boxObject : roundObject;
        btCollisionObject& b = boxFirst ? roundObject : boxObject;
        const Contact g = gjk.Query(a, b), o = ours.Query(a, b);
        ASSERT_EQ(g.points, 1);
        ASSERT_EQ(o.points, 1);
        // Exact equality is intended here: a separate closed-form answer would normally match only
        // within a tolerance, while the same GJK path repeats the same numbers.
        EXPECT_EQ(o.depth, g.depth);
        EXPECT_EQ(o.normal, g.normal);
        EXPECT_EQ(o.pointOnB, g.pointOnB);
    }
}

TEST(SegmentBoxClosest, AgreesWithDenseSampling) {
    Lcg rng;
    for (int i = 0; i < 500; ++i) {
        const btVector3 e(rng.Next(0.1f, 3), rng.Next(0.1f, 3), rng.Next(0.1f, 3));
        const btVector3 a(rng.Next(-5, 5), rng.Next(-5, 5), rng.Next(-5, 5));
        // Some segments are points (spheres), some run parallel to an axis.
        btVector3 b = i % 7 == 0 ? a : btVector3(rng.Next(-5, 5), rng.Next(-5, 5), rng.Next(-5, 5));
        // Taking y and z from a leaves a segment along x. When i is also a multiple of 7, b
        // already equals a and stays a point.
        if (i % 5 == 0) b = btVector3(b.x(), a.y(), a.z());
        btVector3 onSeg, onBox;
        const btScalar d2 = SegmentBoxAlgorithm::SegmentBoxClosest(a, b, e, onSeg, onBox);

        constexpr int kSamples = 4000;
        btScalar best = BT_LARGE_FLOAT;
        for (int k = 0; k <= kSamples; ++k) {
            const btVector3 p = a.lerp(b, btScalar(k) / kSamples);
            // For an axis-aligned box centred on the origin, clamping each coordinate gives the
            // nearest point of the box.
            const btVector3 q(btClamped(p.x(), -e.x(), e.x()), btClamped(p.y(), -e.y(), e.y()),
                              btClamped(p.z(), -e.z(), e.z()));
            best = btMin(best, (p - q).length2());
        }
        const btScalar step = (b - a).length() / kSamples;
        // Every sample lies on the segment, so the sampled best can only be at or above the true
        // minimum; 1e-5 covers rounding.
        EXPECT_LE(btSqrt(d2), btSqrt(best) + 1e-5f) << "case " << i;
        // The true closest point is within one step of some sample, and distance changes no faster
        // than the point moves, so sampling overshoots by at most a step.
        EXPECT_GE(btSqrt(d2), btSqrt(best) - step - 1e-5f) << "case " << i;
        // The two points are on their shapes and are as far apart as reported.
        EXPECT_NEAR((onSeg - onBox).length2(), d2, 1e-5f) << "case " << i;
        for (int ax = 0; ax < 3; ++ax)
            EXPECT_LE(std::fabs(onBox[ax]), e[ax] + 1e-6f) << "case " << i;
        const btVector3 ab = b - a;
        // Recovers the position along the segment by projection. A zero-length segment would
        // divide by zero, so t is 0 and the next check demands that onSeg equals a.
        const btScalar t = ab.length2() > 0 ? (onSeg - a).dot(ab) / ab.length2() : 0;
        EXPECT_LT((a + ab * t - onSeg).length(), 1e-4f) << "case " << i;
        EXPECT_GE(t, -1e-5f);
        EXPECT_LE(t, 1 + 1e-5f);
    }
}

} // namespace
} // namespace stampede::engine::test
