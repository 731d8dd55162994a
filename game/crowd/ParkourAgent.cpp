/*
 * Drives one crowd runner through running, climbing, falling and dying. UpdateAgent is the
 * per-step path: the input direction is worked out first, the current state's behaviour probes the
 * world and sets a target velocity, spacing and centre pull add their own velocities, and
 * ApplySpeed blends the sum into the rigidbody. Velocities are kept in a movement frame built from
 * wallNormal, so the surface probes must store a normal before ChangeState rebuilds that frame.
 * Handler and position are cached for the length of a step, and calls that may alter the world
 * mark the crowd's shared surroundings as stale.
 */
#include "game/audio/GameSounds.h"
#include "game/crowd/ParkourAgent.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/math/MathTypes.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/camera/CameraSpeedParticleController.h"
#include "game/core/GameControl.h"
#include "game/crowd/AgentAnimationController.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/AgentProximity.h"
#include "game/crowd/AgentsColorManager.h"
#include "game/finish/MinigameAgent.h"
#include "game/finish/MinigameController.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/pooling/Poolable.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(ParkourAgent);

namespace {

using engine::Vector3;

constexpr Vector3 kUp{0.0f, 1.0f, 0.0f};
constexpr Vector3 kRight{1.0f, 0.0f, 0.0f};
constexpr Vector3 kForward{0.0f, 0.0f, 1.0f};

// A zero vector stays zero.
Vector3 SafeNormalize(const Vector3& v) {
    const float len = glm::length(v);
    return len > 1e-6f ? v / len : Vector3(0.0f);
}

// The clamp keeps a smoothness above 1 from overshooting: from 2 toward 6, t = 1.5 gives 6, not 8.
float Lerp01(float a, float b, float t) {
    return a + (b - a) * engine::Mathf::Clamp01(t);
}

} // namespace

// Inside UpdateAgent this is the cached handler; trigger, lifecycle and other outside calls fall
// back to the singleton. Callers test the result for null.
AgentHandler* ParkourAgent::Handler() const {
    return stepHandler_ ? stepHandler_ : AgentHandler::I();
}

// The cached value serves one UpdateAgent call. Code in the step that turns us or lets others
// place us must call ForgetStepPosition, or later reads would use a stale position.
glm::vec3 ParkourAgent::Position() const {
    return stepPositionKnown_ ? stepPosition_ : transform()->position();
}

// ---------------------------------------------------------------- lifecycle

void ParkourAgent::Start() {
    if (!isActivated) ChangeState(moveState::inactive);
    if (auto* anim = currentAgentAnimationController.get()) playerBody = anim->playerBody;
    // This radius is the base for GetGrowRatio, so it has to be read before the capsule grows;
    // read later, a giant would count as normal size.
    if (auto* col = agentCollider.get()) minRadius = col->radius();
    if (auto* handler = Handler()) groundMask = handler->groundMask;
    StartStopMergeOrDissolve(false, true);
    StartStopMergeOrDissolve(false, false);
    // Pickup, merge and speed effects are attached to these anchors in play: room for them now.
    for (auto* anchor : {collectAgentTarget.get(), giantMergeTarget.get(), giantDissolveTarget.get(),
                         speedBoostEnterTarget.get(), agentJumpTarget.get()})
        if (anchor) anchor->ReserveChildren(anchor->childCount() + 2);
}

void ParkourAgent::OnEnable() {
    // A corpse that gets enabled again stays out of the neighbour lookup that KillAgent took it
    // from.
    if (!isDead) AgentProximity::Register(this);
}

void ParkourAgent::OnDisable() {
    AgentProximity::Unregister(this);
    // Pooled effects parented to us go back to their pools instead of vanishing with us (not while the
    // scene itself is being torn down: the pools may be gone already).
    const engine::Scene* scene = gameObject()->scene();
    if (!scene || !scene->running()) return;
    static thread_local std::vector<Poolable*> pooled;
    pooled.clear();
    gameObject()->GetComponentsInChildren<Poolable>(pooled, true);
    for (Poolable* p : pooled)
        if (p->gameObject() != gameObject()) p->ReturnToPool();
    pooled.clear();
}

void ParkourAgent::OnDestroy() {
    if (auto* handler = Handler()) handler->Forget(this);
}

void ParkourAgent::OnTriggerEnter(engine::Collider& other) {
    const std::string& tag = other.gameObject()->tag;
    if (tag == "Kill")
        KillAgent(DeathState::Default);
    else if (tag == "Lava")
        KillAgent(DeathState::Lava);
}

// ---------------------------------------------------------------- per physics step

