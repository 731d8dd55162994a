#pragma once
// Bullet's discrete dynamics world with its per-step walks over every object cut down to the objects
// that can have changed. A level holds hundreds of resting kinematic pieces and only a few simulated
// bodies; Bullet would work out every kinematic body's velocity, refresh every active box and visit
// every non-static body in each phase of every step. Here the simulated bodies are kept in lists of
// their own, and static or kinematic objects are looked at only when the physics world says it placed
// them. The order of everything Bullet does stays its own. One departure: a kinematic body sleeps while
// it stands still, so what rests on it can fall asleep too (Bullet keeps waking it).
//
// Bullet turns every simulated body twice a step (prediction, integration) through a quaternion round
// trip of its basis, even when it does not spin (a runner with frozen rotation): the turn Bullet gave
// for the same basis, spin and step is reused. A box refreshed from a body standing where it was swept
// to (after the step) is worked out once, not twice.
#include <cstdint>
#include <vector>

#include <btBulletDynamicsCommon.h>

namespace stampede::engine {

class SteppedWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    // A static or kinematic object was placed, resized or added: its broadphase box may be stale.
    void Placed(btCollisionObject* o);
    // A kinematic body's pose or velocity was written: it wakes, its velocity is worked out again at the
    // next step, and at the one after, where it comes out as standing still and the body sleeps.
    void KinematicMoved(btRigidBody* b);

    // True when the object's proxy already has the box Bullet would give it now.
    static bool AabbUnchanged(const btCollisionWorld& w, const btCollisionObject* o);

    // Tests: after each shortcut, walk everything as Bullet would and count what the shortcut missed.
    bool checkShortcuts = false;
    int shortcutMisses = 0;
    int predictiveSeen = 0; // continuous-collision contacts made, summed over the steps
    int turnsReused = 0;    // body turns taken from an earlier one, summed over the steps

    // Bullet's updateSingleAabb, with the shape's box worked out once when the body stands where its
    // sweep ends (a static object, or a body after integration).
    void RefreshBox(btCollisionObject* o);

    void updateAabbs() override;
    void saveKinematicState(btScalar timeStep) override;
    void applyGravity() override;
    void clearForces() override;
    void predictUnconstraintMotion(btScalar timeStep) override;
    void createPredictiveContacts(btScalar timeStep) override;
    void integrateTransforms(btScalar timeStep) override;
    void updateActivationState(btScalar timeStep) override;
    void synchronizeMotionStates() override;

    void addCollisionObject(btCollisionObject* o, int group, int mask) override;
    void addRigidBody(btRigidBody* b) override;
    void addRigidBody(btRigidBody* b, int group, int mask) override;
    void removeRigidBody(btRigidBody* b) override;
    void removeCollisionObject(btCollisionObject* o) override;

private:
    void Refresh();
    void Forget(const btCollisionObject* o);
    void CheckBoxes();
    void CheckKinematic(btScalar timeStep);
    // Bullet's predictIntegratedTransform for simulatedBodies_[i].
    void Predict(size_t i, btRigidBody* b, btScalar timeStep, btTransform& out);

    bool changed_ = true; // objects came or went since the lists were made
    // Simulated (neither static nor kinematic) objects in world order, and the same bodies in Bullet's
    // order of non-static bodies (its integration order, which continuous collision depends on).
    std::vector<btCollisionObject*> simulatedObjects_;
    std::vector<btRigidBody*> simulatedBodies_;
    std::vector<btRigidBody*> predictive_; // simulated bodies with continuous collision, this step
    std::vector<btCollisionObject*> placed_;
    // Kinematic bodies written since the last step and before it, and the merge of both.
    std::vector<btRigidBody*> kinematicNow_, kinematicBefore_, kinematicDue_;
    btScalar savedStep_ = -1; // the step the resting bodies' velocities were worked out for

    // Turns Bullet gave a body: from basis rows and spin over a step to the new basis. Two per simulated
    // body (by its place in simulatedBodies_): the basis the solver's push left and the one integration
    // left both come back.
    struct Turn {
        btVector3 from[3], spin, to[3];
        btScalar step = 0;
        bool valid = false;
    };
    std::vector<Turn> turns_;
    std::vector<uint8_t> turnNext_; // which of a body's two turns is replaced next
};

} // namespace stampede::engine
