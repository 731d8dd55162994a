// The physics world: bodies, colliders and joints mirrored into Bullet, stepping, and the pose sync in both
// directions. Contact events are in PhysicsWorldContacts.cpp, queries in PhysicsWorldQueries.cpp.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/HingeJoint.h"
#include "engine/physics/PhysicsWorldImpl.h"
#include "engine/physics/PhysicsWorldInternal.h"
#include "engine/physics/Rigidbody.h"
#include "engine/time/Time.h"

namespace stampede::engine {
using namespace worldinternal;
namespace {

uint32_t g_worldSerial = 0;

} // namespace

// Decides which Bullet pairs exist at all: the layer matrix, nothing between two static things, solid
// contacts only where something is simulated, and a body never against its own triggers.
struct PairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        return Passes(p0, p1);
    }
    static bool Passes(const btBroadphaseProxy* p0, const btBroadphaseProxy* p1) {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        const int f0 = o0->getUserIndex2(), f1 = o1->getUserIndex2();
        if ((f0 & kObjStatic) && (f1 & kObjStatic)) return false;
        const bool trig = (f0 & kObjTrigger) || (f1 & kObjTrigger);
        if (!trig && !(f0 & kObjDynamic) && !(f1 & kObjDynamic)) return false;
        const int b0 = o0->getUserIndex3(), b1 = o1->getUserIndex3();
        if (b0 >= 0 && b0 == b1) return false;
        return true;
    }
};

namespace {
// Bullet's walk, recording the leaf pairs it meets (check mode).
struct RecordPairs final : btDbvt::ICollide {
    std::vector<std::pair<const btDbvtNode*, const btDbvtNode*>>* out = nullptr;
    void Process(const btDbvtNode* a, const btDbvtNode* b) override { out->emplace_back(a, b); }
};
} // namespace

namespace {
bool Overlap(const btDbvtNode* x, const btDbvtNode* y) {
    const btDbvtVolume &a = x->volume, &b = y->volume;
    return a.Mins().x() <= b.Maxs().x() && a.Maxs().x() >= b.Mins().x() && a.Mins().y() <= b.Maxs().y() &&
           a.Maxs().y() >= b.Mins().y() && a.Mins().z() <= b.Maxs().z() && a.Maxs().z() >= b.Mins().z();
}
} // namespace

// Bullet's walk of a tree against a single leaf (collideTTpersistentStack). Bullet pushes both children
// and drops the ones that do not overlap when it pops them; here they are never pushed (nor is the leaf
// handed over against itself, which meets nothing), which leaves the order of the others as it was.
template <class Found>
void LayeredBroadphase::Walk(const btDbvtNode* root, const btDbvtNode* leaf, Found& found) {
    if (!root || !leaf || root == leaf || !Overlap(root, leaf)) return;
    const btVector3 lo = leaf->volume.Mins(), hi = leaf->volume.Maxs();
    auto overlaps = [&lo, &hi](const btDbvtNode* n) {
        const btVector3 &nlo = n->volume.Mins(), &nhi = n->volume.Maxs();
        return nlo.x() <= hi.x() && nhi.x() >= lo.x() && nlo.y() <= hi.y() && nhi.y() >= lo.y() &&
               nlo.z() <= hi.z() && nhi.z() >= lo.z();
    };
    // The stack in locals: the pushes below do not reload the vector.
    const btDbvtNode** stack = stack_.data();
    size_t room = stack_.size();
    size_t depth = 1;
    stack[0] = root;
    do {
        const btDbvtNode* a = stack[--depth];
        if (depth + 2 > room) { // room for the pushes below
            stack_.resize(room * 2);
            stack = stack_.data();
            room = stack_.size();
        }
        // A leaf's second child is null (its first is its data). Every node on the stack overlaps.
        const btDbvtNode* a1 = a->childs[1];
        if (!a1) {
            if (a != leaf) found(a, leaf);
            continue;
        }
        const btDbvtNode* a0 = a->childs[0];
        if (overlaps(a0)) stack[depth++] = a0;
        if (overlaps(a1)) stack[depth++] = a1;
    } while (depth);
}

// Every leaf of the tree overlapping the leaf goes to the pair cache, which keeps the pairs its filter
// lets through.
void LayeredBroadphase::Pairs(const btDbvtNode* root, const btDbvtNode* leaf) {
    if (checkShortcuts) {
        bullets_.clear();
        ours_.clear();
        RecordPairs record;
        record.out = &bullets_;
        m_sets[DYNAMIC_SET].collideTTpersistentStack(root, leaf, record);
        auto note = [this](const btDbvtNode* a, const btDbvtNode* b) { ours_.emplace_back(a, b); };
        Walk(root, leaf, note);
        ++walksChecked;
        if (ours_ != bullets_) ++shortcutMisses;
    }
    auto add = [this](const btDbvtNode* a, const btDbvtNode* b) {
        if (a == b) return;
        auto* pa = static_cast<btDbvtProxy*>(a->data);
        auto* pb = static_cast<btDbvtProxy*>(b->data);
        if (!filter_ || PairFilter::Passes(pa, pb)) m_paircache->addOverlappingPair(pa, pb);
        ++m_newpairs;
    };
    Walk(root, leaf, add);
}

namespace {
// Bullet's lists of the proxies set in each stage.
void ListAppend(btDbvtProxy* item, btDbvtProxy*& list) {
    item->links[0] = nullptr;
    item->links[1] = list;
    if (list) list->links[0] = item;
    list = item;
}
void ListRemove(btDbvtProxy* item, btDbvtProxy*& list) {
    if (item->links[0])
        item->links[0]->links[1] = item->links[1];
    else
        list = item->links[1];
    if (item->links[1]) item->links[1]->links[0] = item->links[0];
}
} // namespace

btDbvtVolume LayeredBroadphase::FatBox(const btDbvtVolume& tight, const btVector3& ahead) const {
    btVector3 lo = tight.Mins() - btVector3(kMargin, kMargin, kMargin);
    btVector3 hi = tight.Maxs() + btVector3(kMargin, kMargin, kMargin);
    for (int i = 0; i < 3; ++i) {
        const btScalar a = btMin(btFabs(ahead[i]), kMaxAhead);
        if (ahead[i] < 0)
            lo[i] -= a;
        else
            hi[i] += a;
    }
    return btDbvtVolume::FromMM(lo, hi);
}

// Bullet's proxy creation; its pairs are looked for at the next step.
btBroadphaseProxy* LayeredBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                                  int shapeType, void* userPtr, int collisionFilterGroup,
                                                  int collisionFilterMask, btDispatcher* dispatcher) {
    btBroadphaseProxy* p = btDbvtBroadphase::createProxy(
        aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup, collisionFilterMask, dispatcher);
    fresh_.push_back(static_cast<btDbvtProxy*>(p));
    return p;
}

void LayeredBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    fresh_.erase(std::remove(fresh_.begin(), fresh_.end(), proxy), fresh_.end());
    btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

// Bullet's setAabb with a fat leaf of our own: a proxy waking from the fixed set, or one whose box left
// its leaf, gets a new leaf; the proxy keeps its exact box.
void LayeredBroadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin,
                                const btVector3& aabbMax, btDispatcher*) {
    auto* proxy = static_cast<btDbvtProxy*>(absproxy);
    const btDbvtVolume tight = btDbvtVolume::FromMM(aabbMin, aabbMax);
    // Where it is going: a body by its velocity, anything else by how its box moved since the last one
    // (not across a jump, where the two boxes do not meet).
    auto ahead = [&]() {
        if (const btRigidBody* b =
                btRigidBody::upcast(static_cast<const btCollisionObject*>(proxy->m_clientObject)))
            return b->getLinearVelocity() * kAheadSeconds;
        const btDbvtVolume before = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
        return Intersect(before, tight) ? (tight.Center() - before.Center()) * kStepsAhead
                                        : btVector3(0, 0, 0);
    };
    bool inserted = false;
    if (proxy->stage == STAGECOUNT) {
        m_sets[FIXED_SET].remove(proxy->leaf);
        proxy->leaf = m_sets[DYNAMIC_SET].insert(FatBox(tight, ahead()), proxy);
        inserted = true;
    } else {
        ++m_updates_call;
        if (!proxy->leaf->volume.Contain(tight)) {
            btDbvtVolume fat = FatBox(tight, ahead());
            m_sets[DYNAMIC_SET].update(proxy->leaf, fat);
            ++m_updates_done;
            inserted = true;
        }
    }
    ListRemove(proxy, m_stageRoots[proxy->stage]);
    proxy->m_aabbMin = aabbMin;
    proxy->m_aabbMax = aabbMax;
    proxy->stage = m_stageCurrent;
    ListAppend(proxy, m_stageRoots[m_stageCurrent]);
    if (inserted) {
        m_needcleanup = true;
        fresh_.push_back(proxy);
        ++reinserted;
    }
}