void ParkourAgent::UpdateAgent() {
    if (!isEnabled || CurrentMergeStateAgent != MergeStateAgent::Free) return;
    // The step's hot state ends with the step, whichever way it returns.
    struct StepScope {
        ParkourAgent& a;
        explicit StepScope(ParkourAgent& agent) : a(agent) {
            a.stepHandler_ = AgentHandler::I();
            a.stepPosition_ = a.transform()->position();
            a.stepPositionKnown_ = true;
        }
        ~StepScope() {
            a.stepHandler_ = nullptr;
            a.stepPositionKnown_ = false;
        }
    } scope(*this);
    // Comes before the switch because the behaviours steer by inputDirection, and because arriving
    // at a minigame target changes the input state they run under.
    CalculateInputDireciton();
    switch (currentMoveState) {
    case moveState::run:
        RunBehaviour();
        break;
    case moveState::climb:
        ClimbBehaviour();
        break;
    case moveState::onAir:
        AirBehaviour();
        break;
    case moveState::dead:
        return;
    case moveState::inactive:
        break;
    }
    // These two run after the behaviour so that they see the state it switched to: an agent that
    // has just begun to climb gets the climbing rules for push and pull.
    ProximityCheck();
    CenterAdjustment();
    // Culled as a straggler just now: a dead agent never moves again.
    if (currentMoveState == moveState::dead) return;
    ApplySpeed();
}

void ParkourAgent::CalculateInputDireciton() {
    AgentHandler* handler = Handler();
    const bool alone = !handler || handler->agents.size() < 2;
    // The arrival test comes before the switch below, so on the step of arrival the state is
    // already minigame and the direction becomes zero. In a larger crowd an agent that is not the
    // giant skips the test.
    if (currentInputState == InputState::customDirected && (IsGiant() || alone)) StartMinigameIfArrived();

    switch (currentInputState) {
    case InputState::normal: {
        const GameControl* control = GameControl::I();
        const float w = control ? control->GetWeightedSwerveInput() : 0.0f;
        inputDirection = kRight * w + kForward * std::clamp(1.0f - w, minForwardRatio, 1.0f);
        break;
    }
    case InputState::customDirected: {
        const engine::Transform* target = customInputDirectionTarget.get();
        if (!target) {
            inputDirection = Vector3(0.0f);
            break;
        }
        const Vector3 t = target->position();
        const Vector3 p = Position();
        inputDirection = Vector3(t.x - p.x, 0.0f, t.z - p.z);
        break;
    }
    case InputState::stop:
    case InputState::minigame:
        inputDirection = Vector3(0.0f);
        break;
    }
}

void ParkourAgent::StartMinigameIfArrived() {
    const engine::Transform* target = customInputDirectionTarget.get();
    if (!target) return;
    Vector3 offset = target->position() - Position();
    offset.y = 0.0f;
    if (glm::length(offset) > 0.2f) return;

    // Leaving customDirected first keeps the caller from coming here again next step, which would
    // add a second MinigameAgent.
    ChangeInputState(InputState::minigame);
    LookAtPoint(Position() + kForward * 5.0f);
    auto* fighter = gameObject()->AddComponent<MinigameAgent>();
    ForgetStepPosition(); // the fighter may place us
    LevelScript* level = LevelManager::_currentLevel.get();
    if (!level) return;
    AgentAnimationController* anim = currentAgentAnimationController.get();
    fighter->SetAgent(level->agentToBeCopied.get(), anim ? anim->animator.get() : nullptr, this);
    if (MinigameController* controller = level->minigameController.get()) {
        controller->SetPlayer(fighter);
        controller->StartMinigame();
    }
}

void ParkourAgent::RunBehaviour() {
    // A ledge is tested before a wall. Both branches return at once: on a jump, ChangeState has
    // already written the take-off velocity to targetAxisVelocity, and the run speed below would
    // overwrite it.
    if (JumpCheck()) {
        ChangeState(moveState::onAir);
        return;
    }
    if (WallCheck()) {
        ChangeState(moveState::climb);
        return;
    }
    targetAxisVelocity = SafeNormalize(inputDirection) * runSpeed * speedMultiplier;
    if (auto* handler = Handler()) handler->LogClimbDirection(0);
}

