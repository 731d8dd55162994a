#pragma once
// Turns a character's movement events into commands for its animation state machine, and plays the
// effect that belongs to each kind of death. The last command is also recorded, so the movement can be
// checked without reading animator state.
#include <map>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/math/Random.h"
#include "engine/time/Routine.h"
#include "game/crowd/DeathState.h"
#include "game/pooling/ObjectPooler.h"

namespace stampede {

class ParkourAgent;

struct DeathPair {
    DeathState state = DeathState::Default;
    ObjectPooler::ObjectType particleToSpawn = ObjectPooler::ObjectType::AgentDie;

    template <class V> void Reflect(V& v) {
        v("state", state);
        v("particleToSpawn", particleToSpawn);
    }
};

class AgentAnimationController : public engine::Component {
public:
    // The commands the agent gives, in the order they can be observed by tests.
    enum class Command : int32_t {
        None,
        StartRunning,
        SetJump,
        SetLand,
        SetClimb,
        SetIdle,
        StopIdle,
        SetDeath
    };

    engine::Ref<ParkourAgent> currentParkourAgent;
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::Transform> playerBody;
    std::vector<DeathPair> deathPairs;
    std::map<DeathState, ObjectPooler::ObjectType> deathPairDict;
    float xScale = 1.0f;
    engine::RoutineHandle diveRoutine;

    template <class V> void Reflect(V& v) {
        v("currentParkourAgent", currentParkourAgent);
        v("animator", animator);
        v("playerBody", playerBody);
        v("deathPairs", deathPairs);
    }

    void Start() override;

    void StartRunning();
    void SetJump();
    void SetLand();
    void SetClimb();
    void SetIdle();
    void StopIdle();
    void SetDeath(DeathState state);
    void SetDiveBlend(bool toActive);
    void SetBackwardFall();

    // The animator state a death plays ("Lava" for DeathState::Lava, and so on).
    static const char* DeathStateName(DeathState state);
    // Animation variety draws from its own stream: the look must never shift the game's shared one.
    static engine::Rng& AnimationRandom();

    Command lastCommand = Command::None;
    int commandCount = 0;
    bool isIdle = false;
    bool diveActive = false;
    int climbDirectionParam = 0;
    DeathState lastDeathState = DeathState::Default;

private:
    void Record(Command c) {
        lastCommand = c;
        ++commandCount;
    }
    // Clears the triggers an earlier command may have left pending.
    void ResetTriggers(engine::Animator& a);
    engine::Routine DiveBlend(bool toActive);
};

} // namespace stampede
