/*
 * Turns game events into sound keys and passes them to the sound manager, while Update keeps the
 * music loop alive and paces the footsteps. The static calls find the component through the
 * singleton and go through PlayThinned, which drops a key repeated too soon. Music and footsteps
 * go to the manager directly, so the gap between equal keys does not apply to them. Nothing plays
 * until the manager has its custom player pool.
 */
#include "game/audio/GameSounds.h"

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "game/audio/SoundManager.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(GameSounds);

using engine::Time;

bool GameSounds::Play(Sounds key) {
    GameSounds* self = I();
    return self && self->PlayThinned(key);
}

// True means the request was passed on, not that a player was found for it. A stored time of 0
// marks a key not played yet, so its first play is not held back by minGap.
bool GameSounds::PlayThinned(Sounds key) {
    SoundManager* manager = SoundManager::I();
    if (!manager || !manager->customPlayerPool) return false;
    const size_t k = size_t(key);
    if (k >= lastPlayed_.size()) return false;
    // Unscaled time: a slow-motion moment must not let a burst through.
    const double now = Time::unscaledTime;
    if (lastPlayed_[k] > 0 && now - lastPlayed_[k] < double(minGap)) return false;
    lastPlayed_[k] = now;
    manager->PlaySound(key);
    return true;
}

// A giant's jump and landing share the impact key, and so also one thinning slot: with the default
// gap, a landing 0.05 s after another giant's jump is dropped.
void GameSounds::AgentJumped(const ParkourAgent& agent) {
    Play(agent.IsGiant() ? Sounds::impact : Sounds::jump);
}

void GameSounds::AgentLanded(const ParkourAgent& agent) {
    Play(agent.IsGiant() ? Sounds::impact : Sounds::land);
}

void GameSounds::AgentJoined() {
    Play(Sounds::pickup);
}

SoundTypes::Sounds GameSounds::DeathSound(DeathState state, bool wasInAir) {
    switch (state) {
    case DeathState::Lava: return Sounds::dieLava;
    case DeathState::Fall: return Sounds::dieFall;
    case DeathState::Explode: return Sounds::dieExplode;
    case DeathState::Die1: return Sounds::punchHit;
    case DeathState::Default: break;
    }
    // Stragglers culled below the course die "by default"; they are heard as a fall.
    return wasInAir ? Sounds::dieFall : Sounds::dieTrap;
}

// The move state is read here, so a death has to be reported before the agent's state is changed.
void GameSounds::AgentDied(const ParkourAgent& agent, DeathState state) {
    Play(DeathSound(state, agent.currentMoveState == ParkourAgent::moveState::onAir));
}

void GameSounds::LevelWon() {
    Play(Sounds::winSting);
}

void GameSounds::LevelFailed() {
    Play(Sounds::failSting);
}

void GameSounds::Start() {
    BindButtons();
}

void GameSounds::BindButtons() {
    if (buttonsBound_ || !clickOnButtons) return;
    const engine::Scene* scene = gameObject()->scene();
    if (!scene) return;
    buttonsBound_ = true;
    std::vector<engine::Button*> buttons;
    for (const auto& root : scene->roots())
        root->GetComponentsInChildren<engine::Button>(buttons, true);
    // The listener holds no pointer to this component; Play looks the singleton up at click time.
    for (engine::Button* b : buttons)
        b->onClick.AddListener([] { Play(Sounds::buttonClick); });
}

void GameSounds::Update() {
    SoundManager* manager = SoundManager::I();
    if (!manager || !manager->customPlayerPool) return;

    // The loop is started once the manager has its pools, and again if something stopped it.
    engine::GameObject* music = music_.get();
    // When no player could be taken, the reference stays null and the next frame tries again.
    if (playMusic && (!music || !music->activeSelf())) music_.Reset(manager->PlayLooped(Sounds::music));

    if (!playFootsteps || !GameManager::CanPlay) return;
    const AgentHandler* crowd = AgentHandler::I();
    if (!crowd) return;
    int running = 0;
    for (const ParkourAgent* a : crowd->agents)
        running += a->currentMoveState == ParkourAgent::moveState::run;
    if (running == 0) {
        stepClock_ = 0;
        return;
    }
    // One stride of a crowd of n holds min(n, maxStepsPerStride) steps, evenly spaced.
    const int steps = std::max(1, std::min(running, maxStepsPerStride));
    // With 100 runners, a 0.3 s stride and at most 3 steps, the gap is 0.1 s. The lower bound of 1
    // above keeps a zero setting from dividing by zero.
    const float gap = stepInterval / float(steps);
    stepClock_ += Time::deltaTime;
    if (stepClock_ < gap) return;
    // The remainder is carried over to keep the rhythm, but capped at one gap: after a 0.5 s frame
    // only 0.1 s remains, so a hitch leads to one early step and not a burst.
    stepClock_ = std::min(stepClock_ - gap, gap);
    manager->PlaySound(Sounds::foot);
    ++footsteps_;
}

} // namespace stampede