void ParkourAgent::AirBehaviour() {
    // Wall before ground: a runner that meets both in one step climbs instead of landing.
    if (WallCheck()) {
        ChangeState(moveState::climb);
        return;
    }
    if (GroundCheck()) {
        ChangeState(moveState::run);
        return;
    }
    const Vector3 n = SafeNormalize(inputDirection);
    const float s = runSpeed * speedMultiplier;
    // The body's own vertical speed is fed back as the target, so gravity shapes the arc while
    // steering affects x and z.
    const float vy = rb ? rb->velocity().y : 0.0f;
    targetAxisVelocity = Vector3(n.x * s, vy, n.z * s);
    if (auto* handler = Handler()) handler->LogClimbDirection(0);
}

void ParkourAgent::ClimbBehaviour() {
    // WallCheck also refreshes wallNormal and climbDirection. If its probes hit nothing,
    // climbDirection keeps its last value, and Jump uses it to push off from the wall just lost.
    if (!WallCheck()) {
        ChangeState(moveState::onAir);
        return;
    }
    if (climbDirection != 0) {
        // climbDirection has the sign of the side wall's normal in x, so an equal sign means
        // steering away: on a wall to the right (-1), input x of -0.5 gives 0.5 and the runner
        // lets go.
        if (inputDirection.x * float(climbDirection) > 0.0f) {
            ChangeState(moveState::onAir);
            return;
        }
        // On a side wall the path is an even diagonal, up and forward: climbSpeed 10 at
        // speedMultiplier 1 gives about 7.07 on either axis.
        targetAxisVelocity = SafeNormalize(Vector3(0.0f, 1.0f, 1.0f)) * climbSpeed * speedMultiplier;
        if (IsGiant() && engine::Time::frameCount % 3 == 1)
            SpawnParticles(ObjectPooler::ObjectType::GiantWallExplosion);
    } else {
        targetAxisVelocity =
            SafeNormalize(Vector3(inputDirection.x, 1.0f, 0.0f)) * climbSpeed * speedMultiplier;
    }
    if (auto* handler = Handler()) handler->LogClimbDirection(climbDirection);
}

// ---------------------------------------------------------------- surface tests

CrowdSurroundings* ParkourAgent::Surroundings() const {
    return stepHandler_ ? &stepHandler_->surroundings : nullptr;
}

bool ParkourAgent::GroundCheck() {
    CrowdSurroundings* near = Surroundings();
    if (near && near->SurelyMisses(Position(), -kUp, groundCheckDistance, groundMask,
                                   engine::Physics::raycastsHitTriggers))
        return false;
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(Position(), -kUp, hit, groundCheckDistance, groundMask))
        return false;
    // The normal must have a y of at least maxWallSine to count as ground. WallCheck uses the same
    // limit from the other side, so one surface cannot pass as both.
    if (hit.normal.y < maxWallSine) return false;
    wallNormal = hit.normal;
    return true;
}

// Answers whether the ground ends where the runner will be after jumpCheckPredictionTime: at speed
// 8 and 0.1 seconds, the ray starts 0.8 ahead. It points against the normal of the surface being
// run on, so a slope is followed instead of being taken for a ledge.
bool ParkourAgent::JumpCheck() {
    const Vector3 velocity = rb ? rb->velocity() : Vector3(0.0f);
    const Vector3 predicted = Position() + velocity * jumpCheckPredictionTime;
    // Still over the same road box: no ledge ahead, without asking the world.
    if (groundProbe_.SurelyHits(predicted, -wallNormal, groundCheckDistance, groundMask)) return false;
    // Nothing at all down there: a ledge, without asking the world.
    CrowdSurroundings* near = Surroundings();
    if (near && near->SurelyMisses(predicted, -wallNormal, groundCheckDistance, groundMask,
                                   engine::Physics::raycastsHitTriggers))
        return true;
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(predicted, -wallNormal, hit, groundCheckDistance, groundMask)) return true;
    groundProbe_.Remember(hit);
    return false;
}

