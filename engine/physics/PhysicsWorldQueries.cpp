// Queries of the physics world: rays, sphere and box overlaps, walking Bullet's broadphase trees
// directly and testing the candidates' exact shapes.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorldImpl.h"
#include "engine/physics/PhysicsWorldInternal.h"
#include "engine/physics/Rigidbody.h"

namespace stampede::engine {
using namespace worldinternal;

// ---------------------------------------------------------------------------------------------------
// Queries: Bullet's broadphase finds candidates, exact shape tests decide.

namespace {
// Objects with a single collider point at its object's live layer: candidates off the mask are
// dropped before their slots are touched (Test checks again for everything else).
bool LayerMayMatch(const btCollisionObject* o, int mask) {
    const auto* layer = static_cast<const int*>(o->getUserPointer());
    return !layer || (mask & LayerBit(*layer));
}

// A broadphase candidate: every solid collider of a body, or the single collider an object stands for,
// goes to the query's exact test.
template <class Query> void VisitCandidate(Query& q, const btBroadphaseProxy* proxy) {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const int slot = o->getUserIndex();
    if (o->getUserIndex2() & kObjBody) {
        const auto& b = q.w->bodies[size_t(slot)];
        const btTransform& bt = b.body->getWorldTransform();
        for (int si : b.solids) {
            const auto& s = q.w->cols[size_t(si)];
            q.Test(s, s.child < 0 ? bt : bt * s.local);
        }
    } else {
        q.Test(q.w->cols[size_t(slot)], o->getWorldTransform());
    }
}

// From a walk of Bullet's own tree: the layer is read through the object. Always goes on (true) so
// the whole traversal is seen.
template <class Query> bool VisitChecked(Query& q, const btBroadphaseProxy* proxy) {
    if (LayerMayMatch(static_cast<const btCollisionObject*>(proxy->m_clientObject), q.mask))
        VisitCandidate(q, proxy);
    return true;
}
} // namespace

struct RayCandidates final : btBroadphaseRayCallback {
    PhysicsWorld::Impl* w = nullptr;
    glm::vec3 origin{0.0f}, dir{0.0f};
    float maxT = 0;
    int mask = 0;
    bool triggers = false;
    // closest hit
    bool many = false;
    float bestT = 0;
    glm::vec3 bestN{0.0f};
    Collider* best = nullptr;
    // several hits, nearest first
    std::span<RaycastHit> out;
    int count = 0;
    std::vector<RaycastHit>* all = nullptr;

    void Test(const PhysicsWorld::Impl::ColSlot& s, const btTransform& frame) {
        if (!s.col || !(mask & LayerBit(s.col->gameObject()->layer)) || !w->WantsTriggers(triggers, s))
            return;
        float t;
        glm::vec3 n;
        const float limit = many ? maxT : bestT;
        if (!ShapeMath::Ray(s.dims, ToPose(frame), origin, dir, limit, t, n)) return;
        if (!many) {
            if (best && t >= bestT) return;
            bestT = t;
            bestN = n;
            best = s.col;
            return;
        }
        RaycastHit h;
        h.point = origin + dir * t;
        h.normal = n;
        h.distance = t;
        h.collider = s.col;
        if (all) {
            all->push_back(h);
            return;
        }
        // Bounded: keep the nearest, sorted.
        const int cap = int(out.size());
        if (cap == 0) return;
        int i;
        if (count < cap) {
            i = count++;
        } else {
            if (out[size_t(cap - 1)].distance <= t) return;
            i = cap - 1;
        }
        out[size_t(i)] = h;
        while (i > 0 && out[size_t(i - 1)].distance > out[size_t(i)].distance) {
            std::swap(out[size_t(i - 1)], out[size_t(i)]);
            --i;
        }
    }

    bool process(const btBroadphaseProxy* proxy) override { return VisitChecked(*this, proxy); }
};

struct AabbCandidates final : btBroadphaseAabbCallback {
    PhysicsWorld::Impl* w = nullptr;
    bool box = false;
    glm::vec3 center{0.0f}, halfExtents{0.0f};
    glm::quat rot{1, 0, 0, 0};
    float radius = 0;
    int mask = 0;
    bool triggers = false;
    std::span<Collider*> out;
    std::vector<Collider*>* all = nullptr;
    int count = 0;

