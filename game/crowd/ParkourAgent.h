#pragma once
// One running character: a small state machine (run, climb, in the air, waiting, dead) that reads the
// swipe, jumps off every ledge, climbs every steep surface and keeps its place in the crowd. Its
// velocities are worked out in a movement frame taken from the surface it is on, then blended into
// the rigid body. Stepped by the crowd handler once per physics step.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/LayerMask.h"
#include "engine/time/Routine.h"
#include "game/core/CustomDelegate.h"
#include "game/crowd/DeathState.h"
#include "game/crowd/SolidBoxProbe.h"
#include "game/merge/MergeStateAgent.h"
#include "game/pooling/ObjectPooler.h"

namespace stampede {

namespace engine {
class Rigidbody;
class CapsuleCollider;
class Collider;
class ParticleSystem;
} // namespace engine

class AgentAnimationController;
class AgentHandler;
class CrowdSurroundings;

class ParkourAgent : public engine::Component {
public:
    enum class moveState : int32_t { run = 0, climb = 1, onAir = 2, inactive = 3, dead = 4 };
    enum class InputState : int32_t { normal = 0, stop = 1, customDirected = 2, minigame = 3 };

    // Fires once, on the next entry into run, then is cleared.
    using OnLandDelegate = CustomDelegate;

    // Bones and closables.
    std::vector<engine::Ref<engine::Transform>> limbTransforms;
    std::vector<engine::Ref<engine::GameObject>> closableObjects;
    std::vector<engine::Ref<engine::Component>> closableBehaviours;
    engine::Ref<AgentAnimationController> currentAgentAnimationController;

    // Effect anchors.
    engine::Ref<engine::Transform> collectAgentTarget;
    engine::Ref<engine::Transform> agentDieTarget;
    engine::Ref<engine::Transform> giantMergeTarget;
    engine::Ref<engine::Transform> giantDissolveTarget;
    engine::Ref<engine::Transform> speedBoostEnterTarget;
    engine::Ref<engine::Transform> agentJumpTarget;
    engine::Ref<engine::Transform> agentLandTarget;
    // Body anchors (the fighter reads them; hips and chest also anchor effects).
    engine::Ref<engine::Transform> headTarget;
    engine::Ref<engine::Transform> rHandTarget;
    engine::Ref<engine::Transform> lHandTarget;
    engine::Ref<engine::Transform> rFootTarget;
    engine::Ref<engine::Transform> lFootTarget;
    engine::Ref<engine::Transform> spineTarget;
    engine::Ref<engine::Transform> hipsTarget;
    engine::Ref<engine::Transform> chestTarget;

    engine::Ref<engine::Rigidbody> rb;
    engine::Ref<engine::CapsuleCollider> agentCollider;
    // The renderer whose material slot 0 shows crowd membership (handed to AgentsColorManager as is).
    engine::Ref<engine::Component> agentRenderer;
    // Merge and dissolve trails (particle emitters).
    engine::Ref<engine::ParticleSystem> duringMerge;
    engine::Ref<engine::ParticleSystem> duringDissolve;

    engine::LayerMask groundMask;
    engine::LayerMask agentMask;

    float runSpeed = 6.0f;
    float jumpSpeed = 6.0f;
    float climbSpeed = 5.0f;
    float groundCheckDistance = 1.2f;
    float wallCheckDistance = 0.6f;
    float jumpCheckPredictionTime = 0.1f;
    float maxWallSine = 0.48f;
    float minForwardRatio = 0.3f;
    glm::vec3 axisSmoothness{0.2f, 0.2f, 0.2f};

    MergeStateAgent CurrentMergeStateAgent = MergeStateAgent::Free;
    moveState currentMoveState = moveState::inactive;
    InputState currentInputState = InputState::normal;

    glm::vec3 wallNormal{0.0f, 1.0f, 0.0f};
    glm::vec3 climbVector{0.0f, 1.0f, 0.0f};
    glm::vec3 horizontalVector{1.0f, 0.0f, 0.0f};
    glm::vec3 forwardVector{0.0f, 0.0f, 1.0f};
    glm::vec3 currentAxisVelocity{0.0f};
    glm::vec3 targetAxisVelocity{0.0f};
    glm::vec3 centerAdjustmentVelocity{0.0f};
    glm::vec3 proximityAdjustmentVelocity{0.0f};
    bool jumpMoment = false;
    float velocitySmoothness = 1.0f;
    engine::Ref<engine::Transform> playerBody;
    float minRadius = 0.0f;
    float speedMultiplier = 1.0f;
    glm::vec3 inputDirection{0.0f};
    int climbDirection = 0;
    bool isDead = false;
    bool isActivated = false;
    bool isEnabled = true;
    engine::Ref<engine::Transform> customInputDirectionTarget;
    int previousClimbDir = 0;
    OnLandDelegate onLandDelagate;
    engine::RoutineHandle resetSpeedRoutine;