bool ParkourAgent::WallCheck() {
    previousClimbDir = climbDirection;
    const float length = GetGrowRatio() * wallCheckDistance;
    const Vector3 pos = Position();
    const bool climbing = currentMoveState == moveState::climb;
    // Steering left rules out the right probes and the reverse; with no steering both sides are
    // tried. A climber is exempt, since steering away must not hide its wall: ClimbBehaviour
    // decides when to let go.
    const bool mayRight = inputDirection.x >= 0.0f || climbing;
    const bool mayLeft = inputDirection.x <= 0.0f || climbing;

    // Every probe below lies inside this box; when nothing on the ground mask touches it, all five miss.
    // One broadphase query instead of five rays on the common open road.
    // Before that, the crowd's view of its surroundings answers the open road without the world.
    CrowdSurroundings* surroundings = Surroundings();
    const bool seeTriggers = engine::Physics::raycastsHitTriggers;
    std::array<engine::Collider*, 1> near{};
    // For length 1 the box spans x -1 to 1, y -0.4 to 0.4 and z 0 to 1 around pos. The side rays
    // run exactly along its edges, so the extra 1e-3 keeps them inside.
    const glm::vec3 half = glm::vec3(length, 0.4f, length * 0.5f) + glm::vec3(1e-3f);
    const glm::vec3 boxCenter = pos + kForward * (length * 0.5f);
    if (surroundings && surroundings->SurelyEmpty(boxCenter - half, boxCenter + half, groundMask, seeTriggers))
        return false;
    const auto triggers =
        seeTriggers ? engine::QueryTriggerInteraction::Collide : engine::QueryTriggerInteraction::Ignore;
    if (engine::Physics::OverlapBoxNonAlloc(boxCenter, half, near, glm::quat(1, 0, 0, 0), groundMask, triggers) == 0)
        return false;

    struct Probe {
        Vector3 origin;
        Vector3 direction;
        bool allowed;
        int label;
    };
    // Order matters because the first hit ends the loop: a wall ahead wins over a side wall, and
    // the upper side rays go before the lower ones.
    const std::array<Probe, 5> probes{{
        {pos, kForward, true, 0},
        {pos + 0.4f * kUp, kRight, mayRight, 1},
        {pos + 0.4f * kUp, -kRight, mayLeft, -1},
        {pos - 0.4f * kUp, kRight, mayRight, 1},
        {pos - 0.4f * kUp, -kRight, mayLeft, -1},
    }};

    engine::RaycastHit hit;
    bool found = false;
    for (const Probe& probe : probes) {
        if (!probe.allowed) continue;
        if (surroundings && surroundings->SurelyMisses(probe.origin, probe.direction, length, groundMask, seeTriggers))
            continue;
        if (engine::Physics::Raycast(probe.origin, probe.direction, hit, length, groundMask)) {
            climbDirection = probe.label;
            found = true;
            break;
        }
    }
    if (!found) return false;
    if (hit.normal.y >= maxWallSine) return false;

    wallNormal = hit.normal;
    // The normal has the last word over the probe's label. A wall to the right has normal (-1, 0,
    // 0) and gives -1, one to the left gives 1, and one ahead, (0, 0, -1), gives 0. Equal x and z
    // count as a side wall.
    if (std::abs(hit.normal.z) > std::abs(hit.normal.x))
        climbDirection = 0;
    else
        climbDirection = hit.normal.x > 0.0f ? 1 : -1;
    if (climbDirection != previousClimbDir)
        if (auto* anim = currentAgentAnimationController.get()) {
            CrowdSurroundings::Disturb();
            anim->SetClimb();
        }
    return true;
}

// ---------------------------------------------------------------- spacing, centre pull, velocity

void ParkourAgent::ProximityCheck() {
    AgentHandler* handler = Handler();
    if (!handler) return;
    const Vector3 own = Position();
    const float radius = handler->proximityRadius;

    // Members between the spacing and the pickup radius neither push nor wake: the query skips them.
    std::array<ParkourAgent*, AgentProximity::kMaxResults> waiting;
    Vector3 sum(0.0f);
    const AgentProximity::Split hits = AgentProximity::SpacingPush(
        own, handler->agentPickupRadius, radius, agentMask, this, speedMultiplier, waiting, sum);
    // Waking waits until the query is done, because it enqueues agents with the handler. The array
    // starts uninitialised, so nothing past hits.waiting may be read.
    for (int k = 0; k < hits.waiting; ++k) waiting[size_t(k)]->WakeUp();
    // Closes 40 percent of the gap per step: toward a steady push of 1 the value goes 0, 0.4,
    // 0.64.
    proximityAdjustmentVelocity +=
        (sum * handler->proximityAdjustmentMultiplier - proximityAdjustmentVelocity) * 0.4f;
    // The push must not press a climber into its wall or pull it off. The axis along the wall's
    // normal is z for a wall ahead and x for a side wall, so that one is cleared.
    if (currentMoveState == moveState::climb) {
        if (climbDirection == 0)
            proximityAdjustmentVelocity.z = 0.0f;
        else
            proximityAdjustmentVelocity.x = 0.0f;
    }
}