    void Test(const PhysicsWorld::Impl::ColSlot& s, const btTransform& frame) {
        if (!s.col || !(mask & LayerBit(s.col->gameObject()->layer)) || !w->WantsTriggers(triggers, s))
            return;
        if (!all && count >= int(out.size())) return;
        const Pose pose = ToPose(frame);
        const bool hit = box ? ShapeMath::BoxOverlaps(s.dims, pose, center, halfExtents, rot)
                             : ShapeMath::SphereOverlaps(s.dims, pose, center, radius);
        if (!hit) return;
        if (all)
            all->push_back(s.col);
        else
            out[size_t(count)] = s.col;
        ++count;
    }

    bool process(const btBroadphaseProxy* proxy) override { return VisitChecked(*this, proxy); }
};

// Rays and boxes walk the broadphase trees directly, in btDbvtBroadphase's order (dynamic set, then
// fixed set; depth first, second child first), so candidates and ties come out as before.
template <class Cb> void PhysicsWorld::Impl::RayWalk(const btVector3& from, Cb& cb) {
    // btRayAabb2's decisions (the slab intervals meet within the ray) without its chain of branches.
    const btVector3 inv = cb.m_rayDirectionInverse;
    const btScalar lambdaMax = cb.m_lambda_max;
#if defined(__SSE2__)
    const __m128 o4 = _mm_setr_ps(from.x(), from.y(), from.z(), 0.0f);
    const __m128 inv4 = _mm_setr_ps(inv.x(), inv.y(), inv.z(), 0.0f);
    auto crosses = [&](const btDbvtVolume& v) {
        const __m128 a = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(v.Mins().m_floats), o4), inv4);
        const __m128 b = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(v.Maxs().m_floats), o4), inv4);
        // Per axis the entry is the smaller slab distance (what the ray's sign picks in Bullet).
        const __m128 in = _mm_min_ps(a, b), out = _mm_max_ps(a, b);
        const __m128 tmin = _mm_max_ss(_mm_max_ss(in, _mm_shuffle_ps(in, in, _MM_SHUFFLE(1, 1, 1, 1))),
                                       _mm_movehl_ps(in, in));
        const __m128 tmax = _mm_min_ss(_mm_min_ss(out, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1))),
                                       _mm_movehl_ps(out, out));
        const float t0 = _mm_cvtss_f32(tmin), t1 = _mm_cvtss_f32(tmax);
        return (t0 <= t1) & (t0 < lambdaMax) & (t1 > 0.0f);
    };
#else
    const bool sx = cb.m_signs[0] != 0, sy = cb.m_signs[1] != 0, sz = cb.m_signs[2] != 0;
    auto crosses = [&](const btDbvtVolume& v) {
        const btVector3& lo = v.Mins();
        const btVector3& hi = v.Maxs();
        const btScalar tx0 = ((sx ? hi : lo).x() - from.x()) * inv.x();
        const btScalar tx1 = ((sx ? lo : hi).x() - from.x()) * inv.x();
        const btScalar ty0 = ((sy ? hi : lo).y() - from.y()) * inv.y();
        const btScalar ty1 = ((sy ? lo : hi).y() - from.y()) * inv.y();
        const btScalar tz0 = ((sz ? hi : lo).z() - from.z()) * inv.z();
        const btScalar tz1 = ((sz ? lo : hi).z() - from.z()) * inv.z();
        const btScalar tmin = std::max(std::max(tx0, ty0), tz0);
        const btScalar tmax = std::min(std::min(tx1, ty1), tz1);
        return (tmin <= tmax) & (tmin < lambdaMax) & (tmax > btScalar(0));
    };
#endif
    WalkDynamic(crosses, cb);
    WalkFixed(crosses, cb);
}

template <class Cb> void PhysicsWorld::Impl::AabbWalk(const btVector3& lo, const btVector3& hi, Cb& cb) {
    const btDbvtVolume volume = btDbvtVolume::FromMM(lo, hi);
#if defined(__SSE2__)
    const __m128 qlo = _mm_loadu_ps(volume.Mins().m_floats), qhi = _mm_loadu_ps(volume.Maxs().m_floats);
    auto overlaps = [&](const btDbvtVolume& v) { // Bullet's Intersect, all three axes at once
        const __m128 ok = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(v.Mins().m_floats), qhi),
                                     _mm_cmpge_ps(_mm_loadu_ps(v.Maxs().m_floats), qlo));
        return (_mm_movemask_ps(ok) & 7) == 7;
    };
#else
    auto overlaps = [&volume](const btDbvtVolume& v) { return Intersect(v, volume); };
#endif
    WalkDynamic(overlaps, cb);
    WalkFixed(overlaps, cb);
}