// The filter kinds (group and mask) of the moving set, with how many of each are new.
void LayeredBroadphase::CountKinds() {
    constexpr size_t kMaxKinds = 16;
    kinds_.clear();
    manyKinds_ = false;
    for (int stage = 0; stage < STAGECOUNT; ++stage)
        for (const btDbvtProxy* p = m_stageRoots[stage]; p; p = p->links[1]) {
            if (manyKinds_) return;
            const int k = KindOf(p);
            if (k >= 0)
                ++kinds_[size_t(k)].count;
            else if (kinds_.size() == kMaxKinds)
                manyKinds_ = true; // too varied to sort out
            else
                kinds_.push_back(
                    Kind{p->m_collisionFilterGroup, p->m_collisionFilterMask, 1, 0, false, false});
        }
}

int LayeredBroadphase::KindOf(const btDbvtProxy* p) const {
    for (size_t i = 0; i < kinds_.size(); ++i)
        if (kinds_[i].group == p->m_collisionFilterGroup && kinds_[i].mask == p->m_collisionFilterMask)
            return int(i);
    return -1;
}

namespace {
bool Meet(int groupA, int maskA, int groupB, int maskB) {
    return (groupA & maskB) && (groupB & maskA);
}
} // namespace

// The new leaves against the fixed set, and against the moving set where they could meet something in
// it. A kind with fewer members than there are new leaves that could meet it is walked whole instead:
// then those new leaves need no walk of the moving set for it. A new pair always has a new leaf (boxes
// of the others did not change), so every one is found by one of these walks.
void LayeredBroadphase::PairFresh() {
    btDbvt& moving = m_sets[DYNAMIC_SET];
    const btDbvtNode* fixedRoot = m_sets[FIXED_SET].m_root;
    // A new leaf of no kind seen (never the case: they are all in the moving set) is walked.
    auto kindOf = [this](const btDbvtProxy* p) -> Kind* {
        const int k = manyKinds_ ? -1 : KindOf(p);
        return k < 0 ? nullptr : &kinds_[size_t(k)];
    };
    if (!manyKinds_) {
        for (const btDbvtProxy* p : fresh_)
            if (Kind* k = kindOf(p)) ++k->fresh;
        for (Kind& b : kinds_) {
            int newcomers = 0; // new leaves of other kinds that could meet b
            for (const Kind& a : kinds_)
                if (&a != &b && Meet(a.group, a.mask, b.group, b.mask)) newcomers += a.fresh;
            b.walked = b.count < newcomers;
        }
        for (Kind& a : kinds_) {
            a.freshWalk = false;
            for (const Kind& b : kinds_)
                if (!b.walked && Meet(a.group, a.mask, b.group, b.mask) && (&a != &b || a.count > 1))
                    a.freshWalk = true;
        }
    }
    for (const btDbvtProxy* p : fresh_) {
        Pairs(fixedRoot, p->leaf);
        const Kind* k = kindOf(p);
        if (!k || (!k->walked && k->freshWalk)) {
            Pairs(moving.m_root, p->leaf);
            ++movingWalks;
        }
    }
    if (manyKinds_) return;
    bool any = false;
    for (const Kind& k : kinds_)
        any |= k.walked;
    if (!any) return;
    for (int stage = 0; stage < STAGECOUNT; ++stage)
        for (const btDbvtProxy* p = m_stageRoots[stage]; p; p = p->links[1])
            if (const Kind* k = kindOf(p); k && k->walked) {
                Pairs(moving.m_root, p->leaf);
                ++movingWalks;
            }
}

void LayeredBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    // New leaves, once each, in the order their proxies were made.
    std::sort(fresh_.begin(), fresh_.end(),
              [](const btDbvtProxy* a, const btDbvtProxy* b) { return a->m_uniqueId < b->m_uniqueId; });
    fresh_.erase(std::unique(fresh_.begin(), fresh_.end()), fresh_.end());
    if (!fresh_.empty()) {
        CountKinds();
        PairFresh();
        fresh_.clear();
    }
    // Bullet's step without its two tree-against-tree passes: rebalancing, resting proxies into the
    // fixed set, dropping pairs whose leaves parted.
    m_deferedcollide = false;
    collide(dispatcher);
    m_deferedcollide = true;
    if (checkShortcuts) CheckCache();
    performDeferredRemoval(dispatcher);
}

void LayeredBroadphase::CheckCache() {
    bullets_.clear();
    RecordPairs record;
    record.out = &bullets_;
    btDbvt& moving = m_sets[DYNAMIC_SET];
    moving.collideTTpersistentStack(moving.m_root, m_sets[FIXED_SET].m_root, record);
    moving.collideTTpersistentStack(moving.m_root, moving.m_root, record);
    for (const NodePair& n : bullets_) {
        if (n.first == n.second) continue;
        auto* pa = static_cast<btDbvtProxy*>(n.first->data);
        auto* pb = static_cast<btDbvtProxy*>(n.second->data);
        if (filter_ && !PairFilter::Passes(pa, pb)) continue;
        if (!m_paircache->findPair(pa, pb)) ++shortcutMisses;
    }
    for (int stage = 0; stage < STAGECOUNT; ++stage)
        for (const btDbvtProxy* p = m_stageRoots[stage]; p; p = p->links[1])
            if (!p->leaf->volume.Contain(btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax))) ++shortcutMisses;
}

// ---------------------------------------------------------------------------------------------------
// PhysicsWorld

PhysicsWorld::PhysicsWorld() {
    if (current_) {
        Log::Error("PhysicsWorld: a world already exists; this one stays idle");
        return;
    }
    impl_ = std::make_unique<Impl>();
    current_ = this;
    if (Engine* e = Engine::Get()) {
        e->AddSystem(this);
        registered_ = true;
    }
    // Components that went live before the world existed join it now, in creation order.
    std::vector<Component*> live;
    for (auto& [type, list] : ComponentRegistry::All())
        for (Component* c : list)
            if (c->isActiveAndEnabled() &&
                (dynamic_cast<Collider*>(c) || dynamic_cast<Rigidbody*>(c) || dynamic_cast<Joint*>(c)))
                live.push_back(c);
    std::sort(live.begin(), live.end(),
              [](Component* a, Component* b) { return a->slotIndex() < b->slotIndex(); });
    for (Component* c : live) {
        if (auto* rb = dynamic_cast<Rigidbody*>(c))
            impl_->Register(rb);
        else if (auto* col = dynamic_cast<Collider*>(c))
            impl_->Register(col);
        else if (auto* j = dynamic_cast<Joint*>(c))
            impl_->Register(j);
    }
}

PhysicsWorld::~PhysicsWorld() {
    if (current_ != this) return;
    if (registered_)
        if (Engine* e = Engine::Get()) e->RemoveSystem(this);
    impl_.reset();
    current_ = nullptr;
}

void PhysicsWorld::PollInput() {
    if (impl_) impl_->RestoreInterpolated();
}
void PhysicsWorld::PhysicsStep(float dt) {
    if (impl_) impl_->Step(dt);
}
void PhysicsWorld::Animate(float) {
    if (impl_) impl_->ShowInterpolated();
}
void PhysicsWorld::SyncTransforms() {
    if (impl_) impl_->SyncTransforms();
}
int PhysicsWorld::bodyCount() const {
    return impl_ ? impl_->bodyCount : 0;
}
int PhysicsWorld::colliderCount() const {
    return impl_ ? impl_->colliderCount : 0;
}
int PhysicsWorld::jointCount() const {
    return impl_ ? impl_->jointCount : 0;
}
uint64_t PhysicsWorld::stepCount() const {
    return impl_ ? impl_->steps : 0;
}
uint64_t PhysicsWorld::rebuildCount() const {
    return impl_ ? impl_->rebuilds : 0;
}

// ---------------------------------------------------------------------------------------------------
// Impl: set-up

PhysicsWorld::Impl::Impl() {
    // Rounded shapes against boxes get their contact in closed form instead of through GJK.
    SegmentBoxAlgorithm::Register(dispatcher_, config_, segmentBox_, &segmentBoxCheck_);
    world_ = std::make_unique<SteppedWorld>(&dispatcher_, &broadphase_, &solver_, &config_);
    filter_ = std::make_unique<PairFilter>();
    broadphase_.getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
    broadphase_.SetFilter(static_cast<const PairFilter*>(filter_.get()));
    // New leaves find their pairs once a step, not each time a box is set.
    broadphase_.m_deferedcollide = true;
    // Static and trigger objects get their boxes updated when we move them, not every step.
    world_->setForceUpdateAllAabbs(false);
    appliedGravity_ = Physics::gravity;
    world_->setGravity(ToBt(appliedGravity_));
    appliedMatrix_ = Physics::layerMatrixVersion();
    serial_ = ++g_worldSerial;
    raw_.reserve(1024);
    rawOrder_.reserve(1024);
    rawContacts_.reserve(2048);
    pairs_.reserve(1024);
    newPairs_.reserve(1024);
    contacts_.reserve(2048);
    newContacts_.reserve(2048);
    exits_.reserve(256);
    enters_.reserve(256);
    stays_.reserve(1024);
    events_.reserve(1536);
    for (auto& f : flipped_)
        f.reserve(kMaxContactsPerPair);
}

