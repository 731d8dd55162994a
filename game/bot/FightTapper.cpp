/*
 * Finds the current level's player fighter and taps the screen at random intervals. Update does
 * not check for a fight itself, so callers ask RunningFighter first, and they pass the clock on
 * which the gaps are measured.
 */
#include "game/bot/FightTapper.h"

#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "game/finish/MinigameAgent.h"
#include "game/finish/MinigameController.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"

namespace stampede {

namespace {
constexpr int kFinger = 0;
}

MinigameAgent* FightTapper::RunningFighter() {
    LevelScript* level = LevelManager::_currentLevel.get();
    MinigameController* referee = level ? level->minigameController.get() : nullptr;
    MinigameAgent* fighter = referee ? referee->GetPlayer() : nullptr;
    return fighter && fighter->isMinigameStarted ? fighter : nullptr;
}

bool FightTapper::Update(double now) {
    const glm::vec2 p(float(engine::Screen::width()) * 0.5f, float(engine::Screen::height()) * 0.4f);
    if (upIn_ > 0 && --upIn_ == 0) engine::Input::SimulateUp(kFinger, p);
    // A negative nextTap_ means no tap is planned yet.
    if (nextTap_ < 0) nextTap_ = now + double(rng_.Range(0.2f, 0.5f)); // a beat to take the fight in
    if (now < nextTap_ || upIn_ > 0) return false;
    engine::Input::SimulateDown(kFinger, p);
    // The second update from now sends the release, and no new tap starts before it.
    upIn_ = 2;
    ++taps_;
    float gap = rng_.Range(minGap, maxGap);
    if (rng_.value() < pauseChance) gap += rng_.Range(minPause, maxPause);
    nextTap_ = now + double(gap);
    return true;
}

} // namespace stampede
