#pragma once
// Inside of the physics world: Bullet objects, the slots that tie them to components, the pair table
// behind contact events. Only the physics sources include this.
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/ContactSolver.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/SegmentBoxAlgorithm.h"
#include "engine/physics/ShapeMath.h"
#include "engine/physics/SteppedWorld.h"

namespace stampede::engine {

class Rigidbody;
class Transform;
class Joint;

// What the broadphase filter and the queries learn from a Bullet object (user index 2).
enum ObjectFlags : int {
    kObjBody = 1,    // a Rigidbody's object (user index = body slot); else a collider's own object
    kObjTrigger = 2, // no contact response
    kObjStatic = 4,  // no body at all
    kObjDynamic = 8, // simulated body
};

inline btVector3 ToBt(const glm::vec3& v) {
    return btVector3(v.x, v.y, v.z);
}
inline glm::vec3 ToGlm(const btVector3& v) {
    return glm::vec3(float(v.x()), float(v.y()), float(v.z()));
}
inline btQuaternion ToBt(const glm::quat& q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline glm::quat ToGlm(const btQuaternion& q) {
    return glm::quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
}
inline btTransform ToBt(const glm::vec3& p, const glm::quat& q) {
    return btTransform(ToBt(q), ToBt(p));
}
inline Pose ToPose(const btTransform& t) {
    return Pose{ToGlm(t.getOrigin()), ToGlm(t.getRotation())};
}

// Shapes whose sizes change in place, so a growing collider never rebuilds the world.
class BoxShapeInPlace final : public btBoxShape {
public:
    BoxShapeInPlace() : btBoxShape(btVector3(0.5, 0.5, 0.5)) {}
    void SetHalfExtents(const btVector3& he) {
        // Bullet's margin sits inside the box; thin boxes get a thinner one.
        const btScalar m = btMin(btScalar(0.04), he[he.minAxis()] * btScalar(0.2));
        m_collisionMargin = m;
        m_implicitShapeDimensions = he - btVector3(m, m, m);
    }
};
class SphereShapeInPlace final : public btSphereShape {
public:
    SphereShapeInPlace() : btSphereShape(0.5) {}
    void SetRadius(btScalar r) { setUnscaledRadius(r); }
};
class CapsuleShapeInPlace final : public btCapsuleShape {
public:
    CapsuleShapeInPlace() : btCapsuleShape(0.5, 1.0) {}
    void Set(btScalar radius, btScalar halfSegment) {
        m_implicitShapeDimensions.setValue(radius, halfSegment, radius);
        m_collisionMargin = radius;
    }
};

struct PairFilter;

// Bullet's two-tree broadphase with fat leaves. A moving proxy's leaf is its box grown by a margin and
// by a few steps of the way it is going, so it is re-inserted into the tree only when its box leaves
// that (Bullet's own margin is smaller than a runner's step). New pairs are looked for only for leaves
// inserted since the last step: against the fixed set, and against the moving set where something
// there could pass the leaf's layer filter (a crowd whose runners ignore each other is not walked
// runner against runner). Everything else (the fixed set, moving proxies settling into it, pairs
// dropped when their leaves part) is Bullet's own. The walks visit leaf pairs in the order of Bullet's
// tree walks, and ask the pair filter before the pair cache: most overlaps a crowd makes are refused
// by it, and the cache would only ask the same.
class LayeredBroadphase final : public btDbvtBroadphase {
public:
    LayeredBroadphase() {
        m_deferedcollide = true; // pairs are looked for once a step, in calculateOverlappingPairs
        fresh_.reserve(256);
        kinds_.reserve(16);
        stack_.resize(128);
    }
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                   void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                   btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    void SetFilter(const PairFilter* f) { filter_ = f; }

    // A leaf is its box grown by kMargin on every side, and on each axis ahead by where a body's
    // velocity takes it in kAheadSeconds (anything else: kStepsAhead times its last move), at most
    // kMaxAhead (a fall or a throw is re-inserted often rather than sweeping a long box through the tree).
    static constexpr btScalar kMargin = btScalar(0.02);
    static constexpr btScalar kAheadSeconds = btScalar(0.1);
    static constexpr btScalar kStepsAhead = btScalar(5);
    static constexpr btScalar kMaxAhead = btScalar(1);

    // Tests: every walk is also made by Bullet's own walk (a walk that met other leaf pairs or met them
    // in another order counts as a miss), and after each step every overlapping pair Bullet's walks
    // would meet is in the cache and every moving leaf holds its proxy's box (else a miss).
    bool checkShortcuts = false;
    int shortcutMisses = 0;
    int walksChecked = 0;
    int reinserted = 0;  // leaves put into the moving tree with a new box
    int movingWalks = 0; // single leaves walked against the moving tree

private:
    using NodePair = std::pair<const btDbvtNode*, const btDbvtNode*>;
    // Bullet's collideTTpersistentStack of a tree against a leaf, leaf pairs handed to found in the
    // same order.
    template <class Found> void Walk(const btDbvtNode* root, const btDbvtNode* leaf, Found& found);
    void Pairs(const btDbvtNode* root, const btDbvtNode* leaf);
    btDbvtVolume FatBox(const btDbvtVolume& tight, const btVector3& ahead) const;
    void CountKinds();
    int KindOf(const btDbvtProxy* p) const;
    void PairFresh();
    void CheckCache();

    // Proxies inserted or re-inserted since the last step.
    std::vector<btDbvtProxy*> fresh_;
    // The filter kinds seen in the moving set.
    struct Kind {
        int group = 0, mask = 0, count = 0, fresh = 0;
        bool walked = false;    // every leaf of the kind is walked against the moving set
        bool freshWalk = false; // its new leaves are walked against the moving set
    };
    std::vector<Kind> kinds_;
    bool manyKinds_ = false;
    std::vector<const btDbvtNode*> stack_;
    std::vector<NodePair> ours_, bullets_; // check mode
    const PairFilter* filter_ = nullptr;
};

class PhysicsWorld::Impl {
public:
    Impl();
    ~Impl();

    // ---- registration (called by the components) ----
    void Register(Collider* c);
    void Unregister(Collider* c);
    void ColliderDestroyed(Collider* c); // exits to the survivors now
    void ForgetCollider(Collider* c);    // drops pairs without events (last resort in a destructor)
    void MarkResolve(Collider* c);       // trigger flag changed
    void MarkDims(Collider* c);          // size or centre changed
    void Register(Rigidbody* rb);
    void Unregister(Rigidbody* rb);
    void MarkRebuild(Rigidbody* rb); // kinematic switch and the like
    void Register(Joint* j);
    void Unregister(Joint* j);

    // ---- body access for Rigidbody ----
    btRigidBody* BuiltBody(const Rigidbody* rb); // flushes pending changes; null when not in the world
    btTransform BodyOffset(const Rigidbody* rb) const;
    void TeleportBody(Rigidbody* rb, const glm::vec3& p, const glm::quat& q);
    void TurnBody(Rigidbody* rb, const glm::quat& q); // teleport to a new rotation in place
    void SetMove(Rigidbody* rb, const glm::vec3* p, const glm::quat* q);
    void ApplyMassProps(Rigidbody* rb);
    void ApplyMotionSettings(Rigidbody* rb); // gravity, damping, factors, CCD
    float HingeAngle(const Joint* j);

    // ---- frame hooks ----
    void Flush();
    void Step(float dt);
    void SyncTransforms();
    void RestoreInterpolated();
    void ShowInterpolated();

    // ---- queries ----
    bool RayClosest(const glm::vec3& o, const glm::vec3& dir, float maxDist, int mask, bool triggers,
                    RaycastHit* hit);
    int RayMany(const glm::vec3& o, const glm::vec3& dir, float maxDist, int mask, bool triggers,
                std::span<RaycastHit> out, std::vector<RaycastHit>* all);
    int OverlapSphere(const glm::vec3& c, float r, int mask, bool triggers, std::span<Collider*> out,
                      std::vector<Collider*>* all);
    int OverlapBox(const glm::vec3& c, const glm::vec3& he, const glm::quat& q, int mask, bool triggers,
                   std::span<Collider*> out, std::vector<Collider*>* all);

    SteppedWorld& stepped() { return *world_; }
    LayeredBroadphase& broadphase() { return broadphase_; }
    ContactSolver& solver() { return solver_; }
    SegmentBoxAlgorithm::Check& segmentBoxCheck() { return segmentBoxCheck_; }

    int bodyCount = 0, colliderCount = 0, jointCount = 0;
    uint64_t steps = 0;
    uint64_t rebuilds = 0;

    struct ColSlot {
        Collider* col = nullptr;
        Transform* t = nullptr; // col's, read every step for static colliders
        int body = -1;          // attached body slot
        int child = -1;         // compound child index; -1 when the body uses this shape directly
        std::unique_ptr<btConvexInternalShape> shape;
        std::unique_ptr<btCollisionObject> object;      // own object: a static collider or any trigger
        btTransform local = btTransform::getIdentity(); // shape frame in the body object's frame
        ColliderDims dims;
        glm::vec3 scale{1.0f};
        uint32_t version = 0; // transform version last read (own static objects, child colliders)
        int layer = 0;
        bool trigger = false;
        bool onBodyObject = false;
        bool needsResolve = true;
        bool dimsDirty = false;
        bool objectInWorld = false;
        bool queued = false; // in the resolve list
        bool dimsQueued = false;
        bool warnedPose = false;
        // An attached trigger's last placement: from this body pose, body offset and place on the body.
        bool placedKnown = false;
        btTransform placedBody, placedOffset, placedLocal;
        // attachedRigidbody() as last looked up, while the hierarchy and the set of live bodies are
        // as they were then.
        Rigidbody* attached = nullptr;
        uint64_t attachedHierarchy = ~uint64_t(0), attachedBodies = 0;
    };
    struct BodySlot {
        Rigidbody* rb = nullptr;
        Transform* t = nullptr; // rb's
        std::unique_ptr<btRigidBody> body;
        std::unique_ptr<btCompoundShape> compound;
        std::vector<int> solids; // collider slots, in collider-id order
        std::vector<int> triggers;
        btTransform offset = btTransform::getIdentity(); // Bullet body frame in the object's frame
        btTransform offsetInverse = btTransform::getIdentity().inverse(); // read every step
        void SetOffset(const btTransform& o) {
            offset = o;
            offsetInverse = o.inverse();
            readKnown = false;
        }
        // The object pose last read from Bullet's world transform `readFrom` (a resting body reads
        // the same one step after step).
        btTransform readFrom = btTransform::getIdentity();
        glm::vec3 readPos{0.0f};
        glm::quat readRot{1, 0, 0, 0};
        bool readKnown = false;
        uint32_t version = 0; // transform version after our last read or write
        glm::vec3 scale{1.0f};
        int depth = 0;
        bool hasBodiesBelow = false; // another body sits in this one's hierarchy (a ragdoll's root)
        bool inWorld = false;
        bool built = false;
        bool needsRebuild = true;
        bool queued = false;
        bool kinematic = false;
        bool hasChildColliders = false;
        bool hasMovePos = false, hasMoveRot = false, movedKinematic = false;
        glm::vec3 movePos{0.0f};
        glm::quat moveRot{1, 0, 0, 0};
        // interpolation
        glm::vec3 prevPos{0.0f}, curPos{0.0f};
        glm::quat prevRot{1, 0, 0, 0}, curRot{1, 0, 0, 0};
        bool havePrev = false, showingInterpolated = false;
        glm::vec3 velocityBefore{0.0f}; // linear velocity before the last step's solver
        bool warnedPose = false;
    };
    void CommitPose(BodySlot& b, btRigidBody* body, const btTransform& pose, bool rebox, const glm::vec3& p,
                    const glm::quat& q);
    struct JointSlot {
        Joint* joint = nullptr;
        std::unique_ptr<btTypedConstraint> constraint;
        int bodyA = -1, bodyB = -1;
        bool inWorld = false;
        bool framesKnown = false;
        bool warned = false;
        btTransform frameA = btTransform::getIdentity(); // in body A's object frame
        btTransform frameB = btTransform::getIdentity(); // in body B's object frame, or the world
    };

    std::vector<ColSlot> cols;
    std::vector<BodySlot> bodies;
    std::vector<JointSlot> joints;

private:
    struct PackedNode;
    friend struct RayCandidates;
    friend struct AabbCandidates;
    friend struct PairFilter;

    struct Pair {
        uint32_t idA = 0, idB = 0;
        Collider* a = nullptr;
        Collider* b = nullptr;
        bool trigger = false;
        bool alive = true;
        bool entered = false;
        int first = 0, count = 0; // contacts, A's view
        glm::vec3 impulseOnA{0.0f};
    };
    struct RawPair {
        uint32_t idA, idB;
        Collider* a;
        Collider* b;
        bool trigger;
        int first, count;
        glm::vec3 impulseOnA;
    };
    enum class EventType {
        TriggerExit,
        TriggerEnter,
        TriggerStay,
        CollisionExit,
        CollisionEnter,
        CollisionStay
    };
    struct Event {
        EventType type;
        Ref<Collider> a, b;
        Collider* pa;
        Collider* pb;
        int pair; // index into pairs_ (enter and stay)
        bool done;
    };

    template <class T> int Alloc(std::vector<T>& v, std::vector<int>& freeList);
    int FindBodySlotFor(const Collider* c) const;
    void Resolve(int s);
    void Detach(int s);
    void AddOwnObject(int s);
    void RemoveOwnObject(int s);
    void RemoveBodyFromWorld(int b);
    void RebuildBody(int b);
    void RemoveJointConstraint(int j);
    void BuildJoint(int j);
    void ApplyDims(int s);
    void UpdateShape(ColSlot& s);
    btTransform LocalInBody(const ColSlot& s, const BodySlot& b) const;
    btTransform ObjectPose(const BodySlot& b) const; // from Bullet
    btTransform ColliderFrame(const ColSlot& s) const;
    // everyStep: the per-step sync, which leaves a trigger whose body has not moved where it is.
    void UpdateAttachedTrigger(int s, bool everyStep = false);
    void ComputeMassProps(BodySlot& b);
    void SetFilterInfo(btCollisionObject* o, int slot, int flags, int bodySlot);
    void QueueResolve(int s);
    void QueueRebuild(int b);
    void SortBodies();
    void PreSync(bool consumeMoves);
    void PostSync();
    void GatherPairs();
    void MakeEvents();
    void Deliver();
    // False when nothing was called (nothing can have changed).
    bool DeliverSide(EventType type, Collider* self, Collider* other, std::span<const ContactPoint> contacts,
                     const glm::vec3& impulse, bool selfIsA);
    void ExitBothSides(EventType type, Collider* survivor, Collider* gone);
    glm::vec3 ContactVelocity(const Rigidbody* rb) const;
    // The callbacks something on c's targets overrides.
    uint8_t HeardCallbacks(const Collider* c) {
        const int si = c->physicsSlot();
        if (listenAttach_ == GameObject::AttachSerial() && listenHierarchy_ == Transform::HierarchySerial() &&
            listenBodies_ == bodySerial_ && si >= 0 && size_t(si) < listen_.size()) {
            const Listen& l = listen_[size_t(si)];
            if (l.col == c && l.epoch == listenEpoch_) return l.heard;
        }
        return LookUpHeard(c);
    }
    uint8_t LookUpHeard(const Collider* c);
    Rigidbody* AttachedBody(const Collider* c);
    void CheckGravity();
    bool WantsTriggers(bool triggers, const ColSlot& s) const { return triggers || !s.trigger; }
    template <class Cb> void RayWalk(const btVector3& from, Cb& cb);
    template <class Cb> void AabbWalk(const btVector3& lo, const btVector3& hi, Cb& cb);
    template <class Hit, class Cb> void WalkDynamic(const Hit& hit, Cb& cb);
    template <class Hit, class Cb> void WalkFixed(const Hit& hit, Cb& cb);
    int MovingLayers();
    template <class Hit, class Cb> void WalkTree(const btDbvtNode* root, const Hit& hit, Cb& cb);
    template <class Hit, class Cb>
    void WalkPacked(const std::vector<PackedNode>& packed, const Hit& hit, Cb& cb);
    void ReserveWalkStack();
    void PackTree(const btDbvtNode* root, std::vector<PackedNode>& packed);
    void TreesChanged() { ++fixedEpoch_; }
    void BeforeStepTrees();
    void AfterStepTrees();
    void UpdateAabb(btCollisionObject* o);
    void Moved(BodySlot& b);

    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    // capsule-box, box-capsule, sphere-box, box-sphere
    SegmentBoxAlgorithm::CreateFunc segmentBox_[4];
    SegmentBoxAlgorithm::Check segmentBoxCheck_;
    LayeredBroadphase broadphase_;
    ContactSolver solver_;
    std::unique_ptr<SteppedWorld> world_;
    std::unique_ptr<btOverlapFilterCallback> filter_;

    std::vector<int> freeCols_, freeBodies_, freeJoints_;
    std::vector<int> resolveQueue_, rebuildQueue_, dimsQueue_;
    std::vector<int> bodyOrder_; // body slots, parents before children
    std::vector<int> ownObjects_;
    bool orderDirty_ = true;
    bool nestedBodies_ = false;               // some body sits below another body (ragdolls)
    uint64_t sortedHierarchy_ = ~uint64_t(0); // Transform::HierarchySerial() when bodies were last sorted
    bool structureDirty_ = false;
    bool jointsDirty_ = false;
    bool flushing_ = false;
    glm::vec3 appliedGravity_{0.0f, -9.81f, 0.0f};
    uint32_t appliedMatrix_ = 0;
    uint32_t serial_ = 0;
    uint64_t syncedLayers_ = ~uint64_t(0); // GameObject::LayerSerial() at the last pose sync
    uint64_t bodySerial_ = 0;              // bumped whenever a body joins or leaves (is enabled or disabled)
    uint32_t nextId_ = 0;

    std::vector<RawPair> raw_;
    struct RawKey {
        uint64_t ids;          // idA, idB
        uint32_t kindAndIndex; // trigger in the top bit, then the index into raw_
    };
    std::vector<RawKey> rawOrder_;
    std::vector<ContactPoint> rawContacts_;
    std::vector<Pair> pairs_, newPairs_;
    std::vector<ContactPoint> contacts_, newContacts_;
    std::vector<Event> exits_, enters_, stays_, events_;
    size_t cursor_ = 0;
    bool delivering_ = false;
    static constexpr int kMaxDepth = 4;
    Collision collisions_[kMaxDepth];
    std::vector<ContactPoint> flipped_[kMaxDepth];
    int depth_ = 0;
    // What each collider's targets hear, by collider slot, as of listenEpoch_: valid while no component
    // joined any object, no Transform changed parent and no body came or went (a component leaving only
    // makes a side look listening, which costs the walk over its components but changes nothing).
    struct Listen {
        const Collider* col = nullptr;
        uint32_t epoch = 0;
        uint8_t heard = 0;
    };
    std::vector<Listen> listen_;
    uint32_t listenEpoch_ = 0;
    uint64_t listenAttach_ = ~uint64_t(0), listenHierarchy_ = ~uint64_t(0), listenBodies_ = ~uint64_t(0);
    std::vector<Collider*> scratchColliders_;
    std::vector<const btDbvtNode*> walkStack_;
    struct PackedNode {
        btDbvtVolume volume;
        const btBroadphaseProxy* proxy = nullptr; // leaves only
        const int* layer = nullptr;               // a single-collider leaf's live layer
        int escape = 0;                           // first node after this subtree
    };
    std::vector<PackedNode> packed_; // the fixed set
    // Layers of the moving set as of these steps, fixed-set epoch and layer serial.
    int movingLayers_ = ~0;
    uint64_t movingSteps_ = ~uint64_t(0), movingEpoch_ = 0, movingLayerSerial_ = ~uint64_t(0);
    std::vector<int> packedOpen_; // packing: subtrees still waiting for their escape
    // Between steps the broadphase sets change only through us: objects added (to the moving set),
    // removed, or moved out of the fixed set; each of those bumps fixedEpoch_, and so does a step that
    // changed the fixed set (AfterStepTrees).
    uint64_t fixedEpoch_ = 1;
    uint64_t packedEpoch_ = 0; // packed_ mirrors the fixed set while equal to fixedEpoch_
    static constexpr int kWalksBeforePacking = 32;
    uint64_t liveEpoch_ = 0; // the fixed set's shape that liveWalks_ queries walked unpacked
    int liveWalks_ = 0;
    struct FixedState {
        const btDbvtNode* root = nullptr;
        int leaves = 0, fixedLeft = 0;
    } fixedBefore_;
};

} // namespace stampede::engine