PhysicsWorld::Impl::~Impl() {
    for (size_t j = 0; j < joints.size(); ++j) {
        if (!joints[j].joint) continue;
        RemoveJointConstraint(int(j));
        joints[j].joint->SetPhysicsSlot(-1);
    }
    for (size_t b = 0; b < bodies.size(); ++b) {
        if (!bodies[b].rb) continue;
        if (bodies[b].inWorld) world_->removeRigidBody(bodies[b].body.get());
        bodies[b].rb->SetPhysicsSlot(-1);
    }
    for (size_t s = 0; s < cols.size(); ++s) {
        if (!cols[s].col) continue;
        RemoveOwnObject(int(s));
        cols[s].col->SetPhysicsSlot(-1);
    }
    joints.clear();
    bodies.clear();
    cols.clear();
    world_.reset();
}

template <class T> int PhysicsWorld::Impl::Alloc(std::vector<T>& v, std::vector<int>& freeList) {
    if (!freeList.empty()) {
        const int i = freeList.back();
        freeList.pop_back();
        return i;
    }
    v.emplace_back();
    return int(v.size()) - 1;
}

void PhysicsWorld::Impl::SetFilterInfo(btCollisionObject* o, int slot, int flags, int bodySlot) {
    o->setUserIndex(slot);
    o->setUserIndex2(flags);
    o->setUserIndex3(bodySlot);
}

void PhysicsWorld::Impl::QueueResolve(int s) {
    ColSlot& c = cols[size_t(s)];
    c.needsResolve = true;
    structureDirty_ = true;
    if (!c.queued) {
        c.queued = true;
        resolveQueue_.push_back(s);
    }
}

void PhysicsWorld::Impl::QueueRebuild(int b) {
    BodySlot& body = bodies[size_t(b)];
    body.needsRebuild = true;
    structureDirty_ = true;
    if (!body.queued) {
        body.queued = true;
        rebuildQueue_.push_back(b);
    }
}

// ---------------------------------------------------------------------------------------------------
// Registration

void PhysicsWorld::Impl::Register(Collider* c) {
    if (c->physicsSlot() >= 0) return;
    const int s = Alloc(cols, freeCols_);
    ColSlot& slot = cols[size_t(s)];
    slot = ColSlot{};
    slot.col = c;
    slot.t = c->transform();
    switch (c->shapeType()) {
    case ColliderShape::Box:
        slot.shape = std::make_unique<BoxShapeInPlace>();
        break;
    case ColliderShape::Sphere:
        slot.shape = std::make_unique<SphereShapeInPlace>();
        break;
    case ColliderShape::Capsule:
        slot.shape = std::make_unique<CapsuleShapeInPlace>();
        break;
    }
    c->SetPhysicsSlot(s);
    if (c->physicsIdWorld() != serial_) c->SetPhysicsId(++nextId_, serial_);
    ++colliderCount;
    UpdateShape(slot);
    QueueResolve(s);
}

void PhysicsWorld::Impl::Unregister(Collider* c) {
    const int s = c->physicsSlot();
    if (s < 0) return;
    Detach(s);
    RemoveOwnObject(s);
    ColSlot& slot = cols[size_t(s)];
    slot = ColSlot{};
    c->SetPhysicsSlot(-1);
    freeCols_.push_back(s);
    --colliderCount;
}

void PhysicsWorld::Impl::MarkResolve(Collider* c) {
    if (c->physicsSlot() >= 0) QueueResolve(c->physicsSlot());
}

void PhysicsWorld::Impl::MarkDims(Collider* c) {
    const int s = c->physicsSlot();
    if (s < 0) return;
    ColSlot& slot = cols[size_t(s)];
    slot.dimsDirty = true;
    if (!slot.dimsQueued) {
        slot.dimsQueued = true;
        dimsQueue_.push_back(s);
    }
}