void ParkourAgent::CenterAdjustment() {
    AgentHandler* handler = Handler();
    if (!handler) return;
    Vector3 d = handler->CalculateCenterDistance(transform(), Position());
    if (currentMoveState != moveState::climb) d.y = 0.0f;
    // Up to minRadius there is no pull, and beyond maxRadius it stops growing. With limits 1 and
    // 5, a distance of 0.5 gives 0, 3 gives 2 and 10 gives 4, times the multipliers.
    const float m = std::clamp(glm::length(d), handler->minRadius, handler->maxRadius);
    const float s = (m - handler->minRadius) * handler->centerAdjustmentMultiplier * speedMultiplier;
    centerAdjustmentVelocity += (SafeNormalize(d) * s - centerAdjustmentVelocity) * 0.2f;
}

void ParkourAgent::ApplySpeed() {
    engine::Rigidbody* body = rb.get();
    const Vector3 pos = Position();
    const Vector3 velocity = body ? body->velocity() : Vector3(0.0f);
    const Vector3 planarVelocity(velocity.x, 0.0f, velocity.z);

    switch (currentMoveState) {
    case moveState::run:
        // The axes are those of the movement frame: x along horizontalVector, y along climbVector,
        // z along forwardVector, with a separate smoothness for each.
        for (int k = 0; k < 3; ++k)
            currentAxisVelocity[k] = Lerp01(currentAxisVelocity[k], targetAxisVelocity[k], axisSmoothness[k]);
        if (currentInputState == InputState::normal) LookAtPoint(pos + planarVelocity);
        break;
    case moveState::onAir:
        // Set by Jump on leaving a wall: the take-off velocity is taken whole for one step, since
        // easing would lose part of the push. A jump from running eases x and z from the speed it
        // already has.
        if (jumpMoment) {
            currentAxisVelocity = targetAxisVelocity;
        } else {
            currentAxisVelocity.y = targetAxisVelocity.y;
            currentAxisVelocity.x = Lerp01(currentAxisVelocity.x, targetAxisVelocity.x, axisSmoothness.x);
            currentAxisVelocity.z = Lerp01(currentAxisVelocity.z, targetAxisVelocity.z, axisSmoothness.z);
        }
        LookAtPoint(pos + planarVelocity);
        jumpMoment = false;
        break;
    case moveState::climb:
        currentAxisVelocity.y = Lerp01(currentAxisVelocity.y, targetAxisVelocity.y, axisSmoothness.y);
        // The axis that points at the wall takes its target at once; the two along the surface are
        // eased.
        if (climbDirection != 0) {
            currentAxisVelocity.x = targetAxisVelocity.x;
            currentAxisVelocity.z = Lerp01(currentAxisVelocity.z, targetAxisVelocity.z, axisSmoothness.z);
            LookAtPoint(pos + forwardVector);
        } else {
            currentAxisVelocity.x = Lerp01(currentAxisVelocity.x, targetAxisVelocity.x, axisSmoothness.x);
            currentAxisVelocity.z = targetAxisVelocity.z;
            LookAtPoint(pos - wallNormal);
        }
        break;
    case moveState::inactive:
    case moveState::dead:
        break;
    }
    if (currentInputState == InputState::minigame) LookAtPoint(pos + kForward * 5.0f);

    if (!body) return;
    const Vector3 a = currentAxisVelocity + centerAdjustmentVelocity + proximityAdjustmentVelocity;
    // The sum is in frame axes, and the three vectors turn it into world space. The body then goes
    // part of the way: velocitySmoothness 0.25 takes a speed of 4 with target 8 to 5.
    const Vector3 worldTarget = horizontalVector * a.x + climbVector * a.y + forwardVector * a.z;
    body->SetVelocity(velocity + (worldTarget - velocity) * engine::Mathf::Clamp01(velocitySmoothness));
}

void ParkourAgent::LookAtPoint(const glm::vec3& worldTarget) {
    engine::Transform* t = transform();
    const Vector3 dir = worldTarget - t->position();
    // Looking at our own position has no direction; keep the current facing.
    if (glm::dot(dir, dir) < 1e-8f) return;
    // Straight up or down has no usable up vector either.
    const Vector3 n = dir / std::sqrt(glm::dot(dir, dir));
    if (std::abs(n.y) > 0.9999f) return;
    const glm::quat q = engine::LookRotation(n, kUp);
    // Running straight on asks for the same facing every step; leave the transform (and its bones) alone.
    if (std::abs(glm::dot(q, t->rotation())) > 0.9999999f) return;
    ForgetStepPosition(); // turning a body writes its pose back
    if (engine::Rigidbody* body = rb.get(); body && !body->isKinematic())
        body->SetRotation(q);
    else
        t->SetRotation(q);
}

// ---------------------------------------------------------------- states

