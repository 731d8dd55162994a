// The step's walks over the simulated bodies and the objects the physics world placed, in Bullet's order.
#include "engine/physics/SteppedWorld.h"

#include <algorithm>
#include <cstring>

namespace stampede::engine {
namespace {

// The box Bullet's updateSingleAabb would give the object now.
void BulletAabb(const btCollisionWorld& w, const btCollisionObject* o, btVector3& lo, btVector3& hi) {
    const btVector3 margin(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
    lo -= margin;
    hi += margin;
    if (w.getDispatchInfo().m_useContinuous && o->getInternalType() == btCollisionObject::CO_RIGID_BODY &&
        !o->isStaticOrKinematicObject()) {
        btVector3 lo2, hi2;
        o->getCollisionShape()->getAabb(o->getInterpolationWorldTransform(), lo2, hi2);
        lo.setMin(lo2 - margin);
        hi.setMax(hi2 + margin);
    }
}

bool Simulated(const btCollisionObject* o) {
    return !o->isStaticOrKinematicObject();
}

bool SameXyz(const btVector3& a, const btVector3& b) {
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
}

// Same bits (a zero's sign and a NaN's payload count): what Bullet computes from them is the same.
bool SameBits(const btVector3& a, const btVector3& b) {
    return std::memcmp(&a.x(), &b.x(), 3 * sizeof(btScalar)) == 0;
}
bool SameBits(const btTransform& a, const btTransform& b) {
    return SameBits(a.getOrigin(), b.getOrigin()) && SameBits(a.getBasis()[0], b.getBasis()[0]) &&
           SameBits(a.getBasis()[1], b.getBasis()[1]) && SameBits(a.getBasis()[2], b.getBasis()[2]);
}

} // namespace

// Setting a box again would change nothing but keep the proxy in the broadphase's moving set.
bool SteppedWorld::AabbUnchanged(const btCollisionWorld& w, const btCollisionObject* o) {
    const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    if (!proxy) return false;
    btVector3 lo, hi;
    BulletAabb(w, o, lo, hi);
    const btVector3 &plo = proxy->m_aabbMin, &phi = proxy->m_aabbMax;
    return lo.x() == plo.x() && lo.y() == plo.y() && lo.z() == plo.z() && hi.x() == phi.x() &&
           hi.y() == phi.y() && hi.z() == phi.z();
}

void SteppedWorld::RefreshBox(btCollisionObject* o) {
    const btVector3 margin(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    const btCollisionShape* shape = o->getCollisionShape();
    btVector3 lo, hi;
    shape->getAabb(o->getWorldTransform(), lo, hi);
    lo -= margin;
    hi += margin;
    if (getDispatchInfo().m_useContinuous && o->getInternalType() == btCollisionObject::CO_RIGID_BODY &&
        !o->isStaticOrKinematicObject() &&
        !SameBits(o->getInterpolationWorldTransform(), o->getWorldTransform())) {
        btVector3 lo2, hi2;
        shape->getAabb(o->getInterpolationWorldTransform(), lo2, hi2);
        lo.setMin(lo2 - margin);
        hi.setMax(hi2 + margin);
    }
    if (checkShortcuts) {
        btVector3 blo, bhi;
        BulletAabb(*this, o, blo, bhi);
        if (!SameBits(blo, lo) || !SameBits(bhi, hi)) ++shortcutMisses;
    }
    // Moving objects should be moderately sized; Bullet takes one that is not out of the simulation.
    if (o->isStaticObject() || (hi - lo).length2() < btScalar(1e12))
        m_broadphasePairCache->setAabb(o->getBroadphaseHandle(), lo, hi, m_dispatcher1);
    else
        o->setActivationState(DISABLE_SIMULATION);
}

void SteppedWorld::Placed(btCollisionObject* o) {
    if (o->getWorldArrayIndex() >= 0 && o->isStaticOrKinematicObject()) placed_.push_back(o);
}

void SteppedWorld::KinematicMoved(btRigidBody* b) {
    if (b->getWorldArrayIndex() < 0) return;
    kinematicNow_.push_back(b);
    // Awake, it wakes what touches it at the next step, and it gets its box and velocity.
    if (b->getActivationState() == ISLAND_SLEEPING) b->forceActivationState(ACTIVE_TAG);
}

// ---- objects coming and going ----

void SteppedWorld::addCollisionObject(btCollisionObject* o, int group, int mask) {
    btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
    changed_ = true;
}
void SteppedWorld::addRigidBody(btRigidBody* b) {
    btDiscreteDynamicsWorld::addRigidBody(b);
    changed_ = true;
}
void SteppedWorld::addRigidBody(btRigidBody* b, int group, int mask) {
    btDiscreteDynamicsWorld::addRigidBody(b, group, mask);
    changed_ = true;
}
void SteppedWorld::removeRigidBody(btRigidBody* b) {
    Forget(b);
    btDiscreteDynamicsWorld::removeRigidBody(b);
}
void SteppedWorld::removeCollisionObject(btCollisionObject* o) {
    Forget(o);
    btDiscreteDynamicsWorld::removeCollisionObject(o);
}

// An object leaving the world leaves the lists (it may be destroyed before the next step).
void SteppedWorld::Forget(const btCollisionObject* o) {
    changed_ = true;
    placed_.erase(std::remove(placed_.begin(), placed_.end(), o), placed_.end());
    for (auto* list : {&kinematicNow_, &kinematicBefore_})
        list->erase(std::remove(list->begin(), list->end(), o), list->end());
}

// Bullet's body phases do nothing to kinematic bodies but put them to sleep after two slow seconds,
// which this world does itself (saveKinematicState): only the simulated bodies are listed, in Bullet's
// orders.
void SteppedWorld::Refresh() {
    if (!changed_) return;
    changed_ = false;
    // Sized for every object in the world at once: a piece turning dynamic in play (a burst wall) must
    // not grow a list mid-step.
    // Grown by at least half again, so a crowd joining one runner at a time does not reallocate them
    // every time.
    const size_t all = size_t(m_collisionObjects.size());
    auto room = [](auto& list, size_t n) {
        if (list.capacity() < n) list.reserve(std::max(n, list.capacity() + list.capacity() / 2));
    };
    room(simulatedObjects_, all);
    room(placed_, all);
    for (auto* list : {&simulatedBodies_, &predictive_, &kinematicNow_, &kinematicBefore_, &kinematicDue_})
        room(*list, all);
    simulatedObjects_.clear();
    for (int i = 0; i < m_collisionObjects.size(); ++i)
        if (Simulated(m_collisionObjects[i])) simulatedObjects_.push_back(m_collisionObjects[i]);
    simulatedBodies_.clear();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* b = m_nonStaticRigidBodies[i];
        if (Simulated(b)) simulatedBodies_.push_back(b);
    }
    // Places in the list moved: no turn is known yet.
    room(turns_, 2 * all);
    room(turnNext_, all);
    turns_.assign(2 * simulatedBodies_.size(), Turn{});
    turnNext_.assign(simulatedBodies_.size(), 0);
}

void SteppedWorld::Predict(size_t i, btRigidBody* b, btScalar timeStep, btTransform& out) {
    const btTransform& now = b->getWorldTransform();
    const btMatrix3x3& basis = now.getBasis();
    const btVector3& spin = b->getAngularVelocity();
    Turn* pair = &turns_[2 * i];
    for (int k = 0; k < 2; ++k) {
        const Turn& t = pair[k];
        if (t.valid && t.step == timeStep && SameBits(t.spin, spin) && SameBits(t.from[0], basis[0]) &&
            SameBits(t.from[1], basis[1]) && SameBits(t.from[2], basis[2])) {
            // Bullet's move of the origin, as it writes it.
            out.setOrigin(now.getOrigin() + b->getLinearVelocity() * timeStep);
            out.getBasis().setValue(t.to[0].x(), t.to[0].y(), t.to[0].z(), t.to[1].x(), t.to[1].y(),
                                    t.to[1].z(), t.to[2].x(), t.to[2].y(), t.to[2].z());
            ++turnsReused;
            if (checkShortcuts) {
                btTransform bullet;
                b->predictIntegratedTransform(timeStep, bullet);
                if (!SameBits(bullet, out)) ++shortcutMisses;
            }
            return;
        }
    }
    Turn& t = pair[turnNext_[i]];
    turnNext_[i] ^= 1;
    t.from[0] = basis[0];
    t.from[1] = basis[1];
    t.from[2] = basis[2];
    t.spin = spin;
    t.step = timeStep;
    b->predictIntegratedTransform(timeStep, out);
    t.to[0] = out.getBasis()[0];
    t.to[1] = out.getBasis()[1];
    t.to[2] = out.getBasis()[2];
    t.valid = true;
}

// ---- the step ----

// Bullet refreshes the box of every active object, and a refreshed proxy stays in the broadphase's
// moving set even when its box did not change: a level's resting kinematic pieces would be paired and
// walked every step. Simulated bodies are refreshed as Bullet would; a static or kinematic object only
// when it was placed and its box really changed, so it settles into the fixed set like a static one.
// Boxes are set in world order, which the broadphase trees depend on.
void SteppedWorld::updateAabbs() {
    if (m_forceUpdateAllAabbs) {
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btCollisionObject* o = m_collisionObjects[i];
            if (o->isStaticOrKinematicObject() && AabbUnchanged(*this, o)) continue;
            RefreshBox(o);
        }
        placed_.clear();
        return;
    }
    Refresh();
    auto before = [](const btCollisionObject* a, const btCollisionObject* b) {
        return a->getWorldArrayIndex() < b->getWorldArrayIndex();
    };
    std::sort(placed_.begin(), placed_.end(), before);
    placed_.erase(std::unique(placed_.begin(), placed_.end()), placed_.end());
    size_t i = 0, j = 0;
    while (i < simulatedObjects_.size() || j < placed_.size()) {
        btCollisionObject* o;
        if (j == placed_.size() || (i < simulatedObjects_.size() && before(simulatedObjects_[i], placed_[j])))
            o = simulatedObjects_[i++];
        else
            o = placed_[j++];
        if (!o->isActive()) continue;
        if (o->isStaticOrKinematicObject() && AabbUnchanged(*this, o)) continue;
        RefreshBox(o);
    }
    placed_.clear();
    if (checkShortcuts) CheckBoxes();
}

void SteppedWorld::CheckBoxes() {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        const btCollisionObject* o = m_collisionObjects[i];
        if (o->isActive() && o->isStaticOrKinematicObject() && !AabbUnchanged(*this, o)) ++shortcutMisses;
    }
}

