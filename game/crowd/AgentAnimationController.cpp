#include "game/crowd/AgentAnimationController.h"

#include <cmath>

#include "engine/reflect/Reflect.h"
#include "game/crowd/ParkourAgent.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(AgentAnimationController);

void AgentAnimationController::Start() {
    if (auto* body = playerBody.get()) xScale = body->localScale().x;
    deathPairDict.clear();
    // The first pair for a state wins.
    for (const DeathPair& pair : deathPairs)
        deathPairDict.emplace(pair.state, pair.particleToSpawn);
}

void AgentAnimationController::StartRunning() {
    Record(Command::StartRunning);
}
void AgentAnimationController::SetJump() {
    Record(Command::SetJump);
}
void AgentAnimationController::SetLand() {
    Record(Command::SetLand);
}

void AgentAnimationController::SetIdle() {
    isIdle = true;
    Record(Command::SetIdle);
}

void AgentAnimationController::StopIdle() {
    isIdle = false;
    Record(Command::StopIdle);
}

void AgentAnimationController::SetClimb() {
    engine::Transform* body = playerBody.get();
    if (body) xScale = std::abs(body->localScale().x);
    const ParkourAgent* agent = currentParkourAgent.get();
    if (!agent || agent->currentMoveState != ParkourAgent::moveState::climb) return;
    const int d = agent->climbDirection;
    // Mirrored body for a wall on the left; a wall ahead keeps whatever mirroring it had.
    if (d != 0 && body) body->SetLocalScale(glm::vec3(xScale * float(d), xScale, xScale));
    climbDirectionParam = d;
    Record(Command::SetClimb);
}

void AgentAnimationController::SetDeath(DeathState state) {
    lastDeathState = state;
    Record(Command::SetDeath);
    auto it = deathPairDict.find(state);
    // No pair for this death: skip the effect, the death itself still happens.
    if (it == deathPairDict.end()) return;
    if (ParkourAgent* agent = currentParkourAgent.get()) agent->SpawnParticles(it->second);
}

void AgentAnimationController::SetDiveBlend(bool toActive) {
    diveActive = toActive;
}

void AgentAnimationController::SetBackwardFall() {}

} // namespace stampede
