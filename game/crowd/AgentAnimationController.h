#pragma once
// Turns a character's movement events into animation commands. Stand-in: records the last command
// (and mirrors the body for side climbs) until the animation system drives real clips.
#include <map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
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
    // The character's animation state machine (an Animator component once the clips exist).
    engine::Ref<engine::Component> animator;
    engine::Ref<engine::Transform> playerBody;
    std::vector<DeathPair> deathPairs;
    std::map<DeathState, ObjectPooler::ObjectType> deathPairDict;
    float xScale = 1.0f;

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
};

} // namespace stampede
