// Contact events of the physics world: touching pairs gathered after each step, compared with the last
// step's, and delivered as enter / stay / exit to the components that listen.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorldImpl.h"
#include "engine/physics/PhysicsWorldInternal.h"
#include "engine/physics/Rigidbody.h"

namespace stampede::engine {
using namespace worldinternal;

// ---------------------------------------------------------------------------------------------------
// Contact events

void PhysicsWorld::Impl::GatherPairs() {
    raw_.clear();
    rawContacts_.clear();
    const int n = dispatcher_.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
        const int np = m->getNumContacts();
        if (np == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        for (int k = 0; k < np; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            auto colOf = [this](const btCollisionObject* o, int index) -> ColSlot* {
                const int slot = o->getUserIndex();
                if (o->getUserIndex2() & kObjBody) {
                    const BodySlot& b = bodies[size_t(slot)];
                    if (b.solids.empty()) return nullptr;
                    if (b.solids.size() == 1) return &cols[size_t(b.solids[0])];
                    return (index >= 0 && size_t(index) < b.solids.size())
                               ? &cols[size_t(b.solids[size_t(index)])]
                               : nullptr;
                }
                return &cols[size_t(slot)];
            };
            ColSlot* c0 = colOf(o0, pt.m_index0);
            ColSlot* c1 = colOf(o1, pt.m_index1);
            if (!c0 || !c1 || !c0->col || !c1->col) continue;
            const bool trig = c0->trigger || c1->trigger;
            if (pt.getDistance() >= (trig ? 0.0f : kContactOffset)) continue;
            const bool swap = c0->col->physicsId() > c1->col->physicsId();
            ColSlot* a = swap ? c1 : c0;
            ColSlot* b = swap ? c0 : c1;
            // Normal from B towards A (Bullet's normal is on body 1, pointing at body 0).
            const glm::vec3 nB = ToGlm(pt.m_normalWorldOnB) * (swap ? -1.0f : 1.0f);
            if (raw_.empty() || raw_.back().a != a->col || raw_.back().b != b->col ||
                raw_.back().trigger != trig) {
                raw_.push_back(RawPair{a->col->physicsId(), b->col->physicsId(), a->col, b->col, trig,
                                       int(rawContacts_.size()), 0, glm::vec3(0.0f)});
            }
            RawPair& r = raw_.back();
            if (trig || r.count >= kMaxContactsPerPair) continue;
            ContactPoint cp;
            cp.point = (ToGlm(pt.m_positionWorldOnA) + ToGlm(pt.m_positionWorldOnB)) * 0.5f;
            cp.normal = nB;
            cp.separation = float(pt.getDistance());
            cp.thisCollider = a->col;
            cp.otherCollider = b->col;
            rawContacts_.push_back(cp);
            ++r.count;
            r.impulseOnA += nB * float(pt.m_appliedImpulse);
        }
    }
    // Sorted by collider ids and kind through small keys (thousands of pairs in a big crowd); the
    // manifold order breaks ties.
    rawOrder_.clear();
    for (size_t i = 0; i < raw_.size(); ++i)
        rawOrder_.push_back(
            RawKey{uint64_t(raw_[i].idA) << 32 | raw_[i].idB, uint32_t(i) | (raw_[i].trigger ? 0x80000000u : 0u)});
    std::sort(rawOrder_.begin(), rawOrder_.end(), [](const RawKey& x, const RawKey& y) {
        if (x.ids != y.ids) return x.ids < y.ids;
        return x.kindAndIndex < y.kindAndIndex;
    });
    // One pair per collider pair and kind, with its contacts side by side.
    newPairs_.clear();
    newContacts_.clear();
    for (const RawKey& key : rawOrder_) {
        const RawPair& r = raw_[key.kindAndIndex & 0x7fffffffu];
        if (newPairs_.empty() || newPairs_.back().a != r.a || newPairs_.back().b != r.b ||
            newPairs_.back().trigger != r.trigger) {
            Pair p;
            p.idA = r.idA;
            p.idB = r.idB;
            p.a = r.a;
            p.b = r.b;
            p.trigger = r.trigger;
            p.first = int(newContacts_.size());
            newPairs_.push_back(p);
        }
        Pair& p = newPairs_.back();
        for (int k = 0; k < r.count && p.count < kMaxContactsPerPair; ++k) {
            newContacts_.push_back(rawContacts_[size_t(r.first + k)]);
            ++p.count;
        }
        p.impulseOnA += r.impulseOnA;
    }
}

void PhysicsWorld::Impl::MakeEvents() {
    exits_.clear();
    enters_.clear();
    stays_.clear();
    auto less = [](const Pair& x, const Pair& y) {
        if (x.idA != y.idA) return x.idA < y.idA;
        if (x.idB != y.idB) return x.idB < y.idB;
        return x.trigger < y.trigger;
    };
    auto push = [](std::vector<Event>& v, EventType t, Collider* a, Collider* b, int pair) {
        v.push_back(Event{t, Ref<Collider>(a), Ref<Collider>(b), a, b, pair, false});
    };
    size_t i = 0, j = 0;
    while (i < pairs_.size() || j < newPairs_.size()) {
        if (i < pairs_.size() && !pairs_[i].alive) {
            ++i;
            continue;
        }
        if (j >= newPairs_.size() || (i < pairs_.size() && less(pairs_[i], newPairs_[j]))) {
            const Pair& p = pairs_[i++];
            push(exits_, p.trigger ? EventType::TriggerExit : EventType::CollisionExit, p.a, p.b, -1);
        } else if (i >= pairs_.size() || less(newPairs_[j], pairs_[i])) {
            const Pair& p = newPairs_[j];
            push(enters_, p.trigger ? EventType::TriggerEnter : EventType::CollisionEnter, p.a, p.b, int(j));
            ++j;
        } else {
            newPairs_[j].entered = true;
            const Pair& p = newPairs_[j];
            push(stays_, p.trigger ? EventType::TriggerStay : EventType::CollisionStay, p.a, p.b, int(j));
            ++i;
            ++j;
        }
    }
    std::swap(pairs_, newPairs_);
    std::swap(contacts_, newContacts_);
    events_.clear();
    events_.insert(events_.end(), exits_.begin(), exits_.end());
    events_.insert(events_.end(), enters_.begin(), enters_.end());
    events_.insert(events_.end(), stays_.begin(), stays_.end());
}

void PhysicsWorld::Impl::Deliver() {
    if (events_.empty()) return;
    delivering_ = true;
    for (cursor_ = 0; cursor_ < events_.size(); ++cursor_) {
        Event& e = events_[cursor_];
        if (e.done) continue;
        e.done = true;
        Collider* a = e.a.get();
        Collider* b = e.b.get();
        if (!a || !b) continue;
        std::span<const ContactPoint> contacts;
        glm::vec3 impulse(0.0f);
        if (e.pair >= 0) {
            Pair& p = pairs_[size_t(e.pair)];
            if (!p.alive) continue;
            p.entered = true;
            contacts = std::span<const ContactPoint>(contacts_.data() + p.first, size_t(p.count));
            impulse = p.impulseOnA;
        }
        const EventType type = e.type;
        if (DeliverSide(type, a, b, contacts, impulse, true)) {
            // The first side's callbacks may have destroyed either collider.
            a = events_[cursor_].a.get();
            b = events_[cursor_].b.get();
            if (!a || !b) continue;
            if (e.pair >= 0 && !pairs_[size_t(e.pair)].alive) continue;
        }
        DeliverSide(type, b, a, contacts, impulse, false);
    }
    delivering_ = false;
    events_.clear();
}

bool PhysicsWorld::Impl::DeliverSide(EventType type, Collider* self, Collider* other,
                                     std::span<const ContactPoint> contacts, const glm::vec3& impulse,
                                     bool selfIsA) {
    const bool trigger = IsTriggerEvent(int(type));
    // The targets are the collider's object and its body's object (the same or an ancestor). When
    // nothing on them overrides this kind of callback, every call below would be a no-op (a wall piece
    // that hears only enters is not handed a collision for every step it rests on the ground).
    const uint8_t listens = type == EventType::TriggerStay     ? kTriggerStay
                            : type == EventType::CollisionStay ? kCollisionStay
                            : trigger                          ? kTriggerCallbacks
                                                               : kCollisionCallbacks;
    if (!(HeardCallbacks(self) & listens)) return false;
    GameObject* targets[2] = {self->gameObject(), nullptr};
    Rigidbody* selfBody = AttachedBody(self);
    if (selfBody && selfBody->gameObject() != targets[0]) targets[1] = selfBody->gameObject();
    Ref<Collider> otherRef(other);
    Collision* collision = nullptr;
    if (!trigger) {
        if (depth_ >= kMaxDepth) return false; // callbacks nested too deep; the event is dropped
        collision = &collisions_[depth_];
        std::span<const ContactPoint> view = contacts;
        if (!selfIsA && !contacts.empty()) {
            std::vector<ContactPoint>& f = flipped_[depth_];
            f.clear();
            for (const ContactPoint& c : contacts)
                f.push_back(ContactPoint{c.point, -c.normal, c.separation, c.otherCollider, c.thisCollider});
            view = f;
        }
        Rigidbody* otherBody = AttachedBody(other);
        const glm::vec3 vo = ContactVelocity(otherBody), vs = ContactVelocity(selfBody);
        collision->Set(self, other, otherBody, vo - vs, selfIsA ? impulse : -impulse, view);
    }
    ++depth_;
    for (GameObject* go : targets) {
        if (!go) continue;
        Ref<GameObject> keep(go);
        for (size_t i = 0; i < go->components().size(); ++i) {
            if (!keep || !otherRef) break;
            Component* c = go->components()[i].get();
            if (!c->isActiveAndEnabled()) continue;
            switch (type) {
            case EventType::TriggerEnter:
                c->OnTriggerEnter(*other);
                break;
            case EventType::TriggerStay:
                c->OnTriggerStay(*other);
                break;
            case EventType::TriggerExit:
                c->OnTriggerExit(*other);
                break;
            case EventType::CollisionEnter:
                c->OnCollisionEnter(*collision);
                break;
            case EventType::CollisionStay:
                c->OnCollisionStay(*collision);
                break;
            case EventType::CollisionExit:
                c->OnCollisionExit(*collision);
                break;
            }
        }
    }
    --depth_;
    return true;
}

// A contact is delivered to both sides every step it lasts: the body a collider belongs to is looked up
// once, not walked up to through the hierarchy for every contact.
Rigidbody* PhysicsWorld::Impl::AttachedBody(const Collider* c) {
    const int si = c->physicsSlot();
    if (si < 0 || cols[size_t(si)].col != c) return c->attachedRigidbody();
    ColSlot& s = cols[size_t(si)];
    const uint64_t hierarchy = Transform::HierarchySerial();
    if (s.attachedHierarchy != hierarchy || s.attachedBodies != bodySerial_) {
        s.attached = c->attachedRigidbody();
        s.attachedHierarchy = hierarchy;
        s.attachedBodies = bodySerial_;
    }
    return s.attached;
}

// Most sides of most contacts hear nothing (a resting piece, a runner against the road): the answer is
// kept per collider slot instead of walking both targets' components for every contact every step.
uint8_t PhysicsWorld::Impl::LookUpHeard(const Collider* c) {
    if (GameObject::AttachSerial() != listenAttach_ || Transform::HierarchySerial() != listenHierarchy_ ||
        bodySerial_ != listenBodies_) {
        listenAttach_ = GameObject::AttachSerial();
        listenHierarchy_ = Transform::HierarchySerial();
        listenBodies_ = bodySerial_;
        ++listenEpoch_;
    }
    const int si = c->physicsSlot();
    Listen* l = nullptr;
    if (si >= 0 && size_t(si) < cols.size()) {
        if (listen_.size() < cols.size()) listen_.resize(cols.capacity());
        l = &listen_[size_t(si)];
        if (l->col == c && l->epoch == listenEpoch_) return l->heard;
    }
    uint8_t heard = 0;
    auto hear = [&heard](const GameObject* go) {
        if (!go) return;
        for (const auto& comp : go->components())
            heard |= comp->callbackMask();
    };
    const GameObject* own = c->gameObject();
    const Rigidbody* body = AttachedBody(c);
    const GameObject* bodyObject = body ? body->gameObject() : nullptr;
    hear(own);
    if (bodyObject != own) hear(bodyObject);
    if (l) *l = Listen{c, listenEpoch_, heard};
    return heard;
}

// Velocity as the bodies met: simulated bodies before the solver acted, kinematic ones as moved.
glm::vec3 PhysicsWorld::Impl::ContactVelocity(const Rigidbody* rb) const {
    if (!rb || rb->physicsSlot() < 0) return glm::vec3(0.0f);
    const BodySlot& b = bodies[size_t(rb->physicsSlot())];
    if (!b.built) return glm::vec3(0.0f);
    return b.kinematic ? ToGlm(b.body->getLinearVelocity()) : b.velocityBefore;
}

void PhysicsWorld::Impl::ColliderDestroyed(Collider* c) {
    // Exits still waiting in this delivery go out now; enters and stays of the collider are dropped.
    if (delivering_) {
        for (size_t i = cursor_ + 1; i < events_.size(); ++i) {
            Event& e = events_[i];
            if (e.done || (e.pa != c && e.pb != c)) continue;
            e.done = true;
            if (e.type != EventType::TriggerExit && e.type != EventType::CollisionExit) continue;
            Collider* survivor = e.pa == c ? e.b.get() : e.a.get();
            if (survivor) ExitBothSides(e.type, survivor, c);
        }
    }
    for (size_t i = 0; i < pairs_.size(); ++i) {
        Pair& p = pairs_[i];
        if (!p.alive || (p.a != c && p.b != c)) continue;
        p.alive = false;
        if (!p.entered) continue;
        ExitBothSides(p.trigger ? EventType::TriggerExit : EventType::CollisionExit, p.a == c ? p.b : p.a, c);
    }
}

// The survivor hears of the collider that goes; the collider's own object too, if anything on it is
// still live (a lone collider destroyed on a living object).
void PhysicsWorld::Impl::ExitBothSides(EventType type, Collider* survivor, Collider* gone) {
    Ref<Collider> keep(survivor);
    DeliverSide(type, survivor, gone, {}, glm::vec3(0.0f), true);
    if (keep) DeliverSide(type, gone, survivor, {}, glm::vec3(0.0f), true);
}

void PhysicsWorld::Impl::ForgetCollider(Collider* c) {
    for (Pair& p : pairs_)
        if (p.a == c || p.b == c) p.alive = false;
    for (size_t i = 0; i < events_.size(); ++i)
        if (events_[i].pa == c || events_[i].pb == c) events_[i].done = true;
}

} // namespace stampede::engine