// Bullet works out the velocity of every awake kinematic body from its last two poses (an acos each).
// A body not written since the step before last stands where it stood, and its velocity is what the
// same sum gave last time; only the bodies written since then are worked out again.
//
// Bullet wakes every simulated body touching an awake kinematic body, each step, so nothing resting on
// or against one would ever sleep. A kinematic body therefore sleeps from the step its velocity comes
// out as standing still until it is written again (KinematicMoved wakes it before the next step).
void SteppedWorld::saveKinematicState(btScalar timeStep) {
    if (checkShortcuts) CheckKinematic(timeStep);
    std::sort(kinematicNow_.begin(), kinematicNow_.end());
    kinematicNow_.erase(std::unique(kinematicNow_.begin(), kinematicNow_.end()), kinematicNow_.end());
    kinematicDue_.assign(kinematicNow_.begin(), kinematicNow_.end());
    kinematicDue_.insert(kinematicDue_.end(), kinematicBefore_.begin(), kinematicBefore_.end());
    std::sort(kinematicDue_.begin(), kinematicDue_.end());
    kinematicDue_.erase(std::unique(kinematicDue_.begin(), kinematicDue_.end()), kinematicDue_.end());
    if (timeStep != savedStep_) {
        savedStep_ = timeStep; // a new step length changes every velocity
        btDiscreteDynamicsWorld::saveKinematicState(timeStep);
    } else {
        for (btRigidBody* b : kinematicDue_)
            if (b->getActivationState() != ISLAND_SLEEPING && b->isKinematicObject())
                b->saveKinematicState(timeStep);
    }
    for (btRigidBody* b : kinematicDue_)
        if (b->isKinematicObject() && b->getActivationState() == ACTIVE_TAG &&
            !std::binary_search(kinematicNow_.begin(), kinematicNow_.end(), b))
            b->forceActivationState(ISLAND_SLEEPING);
    kinematicBefore_.swap(kinematicNow_);
    kinematicNow_.clear();
}

