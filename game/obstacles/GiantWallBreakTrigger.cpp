/*
 * Lets a wall's pieces go when the crowd's overriding centre agent touches it, and kills any other
 * active runner that does. TriggerEnter sorts each contact, then breaks the wall at once or plays
 * the smash and leaves BreakWall to a routine. isWallBroken is the shared latch: it is set only in
 * BreakWall, so during the smash delay the wall is still deadly to other runners.
 */
#include "game/obstacles/GiantWallBreakTrigger.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Reflect.h"
#include "game/camera/CameraManager.h"
#include "game/core/AuthoredListener.h"
#include "game/core/GameControl.h"
#include "game/crowd/AgentAnimationController.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/pooling/ObjectPooler.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(GiantWallBreakTrigger);
STAMPEDE_LISTENER_METHOD(GiantWallBreakTrigger, TriggerEnter, engine::Collider);

void GiantWallBreakTrigger::Awake() {
    // The wall stands still until it breaks.
    for (auto& r : brokenRbs)
        if (engine::Rigidbody* body = r.get()) {
            body->SetIsKinematic(true);
            body->SetUseGravity(false);
        }
}

void GiantWallBreakTrigger::Start() {
    if (const GameControl* control = GameControl::I()) characterLayerMask = control->characterLayerMask;
}

void GiantWallBreakTrigger::TriggerEnter(engine::Collider& other) {
    if (isWallBroken) return;
    if (!characterLayerMask.Contains(other.gameObject()->layer)) return;
    ParkourAgent* agent = other.gameObject()->GetComponent<ParkourAgent>();
    if (!agent || agent->isDead || !agent->isActivated) return;

    // With no crowd handler nobody counts as the giant, so whoever arrives dies.
    const AgentHandler* crowd = AgentHandler::I();
    if (!crowd || crowd->overridenCenterAgent != agent) {
        agent->KillAgent(DeathState::Die1);
        return;
    }
    if (!animChange) {
        BreakWall();
        return;
    }
    if (AgentAnimationController* anim = agent->currentAgentAnimationController.get())
        if (engine::Animator* animator = anim->animator.get()) animator->Play(animStateName);
    // The latch is still open here, so a second contact by the giant starts another wait; the
    // first to finish breaks the wall.
    StartRoutine(BreakAfterDelay());
}

engine::Routine GiantWallBreakTrigger::BreakAfterDelay() {
    co_await engine::WaitForSeconds(breakDelayAfterAnim);
    BreakWall();
}

void GiantWallBreakTrigger::BreakWall() {
    if (isWallBroken) return;
    isWallBroken = true;
    // Drops waits still pending from repeated contacts.
    StopAllRoutines();
    if (CameraManager* cam = CameraManager::Instance()) cam->ShakeIt(CameraManager::ShakeVariantName::Slight);
    if (engine::Transform* at = particlePos.get())
        ObjectPooler::SpawnFromPool(ObjectPooler::ObjectType::WallExplodeObj, at->position(),
                                    glm::quat(1, 0, 0, 0));
    const engine::Transform* centre = explodeCenter.get();
    for (auto& r : brokenRbs) {
        engine::Rigidbody* body = r.get();
        if (!body) continue;
        // A kinematic body ignores gravity and forces, so it is made dynamic before the blast is
        // added; with no explodeCenter the pieces just fall.
        body->SetIsKinematic(false);
        body->SetUseGravity(true);
        body->WakeUp();
        if (shouldExplode && centre)
            body->AddExplosionForce(explodeForce, centre->position(), explodeRadius, upwardsModifier,
                                    engine::ForceMode::Force);
    }
}

} // namespace stampede