void ParkourAgent::ChangeState(moveState newState) {
    CrowdSurroundings::Disturb(); // hooks, effects and sounds may change the world
    const moveState old = currentMoveState;
    currentMoveState = newState;
    AgentAnimationController* anim = currentAgentAnimationController.get();
    engine::Rigidbody* body = rb.get();

    if (old == moveState::inactive && newState != moveState::inactive && anim) anim->StopIdle();

    switch (newState) {
    case moveState::run:
        if (body) body->SetIsKinematic(false);
        // An installed hook replaces the usual landing: the gravity switch, effect, sound and
        // animation in the branches below are skipped.
        if (onLandDelagate) {
            // Cleared before the call: the hook may install the next one.
            OnLandDelegate hook = std::move(onLandDelagate);
            onLandDelagate.Clear();
            hook();
        } else if (old == moveState::onAir) {
            if (body) body->SetUseGravity(false);
            SpawnParticles(IsGiant() ? ObjectPooler::ObjectType::GiantLand
                                     : ObjectPooler::ObjectType::AgentLand);
            GameSounds::AgentLanded(*this);
            if (anim) anim->SetLand();
        } else if (anim) {
            anim->StartRunning();
        }
        break;
    case moveState::climb:
        if (body) {
            body->SetIsKinematic(false);
            body->SetUseGravity(false);
        }
        if (anim) anim->SetClimb();
        break;
    case moveState::onAir:
        if (body) body->SetIsKinematic(false);
        // A push-off needs ground or a wall to leave. Coming from another state, such as inactive,
        // the agent gets the jump animation but no take-off velocity.
        if (old == moveState::run || old == moveState::climb)
            Jump(old);
        else if (anim)
            anim->SetJump();
        break;
    case moveState::inactive:
        if (currentInputState == InputState::stop && anim) anim->SetIdle();
        if (body) body->SetIsKinematic(!isActivated);
        break;
    case moveState::dead:
        break;
    }
    // Works from currentMoveState, not newState, so if the landing hook changed the state again,
    // the frame still fits the one in force.
    RecomputeMovementFrame();
}

void ParkourAgent::Jump(moveState leaving) {
    if (engine::Rigidbody* body = rb.get()) body->SetUseGravity(true);
    Vector3 v = kUp;
    if (leaving == moveState::run) {
        // From a run the take-off is 45 degrees: straight ahead, (0, 0, 1) plus up gives about (0,
        // 0.71, 0.71) times jumpSpeed.
        v = SafeNormalize(currentAxisVelocity) + kUp;
    } else if (climbDirection != 0) {
        const float d = float(climbDirection);
        // Both values point away from the side wall. On a wall to the right (d = -1), input x =
        // -0.5 gives the full -1, while 0.3 gives -0.2, a small push off the wall.
        v = Vector3(inputDirection.x * d > 0.0f ? d : 0.2f * d, 1.0f, 1.0f);
        jumpMoment = true;
    } else {
        // Leaving a wall ahead, forward input becomes height, and the -0.2 pushes back from the
        // wall.
        v = Vector3(inputDirection.x, inputDirection.z, -0.2f);
        jumpMoment = true;
    }
    // The old centre pull would bend the jump, so it builds up again from zero.
    centerAdjustmentVelocity = Vector3(0.0f);
    targetAxisVelocity = SafeNormalize(v) * jumpSpeed;
    SpawnParticles(IsGiant() ? ObjectPooler::ObjectType::GiantJump : ObjectPooler::ObjectType::AgentJump);
    GameSounds::AgentJumped(*this);
    if (auto* anim = currentAgentAnimationController.get()) anim->SetJump();
}

void ParkourAgent::RecomputeMovementFrame() {
    const Vector3 n = wallNormal;
    switch (currentMoveState) {
    case moveState::run:
        climbVector = n;
        horizontalVector = Vector3(n.y, n.x, 0.0f);
        forwardVector = Vector3(0.0f, -n.z, n.y);
        break;
    case moveState::climb:
        if (climbDirection != 0) {
            const float d = float(climbDirection);
            // The factor d cancels the normal's sign, so on either side up stays up and forward
            // stays forward: n = (1, 0, 0) with d = 1 and n = (-1, 0, 0) with d = -1 both give
            // climb (0, 1, 0), horizontal (1, 0, 0) and forward (0, 0, 1).
            climbVector = Vector3(-d * n.y, d * n.x, 0.0f);
            horizontalVector = d * n;
            forwardVector = Vector3(-d * n.z, 0.0f, d * n.x);
        } else {
            // For a wall ahead, n = (0, 0, -1), climb is (0, 1, 0), horizontal is (1, 0, 0) and
            // forward leads into the wall.
            climbVector = Vector3(0.0f, -n.z, n.y);
            horizontalVector = Vector3(-n.z, 0.0f, n.x);
            forwardVector = -n;
        }
        break;
    case moveState::onAir:
        climbVector = kUp;
        horizontalVector = kRight;
        forwardVector = kForward;
        wallNormal = kUp;
        break;
    case moveState::inactive:
        climbVector = n;
        horizontalVector = Vector3(0.0f);
        forwardVector = Vector3(0.0f);
        break;
    case moveState::dead:
        return;
    }
    // On a tilted surface the vectors above can be shorter than 1, and the inactive frame holds
    // zeros; SafeNormalize stretches the first kind and leaves the second at zero.
    climbVector = SafeNormalize(climbVector);
    horizontalVector = SafeNormalize(horizontalVector);
    forwardVector = SafeNormalize(forwardVector);
}