    template <class V> void Reflect(V& v) {
        v("limbTransforms", limbTransforms);
        v("closableObjects", closableObjects);
        v("closableBehaviours", closableBehaviours);
        v("currentAgentAnimationController", currentAgentAnimationController);
        v("collectAgentTarget", collectAgentTarget);
        v("agentDieTarget", agentDieTarget);
        v("giantMergeTarget", giantMergeTarget);
        v("giantDissolveTarget", giantDissolveTarget);
        v("speedBoostEnterTarget", speedBoostEnterTarget);
        v("agentJumpTarget", agentJumpTarget);
        v("agentLandTarget", agentLandTarget);
        v("headTarget", headTarget);
        v("rHandTarget", rHandTarget);
        v("lHandTarget", lHandTarget);
        v("rFootTarget", rFootTarget);
        v("lFootTarget", lFootTarget);
        v("spineTarget", spineTarget);
        v("hipsTarget", hipsTarget);
        v("chestTarget", chestTarget);
        v("rb", rb);
        v("agentCollider", agentCollider);
        v("agentRenderer", agentRenderer);
        v("duringMerge", duringMerge);
        v("duringDissolve", duringDissolve);
        v("groundMask", groundMask);
        v("agentMask", agentMask);
        v("runSpeed", runSpeed);
        v("jumpSpeed", jumpSpeed);
        v("climbSpeed", climbSpeed);
        v("groundCheckDistance", groundCheckDistance);
        v("wallCheckDistance", wallCheckDistance);
        v("jumpCheckPredictionTime", jumpCheckPredictionTime);
        v("maxWallSine", maxWallSine);
        v("minForwardRatio", minForwardRatio);
        v("axisSmoothness", axisSmoothness);
        v("velocitySmoothness", velocitySmoothness);
        v("isActivated", isActivated);
    }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnTriggerEnter(engine::Collider& other) override;

    // Crowd handler.
    void UpdateAgent();
    void ActivateAgent(bool toRun);
    void SetSpeedMultiplier(float newSpeedMultiplier);
    void ResetSpeedMultiplier();

    // Other parts.
    void ChangeState(moveState newState);
    void ChangeInputState(InputState newState);
    void KillAgent(DeathState state);
    void IncreaseSpeed(float newSpeed);
    void Activate();
    void Deactivate();
    void StartStopMergeOrDissolve(bool start, bool merge);
    void SpawnParticles(ObjectPooler::ObjectType type);
    void SetDiveBlend(bool toDive);
    void SetCustomDirectedTarget(engine::Transform* newTarget) {
        customInputDirectionTarget.Reset(newTarget);
    }
    bool IsGiant() const;
    float GetGrowRatio() const;

    // Pickup of a waiting character found by a crowd member.
    void WakeUp();

    // The per-step pieces, public for tests.
    void CalculateInputDireciton();
    bool GroundCheck();
    bool JumpCheck();
    bool WallCheck();

private:
    void RunBehaviour();
    void AirBehaviour();
    void ClimbBehaviour();
    void ProximityCheck();
    void CenterAdjustment();
    void ApplySpeed();
    void Jump(moveState leaving);
    void RecomputeMovementFrame();
    void LookAtPoint(const glm::vec3& worldTarget);
    void StartMinigameIfArrived();
    AgentHandler* Handler() const;
    // The crowd's view of what is around it, only during a crowd update.
    CrowdSurroundings* Surroundings() const;
    engine::Routine ResetSpeedAfterDelay();
    // Our position: read once per step, since nothing in the step moves us until we turn.
    glm::vec3 Position() const;
    void ForgetStepPosition() { stepPositionKnown_ = false; }

    // Where the neighbour table put us at its last rebuild, so our own entry is skipped without a test
    // per neighbour.
    friend class AgentProximity;
    int proximitySlot_ = -1;
    // Hot state of the step in progress (only inside UpdateAgent).
    AgentHandler* stepHandler_ = nullptr;
    glm::vec3 stepPosition_{0.0f};
    bool stepPositionKnown_ = false;
    // The box the ledge probe last stood over.
    SolidBoxProbe groundProbe_;
};

NLOHMANN_JSON_SERIALIZE_ENUM(ParkourAgent::moveState, {{ParkourAgent::moveState::run, "run"},
                                                       {ParkourAgent::moveState::climb, "climb"},
                                                       {ParkourAgent::moveState::onAir, "onAir"},
                                                       {ParkourAgent::moveState::inactive, "inactive"},
                                                       {ParkourAgent::moveState::dead, "dead"}})
NLOHMANN_JSON_SERIALIZE_ENUM(ParkourAgent::InputState,
                             {{ParkourAgent::InputState::normal, "normal"},
                              {ParkourAgent::InputState::stop, "stop"},
                              {ParkourAgent::InputState::customDirected, "customDirected"},
                              {ParkourAgent::InputState::minigame, "minigame"}})

} // namespace stampede