void PhysicsWorld::Impl::Register(Rigidbody* rb) {
    if (rb->physicsSlot() >= 0) return;
    ++bodySerial_;
    const int b = Alloc(bodies, freeBodies_);
    BodySlot& slot = bodies[size_t(b)];
    slot = BodySlot{};
    slot.rb = rb;
    slot.t = rb->transform();
    slot.compound = std::make_unique<btCompoundShape>(false, 2);
    btRigidBody::btRigidBodyConstructionInfo info(rb->mass(), nullptr, slot.compound.get(),
                                                  btVector3(0, 0, 0));
    slot.body = std::make_unique<btRigidBody>(info);
    slot.body->setFlags(slot.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    slot.depth = Depth(rb->transform());
    rb->SetPhysicsSlot(b);
    ++bodyCount;
    orderDirty_ = true;
    jointsDirty_ = true;
    QueueRebuild(b);
    // Colliders below now belong to this body (or still to a nearer one; Resolve decides).
    scratchColliders_.clear();
    rb->gameObject()->GetComponentsInChildren<Collider>(scratchColliders_);
    for (Collider* c : scratchColliders_)
        if (c->physicsSlot() >= 0) QueueResolve(c->physicsSlot());
}

void PhysicsWorld::Impl::Unregister(Rigidbody* rb) {
    const int b = rb->physicsSlot();
    if (b < 0) return;
    ++bodySerial_;
    RemoveBodyFromWorld(b);
    BodySlot& slot = bodies[size_t(b)];
    for (int s : slot.solids) {
        cols[size_t(s)].body = -1;
        cols[size_t(s)].child = -1;
        QueueResolve(s);
    }
    for (int s : slot.triggers) {
        cols[size_t(s)].body = -1;
        RemoveOwnObject(s);
        QueueResolve(s);
    }
    for (size_t j = 0; j < joints.size(); ++j)
        if (joints[j].joint && (joints[j].bodyA == b || joints[j].bodyB == b)) {
            RemoveJointConstraint(int(j));
            jointsDirty_ = true;
            structureDirty_ = true;
        }
    slot = BodySlot{};
    rb->SetPhysicsSlot(-1);
    freeBodies_.push_back(b);
    --bodyCount;
    orderDirty_ = true;
}

void PhysicsWorld::Impl::MarkRebuild(Rigidbody* rb) {
    if (rb->physicsSlot() >= 0) QueueRebuild(rb->physicsSlot());
}

void PhysicsWorld::Impl::Register(Joint* j) {
    if (j->physicsSlot() >= 0) return;
    const int s = Alloc(joints, freeJoints_);
    joints[size_t(s)] = JointSlot{};
    joints[size_t(s)].joint = j;
    j->SetPhysicsSlot(s);
    ++jointCount;
    jointsDirty_ = true;
    structureDirty_ = true;
}

void PhysicsWorld::Impl::Unregister(Joint* j) {
    const int s = j->physicsSlot();
    if (s < 0) return;
    RemoveJointConstraint(s);
    joints[size_t(s)] = JointSlot{};
    j->SetPhysicsSlot(-1);
    freeJoints_.push_back(s);
    --jointCount;
}

// ---------------------------------------------------------------------------------------------------
// Structure: which collider belongs to which body, and the Bullet objects that follow

int PhysicsWorld::Impl::FindBodySlotFor(const Collider* c) const {
    for (const Transform* t = c->transform(); t; t = t->parent())
        if (auto* rb = t->gameObject()->GetComponent<Rigidbody>(); rb && rb->physicsSlot() >= 0)
            return rb->physicsSlot();
    return -1;
}

void PhysicsWorld::Impl::UpdateShape(ColSlot& s) {
    s.dims = s.col->WorldDims();
    s.scale = s.col->transform()->lossyScale();
    switch (s.dims.shape) {
    case ColliderShape::Box:
        static_cast<BoxShapeInPlace*>(s.shape.get())->SetHalfExtents(ToBt(s.dims.halfExtents));
        break;
    case ColliderShape::Sphere:
        static_cast<SphereShapeInPlace*>(s.shape.get())->SetRadius(s.dims.radius);
        break;
    case ColliderShape::Capsule:
        static_cast<CapsuleShapeInPlace*>(s.shape.get())->Set(s.dims.radius, s.dims.halfSegment);
        break;
    }
}

btTransform PhysicsWorld::Impl::LocalInBody(const ColSlot& s, const BodySlot& b) const {
    const Transform* ct = s.col->transform();
    if (s.onBodyObject)
        return btTransform(btQuaternion::getIdentity(), ToBt(s.col->center() * ct->lossyScale()));
    const btTransform bodyPose = TransformPose(b.rb->transform());
    const btTransform colPose = ToBt(s.col->WorldCenter(), s.col->WorldRotation());
    return bodyPose.inverse() * colPose;
}

btTransform PhysicsWorld::Impl::ObjectPose(const BodySlot& b) const {
    const btTransform pose = lanes::Multiply(b.body->getWorldTransform(), b.offsetInverse);
    if (world_->checkShortcuts && !SameBits(pose, b.body->getWorldTransform() * b.offsetInverse))
        ++world_->shortcutMisses;
    return pose;
}

btTransform PhysicsWorld::Impl::ColliderFrame(const ColSlot& s) const {
    if (s.object && s.objectInWorld) return s.object->getWorldTransform();
    if (s.body >= 0) {
        const BodySlot& b = bodies[size_t(s.body)];
        if (s.child < 0) return b.body->getWorldTransform();
        return b.body->getWorldTransform() * s.local;
    }
    return ToBt(s.col->WorldCenter(), s.col->WorldRotation());
}

void PhysicsWorld::Impl::AddOwnObject(int si) {
    ColSlot& s = cols[size_t(si)];
    if (!s.object) s.object = std::make_unique<btCollisionObject>();
    btCollisionObject* o = s.object.get();
    o->setCollisionShape(s.shape.get());
    s.placedKnown = false;
    int flags = s.trigger ? kObjTrigger : 0;
    int cf = s.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    if (s.body >= 0) {
        cf |= btCollisionObject::CF_KINEMATIC_OBJECT;
        const BodySlot& b = bodies[size_t(s.body)];
        o->setWorldTransform(b.built ? ObjectPose(b) * s.local : TransformPose(b.rb->transform()) * s.local);
    } else {
        cf |= btCollisionObject::CF_STATIC_OBJECT;
        flags |= kObjStatic;
        o->setWorldTransform(ToBt(s.col->WorldCenter(), s.col->WorldRotation()));
    }
    o->setCollisionFlags(cf);
    o->setInterpolationWorldTransform(o->getWorldTransform());
    SetFilterInfo(o, si, flags, s.body);
    o->setUserPointer(const_cast<int*>(s.col->gameObject()->layer.live()));
    world_->addCollisionObject(o, LayerBit(s.layer), Physics::GetLayerCollisionMask(s.layer));
    TreesChanged();
    o->forceActivationState(s.body >= 0 ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    world_->Placed(o); // its proxy's box lacks the contact margin until the step sets it
    s.objectInWorld = true;
    ownObjects_.push_back(si);
}

void PhysicsWorld::Impl::RemoveOwnObject(int si) {
    ColSlot& s = cols[size_t(si)];
    if (!s.object || !s.objectInWorld) return;
    world_->removeCollisionObject(s.object.get());
    TreesChanged();
    s.objectInWorld = false;
    auto it = std::find(ownObjects_.begin(), ownObjects_.end(), si);
    if (it != ownObjects_.end()) {
        *it = ownObjects_.back();
        ownObjects_.pop_back();
    }
}

// Takes the collider out of its body (the body leaves the world until it is rebuilt, so it never
// holds a shape that is about to go away).
void PhysicsWorld::Impl::Detach(int si) {
    ColSlot& s = cols[size_t(si)];
    if (s.body >= 0) {
        BodySlot& b = bodies[size_t(s.body)];
        if (auto it = std::find(b.solids.begin(), b.solids.end(), si); it != b.solids.end()) {
            b.solids.erase(it);
            RemoveBodyFromWorld(s.body);
            while (b.compound->getNumChildShapes() > 0)
                b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
            b.body->setCollisionShape(b.compound.get());
            QueueRebuild(s.body);
        }
        if (auto it = std::find(b.triggers.begin(), b.triggers.end(), si); it != b.triggers.end())
            b.triggers.erase(it);
    }
    RemoveOwnObject(si);
    s.body = -1;
    s.child = -1;
}

void PhysicsWorld::Impl::Resolve(int si) {
    ColSlot& s = cols[size_t(si)];
    s.queued = false;
    if (!s.col || !s.needsResolve) return;
    s.needsResolve = false;
    Detach(si);
    const int b = FindBodySlotFor(s.col);
    s.trigger = s.col->isTrigger();
    s.layer = s.col->gameObject()->layer;
    UpdateShape(s);
    s.version = s.col->transform()->version();
    s.body = b;
    if (b >= 0) {
        BodySlot& body = bodies[size_t(b)];
        s.onBodyObject = s.col->gameObject() == body.rb->gameObject();
        s.local = LocalInBody(s, body);
        if (!s.trigger) {
            // Keep solids in id order so compound child indices do not depend on registration order.
            auto pos = std::lower_bound(body.solids.begin(), body.solids.end(), si, [this](int x, int y) {
                return cols[size_t(x)].col->physicsId() < cols[size_t(y)].col->physicsId();
            });
            body.solids.insert(pos, si);
            if (body.inWorld) RemoveBodyFromWorld(b);
            QueueRebuild(b);
        } else {
            body.triggers.push_back(si);
            AddOwnObject(si);
        }
    } else {
        s.onBodyObject = false;
        s.local = btTransform::getIdentity();
        AddOwnObject(si);
    }
}

void PhysicsWorld::Impl::ComputeMassProps(BodySlot& b) {
    Rigidbody* rb = b.rb;
    if (b.kinematic) {
        b.body->setMassProps(0, btVector3(0, 0, 0));
    } else {
        btVector3 inertia(0, 0, 0);
        const float m = rb->mass();
        if (b.solids.empty())
            inertia = btVector3(1, 1, 1) * (0.1f * m);
        else
            b.body->getCollisionShape()->calculateLocalInertia(m, inertia);
        b.body->setMassProps(m, inertia);
    }
    b.body->updateInertiaTensor();
    b.body->setGravity(rb->useGravity() ? ToBt(appliedGravity_) : btVector3(0, 0, 0));
}

void PhysicsWorld::Impl::ApplyMotionSettings(Rigidbody* rb) {
    const int bi = rb->physicsSlot();
    if (bi < 0) return;
    BodySlot& b = bodies[size_t(bi)];
    btRigidBody* body = b.body.get();
    const RigidbodyConstraints c = rb->constraints();
    using RC = RigidbodyConstraints;
    body->setLinearFactor(btVector3(HasAny(c, RC::FreezePositionX) ? 0 : 1,
                                    HasAny(c, RC::FreezePositionY) ? 0 : 1,
                                    HasAny(c, RC::FreezePositionZ) ? 0 : 1));
    body->setAngularFactor(btVector3(HasAny(c, RC::FreezeRotationX) ? 0 : 1,
                                     HasAny(c, RC::FreezeRotationY) ? 0 : 1,
                                     HasAny(c, RC::FreezeRotationZ) ? 0 : 1));
    // Drag as a rate: velocity decays like exp(-drag * t).
    body->setDamping(1.0f - std::exp(-rb->drag()), 1.0f - std::exp(-rb->angularDrag()));
    body->setGravity(rb->useGravity() ? ToBt(appliedGravity_) : btVector3(0, 0, 0));
    body->setFriction(rb->friction());
    std::vector<float>& delays = world_->sleepDelays;
    if (delays.size() <= size_t(bi)) delays.resize(bodies.size(), 0.0f);
    delays[size_t(bi)] = rb->sleepDelay();
    if (rb->collisionDetectionMode() != CollisionDetectionMode::Discrete && !b.solids.empty()) {
        btVector3 lo, hi;
        body->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 ext = hi - lo;
        const btScalar size = ext[ext.minAxis()];
        body->setCcdMotionThreshold(size * 0.5f);
        body->setCcdSweptSphereRadius(size * 0.4f);
    } else {
        body->setCcdMotionThreshold(0);
        body->setCcdSweptSphereRadius(0);
    }
    Moved(b); // a kinematic body's velocity may be masked by the new factors
}

void PhysicsWorld::Impl::ApplyMassProps(Rigidbody* rb) {
    const int bi = rb->physicsSlot();
    if (bi < 0 || !bodies[size_t(bi)].built) return;
    ComputeMassProps(bodies[size_t(bi)]);
}

void PhysicsWorld::Impl::RemoveBodyFromWorld(int bi) {
    BodySlot& b = bodies[size_t(bi)];
    for (size_t j = 0; j < joints.size(); ++j)
        if (joints[j].joint && joints[j].inWorld && (joints[j].bodyA == bi || joints[j].bodyB == bi)) {
            RemoveJointConstraint(int(j));
            jointsDirty_ = true;
            structureDirty_ = true;
        }
    if (!b.inWorld) return;
    world_->removeRigidBody(b.body.get());
    TreesChanged();
    b.inWorld = false;
}

void PhysicsWorld::Impl::RebuildBody(int bi) {
    BodySlot& b = bodies[size_t(bi)];
    b.queued = false;
    if (!b.rb || !b.needsRebuild) return;
    b.needsRebuild = false;
    ++rebuilds;
    Rigidbody* rb = b.rb;
    Transform* t = rb->transform();
    // Keep the simulated pose unless someone moved the Transform meanwhile.
    const btTransform objPose = (b.built && t->version() == b.version) ? ObjectPose(b) : TransformPose(t);
    const btVector3 v = b.body->getLinearVelocity(), w = b.body->getAngularVelocity();
    RemoveBodyFromWorld(bi);

    while (b.compound->getNumChildShapes() > 0)
        b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
    b.hasChildColliders = false;
    int group = 0, mask = 0;
    for (int si : b.solids) {
        ColSlot& s = cols[size_t(si)];
        group |= LayerBit(s.layer);
        mask |= Physics::GetLayerCollisionMask(s.layer);
        b.hasChildColliders |= !s.onBodyObject;
    }
    for (int si : b.triggers)
        b.hasChildColliders |= !cols[size_t(si)].onBodyObject;
    if (b.solids.size() == 1) {
        ColSlot& s = cols[size_t(b.solids[0])];
        s.child = -1;
        b.SetOffset(s.local);
        b.body->setCollisionShape(s.shape.get());
    } else {
        for (size_t i = 0; i < b.solids.size(); ++i) {
            ColSlot& s = cols[size_t(b.solids[i])];
            s.child = int(i);
            b.compound->addChildShape(s.local, s.shape.get());
        }
        b.SetOffset(btTransform::getIdentity());
        b.body->setCollisionShape(b.compound.get());
    }
    if (b.solids.empty()) {
        group = LayerBit(rb->gameObject()->layer);
        mask = Physics::GetLayerCollisionMask(rb->gameObject()->layer);
    }

    b.kinematic = rb->isKinematic();
    int cf = b.body->getCollisionFlags() &
             ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT |
               btCollisionObject::CF_NO_CONTACT_RESPONSE);
    b.body->setCollisionFlags(cf);
    ComputeMassProps(b);
    if (b.kinematic)
        b.body->setCollisionFlags(b.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    ApplyMotionSettings(rb);

    const btTransform pose = objPose * b.offset;
    b.body->setWorldTransform(pose);
    b.body->setInterpolationWorldTransform(pose);
    if (b.kinematic || !b.built) {
        b.body->setLinearVelocity(btVector3(0, 0, 0));
        b.body->setAngularVelocity(btVector3(0, 0, 0));
    } else {
        b.body->setLinearVelocity(v * b.body->getLinearFactor());
        b.body->setAngularVelocity(w * b.body->getAngularFactor());
    }
    b.body->setInterpolationLinearVelocity(b.body->getLinearVelocity());
    b.body->setInterpolationAngularVelocity(b.body->getAngularVelocity());
    SetFilterInfo(b.body.get(), bi, kObjBody | (b.kinematic ? 0 : kObjDynamic), bi);
    const int* layer =
        b.solids.size() == 1 ? cols[size_t(b.solids[0])].col->gameObject()->layer.live() : nullptr;
    b.body->setUserPointer(const_cast<int*>(layer));
    world_->addRigidBody(b.body.get(), group, mask);
    TreesChanged();
    if (b.kinematic) {
        // Awake until its velocity reads standing still; then it sleeps until it is moved.
        b.body->forceActivationState(ACTIVE_TAG);
        b.body->clearForces(); // the step clears forces of simulated bodies only
    } else {
        b.body->forceActivationState(ACTIVE_TAG);
        b.body->activate(true);
    }
    b.inWorld = true;
    Moved(b);
    b.built = true;
    b.version = t->version();
    b.scale = t->lossyScale();
    const glm::vec3 p = ToGlm(objPose.getOrigin());
    const glm::quat q = ToGlm(objPose.getRotation());
    b.prevPos = b.curPos = p;
    b.prevRot = b.curRot = q;
    for (int si : b.triggers)
        UpdateAttachedTrigger(si);
    jointsDirty_ = true;
}

void PhysicsWorld::Impl::UpdateAttachedTrigger(int si, bool everyStep) {
    ColSlot& s = cols[size_t(si)];
    if (!s.object || !s.objectInWorld || s.body < 0) return;
    const BodySlot& b = bodies[size_t(s.body)];
    if (!b.built) return;
    // Placed from the same poses it would get the same pose and box again (its shape changes only
    // through the dims pass, which places it anew).
    const btTransform& body = b.body->getWorldTransform();
    if (everyStep && s.placedKnown && SameBits(s.placedBody, body) && SameBits(s.placedOffset, b.offset) &&
        SameBits(s.placedLocal, s.local))
        return;
    const btTransform pose = lanes::Multiply(ObjectPose(b), s.local);
    if (world_->checkShortcuts && !SameBits(pose, ObjectPose(b) * s.local)) ++world_->shortcutMisses;
    s.object->setWorldTransform(pose);
    UpdateAabb(s.object.get());
    s.placedBody = body;
    s.placedOffset = b.offset;
    s.placedLocal = s.local;
    s.placedKnown = true;
}

void PhysicsWorld::Impl::ApplyDims(int si) {
    ColSlot& s = cols[size_t(si)];
    s.dimsQueued = false;
    if (!s.col || !s.dimsDirty) return;
    s.dimsDirty = false;
    UpdateShape(s);
    if (s.body < 0) {
        if (s.objectInWorld) {
            s.object->setWorldTransform(ToBt(s.col->WorldCenter(), s.col->WorldRotation()));
            UpdateAabb(s.object.get());
        }
        return;
    }
    BodySlot& b = bodies[size_t(s.body)];
    const btTransform local = LocalInBody(s, b);
    if (s.trigger) {
        s.local = local;
        UpdateAttachedTrigger(si);
        return;
    }
    if (!b.built || b.needsRebuild) {
        s.local = local;
        return;
    }
    if (s.child < 0) {
        // The body frame is this shape's frame: shift the body so its object stays where it is.
        const btTransform objPose = ObjectPose(b);
        s.local = local;
        b.SetOffset(local);
        const btTransform pose = objPose * b.offset;
        b.body->setWorldTransform(pose);
        b.body->setInterpolationWorldTransform(pose);
    } else {
        s.local = local;
        b.compound->updateChildTransform(s.child, local, true);
    }
    Moved(b);
    if (!b.kinematic) ComputeMassProps(b);
    if (b.inWorld) UpdateAabb(b.body.get());
    for (int ti : b.triggers)
        UpdateAttachedTrigger(ti);
}

// ---------------------------------------------------------------------------------------------------
// Joints

void PhysicsWorld::Impl::RemoveJointConstraint(int ji) {
    JointSlot& j = joints[size_t(ji)];
    if (j.constraint && j.inWorld) world_->removeConstraint(j.constraint.get());
    j.inWorld = false;
    j.constraint.reset();
}

void PhysicsWorld::Impl::BuildJoint(int ji) {
    JointSlot& js = joints[size_t(ji)];
    Joint* joint = js.joint;
    if (!joint || js.inWorld) return;
    Rigidbody* rbA = joint->GetComponent<Rigidbody>();
    if (!rbA || rbA->physicsSlot() < 0) {
        if (!js.warned)
            Log::Warning(Str(dynamic_cast<HingeJoint*>(joint) ? "HingeJoint" : "CharacterJoint", " on \"",
                             joint->gameObject()->name, "\": needs an enabled Rigidbody on the same object"));
        js.warned = true;
        return;
    }
    Rigidbody* rbB = joint->connectedBody.get();
    if (rbB == rbA) rbB = nullptr;
    if (rbB && rbB->physicsSlot() < 0) return; // waits for the other body
    const int ia = rbA->physicsSlot(), ib = rbB ? rbB->physicsSlot() : -1;
    BodySlot& A = bodies[size_t(ia)];
    if (!A.built || !A.inWorld) return;
    BodySlot* B = ib >= 0 ? &bodies[size_t(ib)] : nullptr;
    if (B && (!B->built || !B->inWorld)) return;

    auto* hinge = dynamic_cast<HingeJoint*>(joint);
    auto* cone = dynamic_cast<CharacterJoint*>(joint);
    if (!js.framesKnown) {
        // The frame's main axis is x for the cone-twist joint and z for the hinge (Bullet's choice).
        glm::vec3 main = glm::length(joint->axis) > 1e-6f ? glm::normalize(joint->axis) : glm::vec3(1, 0, 0);
        glm::vec3 second = cone ? cone->swingAxis : glm::vec3(0, 1, 0);
        second -= main * glm::dot(main, second);
        if (glm::length(second) < 1e-4f) {
            second = std::fabs(main.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
            second = glm::normalize(second - main * glm::dot(main, second));
        } else {
            second = glm::normalize(second);
        }
        glm::mat3 basis;
        if (hinge)
            basis = glm::mat3(second, glm::cross(main, second), main); // x, y, z=axis
        else
            basis = glm::mat3(main, second, glm::cross(main, second)); // x=axis, y=swing
        const glm::vec3 anchor = joint->anchor * rbA->transform()->lossyScale();
        js.frameA = btTransform(ToBt(glm::quat_cast(basis)), ToBt(anchor));
        const btTransform worldFrame = ObjectPose(A) * js.frameA;
        js.frameB = B ? ObjectPose(*B).inverse() * worldFrame : worldFrame;
        js.framesKnown = true;
    }
    btTransform fa = A.offset.inverse() * js.frameA;
    btTransform fb = B ? B->offset.inverse() * js.frameB : js.frameB;
    if (cone) {
        // Bullet's twist limit is symmetric about the rest pose, and an offset frame would skew its
        // swing correction, so the twist range becomes +-max(|low|, |high|).
        const float twist = std::max(std::fabs(cone->lowTwistLimit), std::fabs(cone->highTwistLimit));
        std::unique_ptr<btConeTwistConstraint> c =
            B ? std::make_unique<btConeTwistConstraint>(*A.body, *B->body, fa, fb)
              : std::make_unique<btConeTwistConstraint>(*A.body, fa);
        // swing span 1 turns the twist axis towards y (about z), span 2 towards z (about y = swingAxis).
        c->setLimit(std::fabs(cone->swing2Limit) * Mathf::Deg2Rad,
                    std::fabs(cone->swing1Limit) * Mathf::Deg2Rad, twist * Mathf::Deg2Rad);
        js.constraint = std::move(c);
    } else if (hinge) {
        std::unique_ptr<btHingeConstraint> c =
            B ? std::make_unique<btHingeConstraint>(*A.body, *B->body, fa, fb)
              : std::make_unique<btHingeConstraint>(*A.body, fa);
        if (hinge->useLimits)
            c->setLimit(std::min(hinge->limits.min, hinge->limits.max) * Mathf::Deg2Rad,
                        std::max(hinge->limits.min, hinge->limits.max) * Mathf::Deg2Rad);
        js.constraint = std::move(c);
    } else {
        return;
    }
    js.bodyA = ia;
    js.bodyB = ib;
    world_->addConstraint(js.constraint.get(), !joint->enableCollision);
    js.inWorld = true;
    A.body->activate(true);
    if (B) B->body->activate(true);
}

float PhysicsWorld::Impl::HingeAngle(const Joint* j) {
    Flush();
    const int s = j->physicsSlot();
    if (s < 0 || !joints[size_t(s)].inWorld) return 0.0f;
    auto* h = dynamic_cast<btHingeConstraint*>(joints[size_t(s)].constraint.get());
    return h ? float(h->getHingeAngle()) * Mathf::Rad2Deg : 0.0f;
}

// ---------------------------------------------------------------------------------------------------
// Flush and synchronisation

void PhysicsWorld::Impl::Flush() {
    if (flushing_) return;
    if (appliedMatrix_ != Physics::layerMatrixVersion()) {
        appliedMatrix_ = Physics::layerMatrixVersion();
        for (size_t b = 0; b < bodies.size(); ++b)
            if (bodies[b].rb) QueueRebuild(int(b));
        for (size_t s = 0; s < cols.size(); ++s)
            if (cols[s].col && cols[s].objectInWorld) QueueResolve(int(s));
    }
    if (!structureDirty_ && dimsQueue_.empty()) return;
    flushing_ = true;
    if (structureDirty_) {
        structureDirty_ = false;
        // Indices: Resolve may queue rebuilds, never more resolves.
        for (size_t i = 0; i < resolveQueue_.size(); ++i)
            Resolve(resolveQueue_[i]);
        resolveQueue_.clear();
        for (size_t i = 0; i < rebuildQueue_.size(); ++i)
            RebuildBody(rebuildQueue_[i]);
        rebuildQueue_.clear();
        if (jointsDirty_) {
            jointsDirty_ = false;
            for (size_t j = 0; j < joints.size(); ++j)
                if (joints[j].joint && !joints[j].inWorld) BuildJoint(int(j));
        }
    }
    for (size_t i = 0; i < dimsQueue_.size(); ++i)
        ApplyDims(dimsQueue_[i]);
    dimsQueue_.clear();
    ReserveWalkStack();
    flushing_ = false;
}

// A box update takes an object out of the fixed set if it was there.
void PhysicsWorld::Impl::UpdateAabb(btCollisionObject* o) {
    world_->Placed(o);
    // A kinematic or static object set where it already is stays in the fixed set.
    if (o->isStaticOrKinematicObject() && SteppedWorld::AabbUnchanged(*world_, o)) return;
    const auto* proxy = static_cast<const btDbvtProxy*>(o->getBroadphaseHandle());
    if (proxy && proxy->stage == btDbvtBroadphase::STAGECOUNT) TreesChanged(); // leaves the fixed set
    world_->RefreshBox(o);
}

// Our hand moved the body: a kinematic one gets its box and velocity worked out at the next step.
void PhysicsWorld::Impl::Moved(BodySlot& b) {
    if (!b.inWorld) return;
    if (b.kinematic) world_->KinematicMoved(b.body.get());
    world_->Placed(b.body.get());
}

// What a step did to the fixed set: it changes only when proxies join or leave it and while Bullet is
// still rebalancing it after that.
void PhysicsWorld::Impl::BeforeStepTrees() {
    const btDbvt& fixed = broadphase_.m_sets[btDbvtBroadphase::FIXED_SET];
    fixedBefore_ = FixedState{fixed.m_root, fixed.m_leaves, broadphase_.m_fixedleft};
}

void PhysicsWorld::Impl::AfterStepTrees() {
    const btDbvt& fixed = broadphase_.m_sets[btDbvtBroadphase::FIXED_SET];
    if (fixedBefore_.fixedLeft > 0 || broadphase_.m_fixedleft > 0 || fixed.m_root != fixedBefore_.root ||
        fixed.m_leaves != fixedBefore_.leaves)
        ++fixedEpoch_;
}

// The fixed set (static colliders, bodies at rest) changes rarely; queries walk a packed copy of it,
// laid out in the order the walk visits nodes, each node knowing where its subtree ends.
void PhysicsWorld::Impl::PackTree(const btDbvtNode* root, std::vector<PackedNode>& packed) {
    packed.clear();
    if (!root) return;
    const btDbvtNode** stack = walkStack_.data();
    int depth = 0, open = 0;
    stack[depth++] = root;
    do {
        const btDbvtNode* node = stack[--depth];
        if (!node) { // end of a subtree: its escape is the next slot
            packed[size_t(packedOpen_[size_t(--open)])].escape = int(packed.size());
            continue;
        }
        PackedNode p;
        p.volume = node->volume;
        if (node->isleaf()) {
            p.proxy = static_cast<const btBroadphaseProxy*>(node->data);
            p.layer = static_cast<const int*>(
                static_cast<const btCollisionObject*>(p.proxy->m_clientObject)->getUserPointer());
        }
        packed.push_back(p);
        if (node->isinternal()) {
            packedOpen_[size_t(open++)] = int(packed.size()) - 1;
            stack[depth++] = nullptr; // closes this subtree after both children
            stack[depth++] = node->childs[0];
            stack[depth++] = node->childs[1];
        } else {
            packed.back().escape = int(packed.size());
        }
    } while (depth);
}

void PhysicsWorld::Impl::ReserveWalkStack() {
    // A tree is never deeper than it has leaves; packing keeps a closing mark per open subtree.
    const size_t leaves = size_t(world_->getNumCollisionObjects());
    if (walkStack_.size() < 2 * leaves + 4) walkStack_.resize(4 * leaves + 8);
    if (packedOpen_.size() < leaves + 2) packedOpen_.resize(2 * leaves + 4);
    if (packed_.capacity() < 2 * leaves) packed_.reserve(4 * leaves);
}

void PhysicsWorld::Impl::SortBodies() {
    // Reparenting changes depths and who is below whom, as adding or removing a body does.
    if (!orderDirty_ && sortedHierarchy_ == Transform::HierarchySerial()) return;
    orderDirty_ = false;
    sortedHierarchy_ = Transform::HierarchySerial();
    bodyOrder_.clear();
    for (size_t b = 0; b < bodies.size(); ++b)
        if (bodies[b].rb) {
            bodies[b].depth = Depth(bodies[b].rb->transform());
            bodyOrder_.push_back(int(b));
        }
    std::sort(bodyOrder_.begin(), bodyOrder_.end(), [this](int x, int y) {
        const BodySlot &a = bodies[size_t(x)], &b = bodies[size_t(y)];
        if (a.depth != b.depth) return a.depth < b.depth;
        return a.rb->slotIndex() < b.rb->slotIndex();
    });
    nestedBodies_ = false;
    for (int bi : bodyOrder_)
        bodies[size_t(bi)].hasBodiesBelow = false;
    for (int bi : bodyOrder_) {
        for (const Transform* p = bodies[size_t(bi)].rb->transform()->parent(); p; p = p->parent())
            if (auto* rb = p->gameObject()->GetComponent<Rigidbody>(); rb && rb->physicsSlot() >= 0) {
                bodies[size_t(rb->physicsSlot())].hasBodiesBelow = true;
                nestedBodies_ = true;
            }
    }
}

void PhysicsWorld::Impl::CheckGravity() {
    if (Physics::gravity == appliedGravity_) return;
    if (!Finite(Physics::gravity)) {
        Log::Warning("Physics.gravity: not a finite vector; keeping the previous gravity");
        Physics::gravity = appliedGravity_;
        return;
    }
    appliedGravity_ = Physics::gravity;
    world_->setGravity(ToBt(appliedGravity_));
    for (int bi : bodyOrder_) {
        BodySlot& b = bodies[size_t(bi)];
        if (!b.built) continue;
        b.body->setGravity(b.rb->useGravity() ? ToBt(appliedGravity_) : btVector3(0, 0, 0));
        if (!b.kinematic) b.body->activate(true);
    }
}

// Transform changes made by the game go into the world; kinematic bodies sweep to their targets.
void PhysicsWorld::Impl::PreSync(bool consumeMoves) {
    SortBodies();
    // Layers change rarely; their serial says whether any did since the last look.
    const bool layersChanged = GameObject::LayerSerial() != syncedLayers_;
    syncedLayers_ = GameObject::LayerSerial();
    for (int bi : bodyOrder_) {
        BodySlot& b = bodies[size_t(bi)];
        if (!b.built || !b.inWorld) continue;
        Transform* t = b.t;
        // A layer change means a new filter: rebuild before the step.
        if (layersChanged)
            for (int si : b.solids)
                if (cols[size_t(si)].col->gameObject()->layer != cols[size_t(si)].layer) {
                    cols[size_t(si)].layer = cols[size_t(si)].col->gameObject()->layer;
                    QueueRebuild(bi);
                }
        bool have = false;
        btTransform target;
        if (t->version() != b.version) {
            const btTransform tp = TransformPose(t);
            if (!Finite(tp)) {
                if (!b.warnedPose)
                    Log::Warning(Str("Rigidbody on \"", b.rb->gameObject()->name,
                                     "\": Transform pose is not finite; the body keeps its pose"));
                b.warnedPose = true;
            } else {
                target = tp;
                have = true;
                b.warnedPose = false;
            }
            const glm::vec3 scale = t->lossyScale();
            if (scale != b.scale) {
                b.scale = scale;
                for (int si : b.solids)
                    if (cols[size_t(si)].onBodyObject) MarkDims(cols[size_t(si)].col);
                for (int si : b.triggers)
                    if (cols[size_t(si)].onBodyObject) MarkDims(cols[size_t(si)].col);
            }
            b.version = t->version();
            b.showingInterpolated = false;
        }
        if (consumeMoves && (b.hasMovePos || b.hasMoveRot)) {
            if (!have) target = ObjectPose(b);
            if (b.hasMovePos) target.setOrigin(ToBt(b.movePos));
            if (b.hasMoveRot) target.setRotation(ToBt(b.moveRot));
            b.hasMovePos = b.hasMoveRot = false;
            b.movedKinematic = b.kinematic;
            have = true;
        }
        if (!have) continue;
        const btTransform pose = lanes::Multiply(target, b.offset);
        if (world_->checkShortcuts && !SameBits(pose, target * b.offset)) ++world_->shortcutMisses;
        b.body->setWorldTransform(pose);
        if (b.kinematic) world_->KinematicMoved(b.body.get());
        if (!b.kinematic) {
            // Teleport: no sweep, keep the velocity.
            b.body->setInterpolationWorldTransform(pose);
            b.body->activate(true);
        }
        if (!consumeMoves) b.body->setInterpolationWorldTransform(pose);
        UpdateAabb(b.body.get());
    }
    for (int bi : bodyOrder_) {
        BodySlot& b = bodies[size_t(bi)];
        if (!b.built || !b.hasChildColliders) continue;
        // Colliders on child objects may have moved relative to their body.
        for (int si : b.solids) {
            ColSlot& s = cols[size_t(si)];
            if (s.onBodyObject || s.t->version() == s.version) continue;
            s.version = s.t->version();
            const btTransform local = LocalInBody(s, b);
            if (s.t->lossyScale() != s.scale) MarkDims(s.col);
            if ((local.getOrigin() - s.local.getOrigin()).length2() > 1e-10f ||
                std::fabs(std::fabs(local.getRotation().dot(s.local.getRotation())) - 1.0f) > 1e-6f) {
                s.local = local;
                if (s.child < 0) {
                    const btTransform objPose = ObjectPose(b);
                    b.SetOffset(local);
                    b.body->setWorldTransform(objPose * b.offset);
                    b.body->setInterpolationWorldTransform(objPose * b.offset);
                } else {
                    b.compound->updateChildTransform(s.child, local, true);
                }
                Moved(b);
                if (!b.kinematic) ComputeMassProps(b);
            }
        }
        for (int si : b.triggers) {
            ColSlot& s = cols[size_t(si)];
            if (s.onBodyObject || s.t->version() == s.version) continue;
            s.version = s.t->version();
            if (s.t->lossyScale() != s.scale) MarkDims(s.col);
            s.local = LocalInBody(s, b);
        }
    }
    for (size_t i = 0; i < ownObjects_.size(); ++i) {
        const int si = ownObjects_[i];
        ColSlot& s = cols[size_t(si)];
        if (layersChanged && s.col->gameObject()->layer != s.layer) {
            QueueResolve(si); // new filter
            continue;
        }
        if (s.body >= 0) {
            UpdateAttachedTrigger(si, true);
            continue;
        }
        Transform* t = s.t;
        if (t->version() == s.version) continue;
        s.version = t->version();
        if (t->lossyScale() != s.scale) {
            MarkDims(s.col);
            continue; // the dims pass places it
        }
        const btTransform pose = ToBt(s.col->WorldCenter(), s.col->WorldRotation());
        if (!Finite(pose)) {
            if (!s.warnedPose)
                Log::Warning(Str(s.col->KindName(), " on \"", s.col->gameObject()->name,
                                 "\": Transform pose is not finite; the collider stays where it was"));
            s.warnedPose = true;
            continue;
        }
        s.warnedPose = false;
        s.object->setWorldTransform(pose);
        s.object->setInterpolationWorldTransform(pose);
        UpdateAabb(s.object.get());
    }
    Flush(); // layer changes and scale changes found above
}

// Dynamic bodies write their poses, parents before children. A body Bullet left where it was (asleep
// or resting) gives the pose read last time, without the product and the quaternion again; one that
// kept its basis gives the rotation read last time.
void PhysicsWorld::Impl::PostSync() {
    for (int bi : bodyOrder_) {
        BodySlot& b = bodies[size_t(bi)];
        if (!b.built || !b.inWorld) continue;
        Transform* t = b.t;
        btTransform pose;
        glm::vec3 p;
        glm::quat q;
        // A parent's write moves its children's Transforms: they are written again even when asleep.
        bool moved;
        if (b.kinematic) {
            moved = b.movedKinematic;
            if (moved) {
                pose = ObjectPose(b);
                p = ToGlm(pose.getOrigin());
                q = ToGlm(pose.getRotation());
            }
        } else {
            const btTransform& w = b.body->getWorldTransform();
            // Tests: a pose taken from an earlier read must be the one the full product gives.
            auto check = [&] {
                if (!world_->checkShortcuts) return;
                const btTransform full = ObjectPose(b);
                const glm::vec3 fp = ToGlm(full.getOrigin());
                const glm::quat fq = ToGlm(full.getRotation());
                if (std::memcmp(&fp, &p, sizeof p) != 0 || std::memcmp(&fq, &q, sizeof q) != 0)
                    ++world_->shortcutMisses;
            };
            if (b.readKnown && SameBits(w, b.readFrom)) {
                p = b.readPos;
                q = b.readRot;
                check();
            } else if (b.readKnown && SameBits(w.getBasis(), b.readFrom.getBasis())) {
                // Moved without turning (a runner facing the same way): the rotation read last time
                // holds, and of the product only its origin is new.
                p = ToGlm(w(b.offsetInverse.getOrigin()));
                q = b.readRot;
                check();
                b.readFrom = w;
                b.readPos = p;
            } else {
                pose = ObjectPose(b);
                p = ToGlm(pose.getOrigin());
                q = ToGlm(pose.getRotation());
                b.readFrom = w;
                b.readPos = p;
                b.readRot = q;
                b.readKnown = true;
            }
            moved = t->version() != b.version || p != b.curPos || q != b.curRot;
        }
        b.movedKinematic = false;
        if (!moved) {
            b.prevPos = b.curPos;
            b.prevRot = b.curRot;
            continue;
        }
        // p and q are the pose's origin and rotation: Finite(pose) without its second quaternion.
        if (!Finite(p) || !std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
            !std::isfinite(q.z)) {
            Log::Warning(Str("Rigidbody on \"", b.rb->gameObject()->name,
                             "\": the simulation produced a non-finite pose; the body was reset"));
            pose = ToBt(b.curPos, b.curRot);
            b.body->setWorldTransform(pose * b.offset);
            b.body->setInterpolationWorldTransform(pose * b.offset);
            b.body->setLinearVelocity(btVector3(0, 0, 0));
            b.body->setAngularVelocity(btVector3(0, 0, 0));
            Moved(b);
            p = ToGlm(pose.getOrigin());
            q = ToGlm(pose.getRotation());
        }
        t->SetPositionAndRotation(p, q);
        b.version = t->version();
        b.prevPos = b.curPos;
        b.prevRot = b.curRot;
        b.curPos = p;
        b.curRot = q;
        b.showingInterpolated = false;
    }
    for (int si : ownObjects_)
        if (cols[size_t(si)].body >= 0) UpdateAttachedTrigger(si, true);
}

void PhysicsWorld::Impl::SyncTransforms() {
    Flush();
    PreSync(false);
}

void PhysicsWorld::Impl::RestoreInterpolated() {
    for (int bi : bodyOrder_) {
        BodySlot& b = bodies[size_t(bi)];
        if (!b.showingInterpolated) continue;
        b.showingInterpolated = false;
        Transform* t = b.rb->transform();
        if (t->version() != b.version) continue; // moved by the game: that wins
        t->SetPositionAndRotation(b.curPos, b.curRot);
        b.version = t->version();
    }
}

void PhysicsWorld::Impl::ShowInterpolated() {
    if (Time::fixedDeltaTime <= 0) return;
    const float alpha = Mathf::Clamp01(float((Time::time - Time::fixedTime) / double(Time::fixedDeltaTime)));
    for (int bi : bodyOrder_) {
        BodySlot& b = bodies[size_t(bi)];
        if (!b.built || b.kinematic || b.rb->interpolation() != RigidbodyInterpolation::Interpolate) continue;
        Transform* t = b.rb->transform();
        if (t->version() != b.version) continue;
        t->SetPositionAndRotation(b.prevPos + (b.curPos - b.prevPos) * alpha,
                                  glm::slerp(b.prevRot, b.curRot, alpha));
        b.version = t->version();
        b.showingInterpolated = true;
    }
}

void PhysicsWorld::Impl::Step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    Flush();
    SortBodies();
    CheckGravity();
    PreSync(true);
    for (int bi : bodyOrder_) {
        BodySlot& b = bodies[size_t(bi)];
        if (!b.built || b.kinematic) continue; // neither is read for kinematic bodies
        btRigidBody* body = b.body.get();
        b.velocityBefore = ToGlm(body->getLinearVelocity());
        // Bullet's implicit gyroscopic term is exactly zero for a body that neither spins nor has a
        // torque on it (runners with frozen rotation): leave the costly evaluation out for those.
        const bool spins = !body->getAngularVelocity().isZero() || !body->getTotalTorque().isZero();
        const int flags = body->getFlags();
        body->setFlags(spins ? flags | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY
                             : flags & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    }
    BeforeStepTrees();
    world_->stepSimulation(dt, 0);
    // Boxes of moved bodies as they are now, so queries until the next step see the new poses.
    world_->updateAabbs();
    AfterStepTrees();
    ++steps;
    PostSync();
    GatherPairs();
    MakeEvents();
    Deliver();
}

// ---------------------------------------------------------------------------------------------------
// Body access

btRigidBody* PhysicsWorld::Impl::BuiltBody(const Rigidbody* rb) {
    const int b = rb->physicsSlot();
    if (b < 0) return nullptr;
    if (bodies[size_t(b)].needsRebuild) Flush();
    return bodies[size_t(b)].built ? bodies[size_t(b)].body.get() : nullptr;
}

btTransform PhysicsWorld::Impl::BodyOffset(const Rigidbody* rb) const {
    const int b = rb->physicsSlot();
    return b < 0 ? btTransform::getIdentity() : bodies[size_t(b)].offset;
}

void PhysicsWorld::Impl::TeleportBody(Rigidbody* rb, const glm::vec3& p, const glm::quat& q) {
    Transform* t = rb->transform();
    t->SetPositionAndRotation(p, q);
    btRigidBody* body = BuiltBody(rb);
    if (!body) return;
    SortBodies();
    if (bodies[size_t(rb->physicsSlot())].hasBodiesBelow) {
        // Bodies below keep their own poses (a ragdoll bone moved alone does not drag its children).
        for (int bi : bodyOrder_) {
            BodySlot& c = bodies[size_t(bi)];
            if (!c.built || c.rb == rb || !c.rb->transform()->IsChildOf(t)) continue;
            const btTransform pose = ObjectPose(c);
            c.rb->transform()->SetPositionAndRotation(ToGlm(pose.getOrigin()), ToGlm(pose.getRotation()));
            c.version = c.rb->transform()->version();
        }
    }
    BodySlot& b = bodies[size_t(rb->physicsSlot())];
    const btTransform pose = ToBt(p, q) * b.offset;
    CommitPose(b, body, pose, true, p, q);
}

// The body now stands at `pose` (object pose p, q, already on its Transform): Bullet, the slot's
// interpolation record and attached triggers follow; the broadphase box only when asked.
void PhysicsWorld::Impl::CommitPose(BodySlot& b, btRigidBody* body, const btTransform& pose, bool rebox,
                                    const glm::vec3& p, const glm::quat& q) {
    body->setWorldTransform(pose);
    body->setInterpolationWorldTransform(pose);
    Moved(b);
    if (rebox && b.inWorld) UpdateAabb(body);
    if (!b.kinematic) body->activate(true);
    b.version = b.rb->transform()->version();
    b.curPos = b.prevPos = p;
    b.curRot = b.prevRot = q;
    b.showingInterpolated = false;
    for (int si : b.triggers)
        UpdateAttachedTrigger(si);
}

// A runner facing its way every step: when the body's one shape fills the same space after the turn
// (a sphere, or a capsule turned about its own axis, about its own centre) its broadphase box still
// holds it, so only the poses change; anything else is a teleport.
void PhysicsWorld::Impl::TurnBody(Rigidbody* rb, const glm::quat& q) {
    btRigidBody* body = BuiltBody(rb);
    if (!body) {
        TeleportBody(rb, rb->position(), q);
        return;
    }
    if (orderDirty_ || sortedHierarchy_ != Transform::HierarchySerial()) SortBodies(); // mostly sorted already
    BodySlot& b = bodies[size_t(rb->physicsSlot())];
    const btTransform& now = body->getWorldTransform();
    // Only the origin of now * offsetInverse is read: the same sum, without the basis product.
    const glm::vec3 p = ToGlm(lanes::Stored(lanes::Apply(lanes::Frame(now), lanes::Load(b.offsetInverse.getOrigin()))));
    if (world_->checkShortcuts) {
        const glm::vec3 full = ToGlm(now(b.offsetInverse.getOrigin()));
        if (std::memcmp(&full, &p, sizeof p) != 0) ++world_->shortcutMisses;
    }
    bool same = b.inWorld && !b.hasBodiesBelow && b.solids.size() == 1 && cols[size_t(b.solids[0])].child < 0;
    btTransform pose;
    if (same) {
        pose = lanes::Multiply(ToBt(p, q), b.offset);
        if (world_->checkShortcuts && !SameBits(pose, ToBt(p, q) * b.offset)) ++world_->shortcutMisses;
        const ColliderDims& d = cols[size_t(b.solids[0])].dims;
        const btVector3 axisNow = now.getBasis().getColumn(1), axisThen = pose.getBasis().getColumn(1);
        same = (pose.getOrigin() - now.getOrigin()).length2() < btScalar(1e-12) &&
               (d.shape == ColliderShape::Sphere ||
                (d.shape == ColliderShape::Capsule && axisNow.dot(axisThen) > btScalar(1.0 - 1e-7)));
    }
    if (!same) {
        TeleportBody(rb, p, q);
        return;
    }
    Transform* t = rb->transform();
    t->SetPositionAndRotation(p, q);
    // CommitPose without Moved: its notes to the world only concern bodies Bullet does not move.
    if (b.kinematic || body->isStaticOrKinematicObject()) {
        CommitPose(b, body, pose, false, p, q);
        return;
    }
    body->setWorldTransform(pose);
    body->setInterpolationWorldTransform(pose);
    body->activate(true);
    b.version = t->version();
    b.curPos = b.prevPos = p;
    b.curRot = b.prevRot = q;
    b.showingInterpolated = false;
    for (int si : b.triggers)
        UpdateAttachedTrigger(si);
}

void PhysicsWorld::Impl::SetMove(Rigidbody* rb, const glm::vec3* p, const glm::quat* q) {
    const int bi = rb->physicsSlot();
    if (bi < 0) return;
    BodySlot& b = bodies[size_t(bi)];
    if (p) {
        b.hasMovePos = true;
        b.movePos = *p;
    }
    if (q) {
        b.hasMoveRot = true;
        b.moveRot = *q;
    }
}

} // namespace stampede::engine