void ParkourAgent::ChangeInputState(InputState newState) {
    CrowdSurroundings::Disturb();
    const InputState old = currentInputState;
    currentInputState = newState;
    if (old == InputState::stop && newState != InputState::stop) ChangeState(moveState::run);
    if ((newState == InputState::stop || newState == InputState::minigame) &&
        currentMoveState == moveState::run)
        ChangeState(moveState::run);
}

void ParkourAgent::ActivateAgent(bool toRun) {
    isActivated = true;
    if (toRun) ChangeState(moveState::run);
}

void ParkourAgent::WakeUp() {
    if (isDead) return;
    CrowdSurroundings::Disturb();
    SpawnParticles(ObjectPooler::ObjectType::CollectAgent);
    GameSounds::AgentJoined();
    if (auto* handler = Handler()) handler->EnqueueAgent(this, true);
    if (auto* colors = AgentsColorManager::I()) colors->AgentActivated(agentRenderer.get(), 0);
}

void ParkourAgent::KillAgent(DeathState state) {
    if (isDead) return;
    CrowdSurroundings::Disturb();
    // Set before the calls below, so a death hook or a second trigger that comes back here meets
    // the early return.
    isDead = true;
    isActivated = false;
    if (engine::Rigidbody* body = rb.get()) {
        if (state == DeathState::Die1) {
            body->SetVelocity(Vector3(0.0f));
            body->SetIsKinematic(true);
        } else {
            // A runner dies with gravity off (run, climb): left as it is the body would glide on at
            // running speed into pickups and end volumes. It drops where it was hit; a fall keeps its
            // momentum.
            body->SetIsKinematic(false);
            body->SetUseGravity(true);
            if (state != DeathState::Fall) {
                const Vector3 v = body->velocity();
                // Sideways speed and a rise are cut while a fall is kept: vertical 3 becomes 0, -4
                // stays -4.
                body->SetVelocity(Vector3(0.0f, std::min(v.y, 0.0f), 0.0f));
            }
        }
    }
    // Corpses are no one's neighbours: not pushed from, not picked up.
    AgentProximity::Unregister(this);
    if (auto* anim = currentAgentAnimationController.get()) anim->SetDeath(state);
    if (auto* handler = Handler()) {
        handler->DequeueAgent(this);
        if (handler->onAgentKilled) handler->onAgentKilled(this);
    }
    if (auto* colors = AgentsColorManager::I()) colors->AgentKilled(agentRenderer.get(), 0);
    GameSounds::AgentDied(*this, state);
    // Set directly, not through ChangeState, so the movement frame stays as it was; until here the
    // hook and the sound saw the old state. UpdateAgent tests for dead before ApplySpeed, because
    // a kill can come from within the step.
    currentMoveState = moveState::dead;
}

// ---------------------------------------------------------------- speed

void ParkourAgent::SetSpeedMultiplier(float newSpeedMultiplier) {
    speedMultiplier = std::max(0.0f, newSpeedMultiplier);
}

void ParkourAgent::IncreaseSpeed(float newSpeed) {
    // A reset still waiting from an earlier boost would otherwise end this one early.
    if (resetSpeedRoutine) StopRoutine(resetSpeedRoutine);
    if (auto* lines = CameraSpeedParticleController::I(); lines && !lines->isActive) lines->Activate();
    speedMultiplier = std::max(0.0f, newSpeed);
}

void ParkourAgent::ResetSpeedMultiplier() {
    if (resetSpeedRoutine) StopRoutine(resetSpeedRoutine);
    resetSpeedRoutine = StartRoutine(ResetSpeedAfterDelay());
}