template <class Hit, class Cb> void PhysicsWorld::Impl::WalkDynamic(const Hit& hit, Cb& cb) {
    // A probe whose mask no moving proxy can pass (a runner's ground ray in a crowd of runners) has
    // nothing to find there.
    if (!(cb.mask & MovingLayers())) return;
    // The moving set is reshaped every step and by far moves in between: Bullet's tree as it is.
    WalkTree(broadphase_.m_sets[btDbvtBroadphase::DYNAMIC_SET].m_root, hit, cb);
}

// The layer bits that pass LayerMayMatch for some proxy of the moving set. Its members change only in
// a step or through us (fixedEpoch_), the layers they point at only through a layer change.
int PhysicsWorld::Impl::MovingLayers() {
    const uint64_t layers = GameObject::LayerSerial();
    if (movingSteps_ == steps && movingEpoch_ == fixedEpoch_ && movingLayerSerial_ == layers) return movingLayers_;
    movingSteps_ = steps;
    movingEpoch_ = fixedEpoch_;
    movingLayerSerial_ = layers;
    int bits = 0;
    for (int stage = 0; stage < btDbvtBroadphase::STAGECOUNT && bits != ~0; ++stage)
        for (const btDbvtProxy* p = broadphase_.m_stageRoots[stage]; p; p = p->links[1]) {
            const auto* layer =
                static_cast<const int*>(static_cast<const btCollisionObject*>(p->m_clientObject)->getUserPointer());
            bits |= layer ? LayerBit(*layer) : ~0;
        }
    movingLayers_ = bits;
    return bits;
}

// Packing costs about one walk of the whole set. While Bullet rebalances the fixed set (for many
// steps after a piece comes to rest) it changes every step, so the first queries on a new shape walk
// Bullet's tree as it is, and it is packed only when enough queries come before it changes again.
template <class Hit, class Cb> void PhysicsWorld::Impl::WalkFixed(const Hit& hit, Cb& cb) {
    if (packedEpoch_ != fixedEpoch_) {
        if (liveEpoch_ != fixedEpoch_) {
            liveEpoch_ = fixedEpoch_;
            liveWalks_ = 0;
        }
        if (liveWalks_ < kWalksBeforePacking) {
            ++liveWalks_;
            WalkTree(broadphase_.m_sets[btDbvtBroadphase::FIXED_SET].m_root, hit, cb);
            return;
        }
        packedEpoch_ = fixedEpoch_;
        PackTree(broadphase_.m_sets[btDbvtBroadphase::FIXED_SET].m_root, packed_);
    }
    WalkPacked(packed_, hit, cb);
}

template <class Hit, class Cb> void PhysicsWorld::Impl::WalkTree(const btDbvtNode* root, const Hit& hit, Cb& cb) {
    if (!root) return;
    const btDbvtNode** stack = walkStack_.data();
    int depth = 0;
    stack[depth++] = root;
    do {
        const btDbvtNode* node = stack[--depth];
        if (!hit(node->volume)) continue;
        if (node->isinternal()) {
            stack[depth++] = node->childs[0];
            stack[depth++] = node->childs[1];
        } else {
            cb.process(static_cast<const btBroadphaseProxy*>(node->data));
        }
    } while (depth);
}

// Leaves of a single collider carry its live layer, so a probe passes what its mask excludes without
// touching the objects.
template <class Hit, class Cb>
void PhysicsWorld::Impl::WalkPacked(const std::vector<PackedNode>& packed, const Hit& hit, Cb& cb) {
    const PackedNode* nodes = packed.data();
    const int n = int(packed.size());
    const int mask = cb.mask;
    for (int i = 0; i < n;) {
        const PackedNode& node = nodes[i];
        if (!hit(node.volume)) {
            i = node.escape;
            continue;
        }
        if (node.proxy && (!node.layer || (mask & LayerBit(*node.layer)))) VisitCandidate(cb, node.proxy);
        ++i;
    }
}

namespace {
// Rays are limited so their end point stays well inside float range.
constexpr float kMaxRayDistance = 100000.0f;

bool PrepareRay(const glm::vec3& o, const glm::vec3& dir, float& maxDist, glm::vec3& unit) {
    if (!Finite(o) || !Finite(dir) || std::isnan(maxDist)) {
        Log::Warning("Physics.Raycast: origin, direction or distance is not finite; nothing is hit");
        return false;
    }
    const float len = glm::length(dir);
    if (len < 1e-12f || !(maxDist > 0)) return false;
    unit = dir / len;
    maxDist = std::min(maxDist, kMaxRayDistance);
    return true;
}

void SetupRay(btBroadphaseRayCallback& cb, const btVector3& from, const btVector3& to) {
    const btVector3 d = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
        cb.m_rayDirectionInverse[i] = d[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / d[i];
        cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0 ? 1 : 0;
    }
    cb.m_lambda_max = d.dot(to - from);
}
} // namespace