// What Bullet would write for the bodies the shortcut leaves alone: their pose again, and a velocity
// equal to the one they have.
void SteppedWorld::CheckKinematic(btScalar timeStep) {
    if (timeStep != savedStep_) return;
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btRigidBody* b = btRigidBody::upcast(m_collisionObjects[i]);
        if (!b || b->getActivationState() == ISLAND_SLEEPING || !b->isKinematicObject()) continue;
        if (std::find(kinematicNow_.begin(), kinematicNow_.end(), b) != kinematicNow_.end() ||
            std::find(kinematicBefore_.begin(), kinematicBefore_.end(), b) != kinematicBefore_.end())
            continue;
        btVector3 v, w;
        btTransformUtil::calculateVelocity(b->getInterpolationWorldTransform(), b->getWorldTransform(),
                                           timeStep, v, w);
        if (!(b->getInterpolationWorldTransform() == b->getWorldTransform()) ||
            !SameXyz(v, b->getLinearVelocity()) || !SameXyz(w, b->getAngularVelocity()))
            ++shortcutMisses;
    }
}

void SteppedWorld::applyGravity() {
    Refresh();
    for (btRigidBody* b : simulatedBodies_)
        if (b->isActive()) b->applyGravity();
}

// A kinematic body never gathers forces (the world clears them when a body turns kinematic).
void SteppedWorld::clearForces() {
    Refresh();
    for (btRigidBody* b : simulatedBodies_)
        b->clearForces();
}