engine::Routine ParkourAgent::ResetSpeedAfterDelay() {
    const GameControl* control = GameControl::I();
    const float delay = control ? control->speedResetDelay : 0.8f;
    co_await engine::WaitForSeconds(delay);
    if (auto* lines = CameraSpeedParticleController::I(); lines && lines->isActive) lines->Deactivate();
    SetSpeedMultiplier(1.0f);
}

// ---------------------------------------------------------------- giant, merge, effects

bool ParkourAgent::IsGiant() const {
    const AgentHandler* handler = Handler();
    return handler && handler->overridenCenterAgent == this;
}

float ParkourAgent::GetGrowRatio() const {
    // Radius now over radius at Start: 0.9 over 0.3 gives 3, which lengthens the wall probes and
    // scales effects. Without a collider or a measured base the agent counts as normal size, which
    // also avoids a division by zero.
    const engine::CapsuleCollider* col = agentCollider.get();
    if (!col || minRadius <= 0.0f) return 1.0f;
    return col->radius() / minRadius;
}

void ParkourAgent::Activate() {
    // Objects come on before behaviours, and Deactivate goes the other way round, so behaviours
    // are switched while the objects they may rely on are still active.
    for (auto& obj : closableObjects)
        if (auto* o = obj.get()) o->SetActive(true);
    for (auto& behaviour : closableBehaviours)
        if (auto* b = behaviour.get()) b->SetEnabled(true);
    isEnabled = true;
}

void ParkourAgent::Deactivate() {
    isEnabled = false;
    for (auto& behaviour : closableBehaviours)
        if (auto* b = behaviour.get()) b->SetEnabled(false);
    for (auto& obj : closableObjects)
        if (auto* o = obj.get()) o->SetActive(false);
}

void ParkourAgent::StartStopMergeOrDissolve(bool start, bool merge) {
    // Only emission is switched: particles already out live on, and the emitter keeps playing.
    engine::ParticleSystem* trail = merge ? duringMerge.get() : duringDissolve.get();
    if (!trail) return;
    trail->emission.enabled = start;
    if (start && !trail->isPlaying()) trail->Play();
}

void ParkourAgent::SetDiveBlend(bool toDive) {
    if (auto* anim = currentAgentAnimationController.get()) anim->SetDiveBlend(toDive);
}

void ParkourAgent::SpawnParticles(ObjectPooler::ObjectType type) {
    using T = ObjectPooler::ObjectType;
    if (!ObjectPooler::I()) return;
    CrowdSurroundings::Disturb(); // a pooled effect may bring colliders
    const float grow = GetGrowRatio();

    if (type == T::GiantWallExplosion) {
        engine::Transform* chest = chestTarget.get();
        if (!chest) return;
        const Vector3 dir = climbDirection == 1 ? chest->right() : -chest->right();
        engine::GameObject* spawned =
            ObjectPooler::SpawnFromPool(type, chest->position(), dir, 2.0f * grow, groundMask, true);
        if (spawned) spawned->transform()->SetLocalScale(spawned->transform()->localScale() * grow);
        return;
    }

    engine::Transform* anchor = nullptr;
    // Attached effects are parented to the anchor and move with us, and OnDisable hands them back
    // to their pools; the others stay where they were spawned.
    bool attached = false;
    switch (type) {
    case T::CollectAgent:
        anchor = collectAgentTarget.get(), attached = true;
        break;
    case T::AgentDie:
        anchor = agentDieTarget.get();
        break;
    case T::GiantMergeStart:
    case T::GiantMergeEnd:
        anchor = giantMergeTarget.get(), attached = true;
        break;
    case T::GiantDissolveStart:
    case T::GiantDissolveEnd:
        anchor = giantDissolveTarget.get(), attached = true;
        break;
    case T::AgentJump:
    case T::GiantJump:
        anchor = agentJumpTarget.get();
        break;
    case T::AgentJumpParented:
        anchor = agentJumpTarget.get(), attached = true;
        break;
    case T::SpeedBoostIn:
        anchor = speedBoostEnterTarget.get(), attached = true;
        break;
    case T::AgentLand:
    case T::GiantLand:
        anchor = agentLandTarget.get();
        break;
    case T::ObstacleFail:
        anchor = hipsTarget.get();
        break;
    // Types without an anchor in this switch spawn nothing.
    default:
        return;
    }
    if (!anchor) return;
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    engine::GameObject* spawned =
        attached ? ObjectPooler::SpawnFromPool(type, anchor, anchor->position(), identity)
                 : ObjectPooler::SpawnFromPool(type, anchor->position(), identity);
    if (spawned) spawned->transform()->SetLocalScale(spawned->transform()->localScale() * grow);
}

} // namespace stampede