bool PhysicsWorld::Impl::RayClosest(const glm::vec3& o, const glm::vec3& dir, float maxDist, int mask,
                                    bool triggers, RaycastHit* hit) {
    glm::vec3 unit;
    if (!PrepareRay(o, dir, maxDist, unit)) return false;
    Flush();
    ReserveWalkStack();
    RayCandidates cb;
    cb.w = this;
    cb.origin = o;
    cb.dir = unit;
    cb.maxT = maxDist;
    cb.bestT = maxDist;
    cb.mask = mask;
    cb.triggers = triggers;
    const btVector3 from = ToBt(o), to = ToBt(o + unit * maxDist);
    SetupRay(cb, from, to);
    RayWalk(from, cb);
    if (!cb.best) return false;
    if (hit) {
        hit->point = o + unit * cb.bestT;
        hit->normal = cb.bestN;
        hit->distance = cb.bestT;
        hit->collider = cb.best;
    }
    return true;
}

int PhysicsWorld::Impl::RayMany(const glm::vec3& o, const glm::vec3& dir, float maxDist, int mask,
                                bool triggers, std::span<RaycastHit> out, std::vector<RaycastHit>* all) {
    glm::vec3 unit;
    if (!PrepareRay(o, dir, maxDist, unit)) return 0;
    Flush();
    ReserveWalkStack();
    RayCandidates cb;
    cb.w = this;
    cb.many = true;
    cb.origin = o;
    cb.dir = unit;
    cb.maxT = maxDist;
    cb.mask = mask;
    cb.triggers = triggers;
    cb.out = out;
    cb.all = all;
    for (RaycastHit& h : out)
        h = RaycastHit{};
    const btVector3 from = ToBt(o), to = ToBt(o + unit * maxDist);
    SetupRay(cb, from, to);
    RayWalk(from, cb);
    if (all) {
        std::sort(all->begin(), all->end(), [](const RaycastHit& a, const RaycastHit& b) {
            if (a.distance != b.distance) return a.distance < b.distance;
            return a.collider->physicsId() < b.collider->physicsId();
        });
        return int(all->size());
    }
    return cb.count;
}

int PhysicsWorld::Impl::OverlapSphere(const glm::vec3& c, float r, int mask, bool triggers,
                                      std::span<Collider*> out, std::vector<Collider*>* all) {
    if (!Finite(c) || !std::isfinite(r)) {
        Log::Warning("Physics.OverlapSphere: position or radius is not finite; nothing is found");
        return 0;
    }
    if (r < 0) return 0;
    Flush();
    ReserveWalkStack();
    AabbCandidates cb;
    cb.w = this;
    cb.center = c;
    cb.radius = r;
    cb.mask = mask;
    cb.triggers = triggers;
    cb.out = out;
    cb.all = all;
    AabbWalk(ToBt(c - glm::vec3(r)), ToBt(c + glm::vec3(r)), cb);
    return cb.count;
}

int PhysicsWorld::Impl::OverlapBox(const glm::vec3& c, const glm::vec3& he, const glm::quat& q, int mask,
                                   bool triggers, std::span<Collider*> out, std::vector<Collider*>* all) {
    if (!Finite(c) || !Finite(he) || !std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
        !std::isfinite(q.z)) {
        Log::Warning("Physics.OverlapBox: centre, size or orientation is not finite; nothing is found");
        return 0;
    }
    if (he.x < 0 || he.y < 0 || he.z < 0) return 0;
    Flush();
    ReserveWalkStack();
    AabbCandidates cb;
    cb.w = this;
    cb.box = true;
    cb.center = c;
    cb.halfExtents = he;
    cb.rot = glm::normalize(q);
    cb.mask = mask;
    cb.triggers = triggers;
    cb.out = out;
    cb.all = all;
    ColliderDims d;
    d.shape = ColliderShape::Box;
    d.halfExtents = he;
    const Bounds b = ShapeMath::ShapeBounds(d, Pose{c, cb.rot});
    AabbWalk(ToBt(b.min()), ToBt(b.max()), cb);
    return cb.count;
}

} // namespace stampede::engine