void SteppedWorld::predictUnconstraintMotion(btScalar timeStep) {
    Refresh();
    for (size_t i = 0; i < simulatedBodies_.size(); ++i) {
        btRigidBody* b = simulatedBodies_[i];
        if (!b->isStaticOrKinematicObject()) {
            b->applyDamping(timeStep);
            Predict(i, b, timeStep, b->getInterpolationWorldTransform());
        }
    }
}

// Bullet also resets the hit fraction of kinematic bodies here; theirs is never anything but 1. It
// predicts every body's motion only to compare it with the body's continuous-collision threshold, so a
// body without one (every runner) just gets its hit fraction reset.
void SteppedWorld::createPredictiveContacts(btScalar timeStep) {
    Refresh();
    releasePredictiveContacts();
    predictive_.clear();
    const bool continuous = getDispatchInfo().m_useContinuous;
    for (btRigidBody* b : simulatedBodies_)
        if (continuous && b->getCcdSquareMotionThreshold() != 0)
            predictive_.push_back(b);
        else
            b->setHitFraction(1);
    if (!predictive_.empty())
        createPredictiveContactsInternal(predictive_.data(), int(predictive_.size()), timeStep);
    if (checkShortcuts) {
        const int ours = m_predictiveManifolds.size();
        predictiveSeen += ours;
        btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
        if (m_predictiveManifolds.size() != ours) ++shortcutMisses;
    }
}

void SteppedWorld::integrateTransforms(btScalar timeStep) {
    if (m_applySpeculativeContactRestitution) {
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        return;
    }
    Refresh();
    // Bullet's loop; a body with continuous collision goes through Bullet's own, in its turn.
    const bool continuous = getDispatchInfo().m_useContinuous;
    for (size_t i = 0; i < simulatedBodies_.size(); ++i) {
        btRigidBody* b = simulatedBodies_[i];
        if (continuous && b->getCcdSquareMotionThreshold() != 0) {
            integrateTransformsInternal(&b, 1, timeStep);
            continue;
        }
        b->setHitFraction(1);
        if (b->isActive() && !b->isStaticOrKinematicObject()) {
            btTransform moved;
            Predict(i, b, timeStep, moved);
            b->proceedToTransform(moved);
        }
    }
}

// Bullet's own loop, over the bodies that can fall asleep.
void SteppedWorld::updateActivationState(btScalar timeStep) {
    Refresh();
    for (btRigidBody* body : simulatedBodies_) {
        body->updateDeactivation(timeStep);
        if (body->wantsSleeping()) {
            if (body->isStaticOrKinematicObject()) {
                body->setActivationState(ISLAND_SLEEPING);
            } else {
                if (body->getActivationState() == ACTIVE_TAG) body->setActivationState(WANTS_DEACTIVATION);
                if (body->getActivationState() == ISLAND_SLEEPING) {
                    body->setAngularVelocity(btVector3(0, 0, 0));
                    body->setLinearVelocity(btVector3(0, 0, 0));
                }
            }
        } else if (body->getActivationState() != DISABLE_DEACTIVATION) {
            body->setActivationState(ACTIVE_TAG);
        }
    }
}

void SteppedWorld::synchronizeMotionStates() {
    if (m_synchronizeAllMotionStates) {
        btDiscreteDynamicsWorld::synchronizeMotionStates();
        return;
    }
    Refresh();
    for (btRigidBody* b : simulatedBodies_)
        if (b->isActive()) synchronizeSingleMotionState(b);
}

} // namespace stampede::engine
