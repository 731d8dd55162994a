/*
 * Steps through four moments of a level in a fixed order and calls onShot at each one. Update
 * tests only the condition of the current stage_, and Shoot moves to the next, so a later moment
 * cannot fire before an earlier one. After the fourth, done() makes Update return at once.
 */
#include "game/bot/ShotDirector.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentHandler.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/ui/UIManager.h"

namespace stampede {

using engine::Time;

STAMPEDE_REGISTER_COMPONENT(ShotDirector);

namespace {
bool Shown(const engine::Ref<engine::GameObject>& screen) {
    return screen && screen->activeInHierarchy();
}

// How far down the road the crowd is, 0 at the start piece and 1 at the end of the road.
float RoadProgress() {
    LevelScript* level = LevelManager::_currentLevel.get();
    AgentHandler* crowd = AgentHandler::I();
    // Missing pieces read as no progress, which holds back the "middle" moment.
    if (!level || !crowd || !crowd->centerTransform || !level->_start || !level->levelEnd) return 0;
    const float from = level->_start->position().z, to = level->levelEnd->position().z;
    // From 10 to 110 with the crowd at 60 this gives 0.5. The result is not clamped, and a road of
    // zero or negative length gives 0.
    return to > from ? (crowd->centerTransform->position().z - from) / (to - from) : 0;
}

// Without a finish line the huge value keeps the arena test in Update from passing at ordinary
// road distances.
float FinishLineZ() {
    LevelScript* level = LevelManager::_currentLevel.get();
    if (!level) return 1e9f;
    const engine::Transform* line = nullptr;
    std::function<void(const engine::Transform*)> find = [&](const engine::Transform* t) {
        if (line) return;
        if (t->gameObject()->name == "FinishLine") line = t;
        for (const engine::Transform* c : t->children())
            find(c);
    };
    find(level->transform());
    return line ? line->position().z : 1e9f;
}
} // namespace

void ShotDirector::Shoot(const char* moment) {
    if (onShot) onShot(moment);
    ++stage_;
    // Stages 2 and 3 share since_, so it must be cleared here or the end delay would count from
    // the fight.
    since_ = -1;
}

void ShotDirector::Update() {
    if (done()) return;
    UIManager* ui = UIManager::Instance();
    // Set once, so a later pause in CanPlay does not restart the delay.
    if (GameManager::CanPlay && runStart_ < 0) runStart_ = Time::time;
    switch (stage_) {
    case 0:
        if (runStart_ >= 0 && Time::time - runStart_ >= startDelay) Shoot("start");
        break;
    case 1:
        if (RoadProgress() >= 0.5f) {
            // Searched once at this point, because walking the level's tree every frame would be
            // wasteful.
            finishZ_ = FinishLineZ();
            Shoot("middle");
        }
        break;
    case 2: {
        const bool fight = ui && Shown(ui->_minigameFightUI);
        AgentHandler* crowd = AgentHandler::I();
        const bool arena = crowd && crowd->centerTransform &&
                           crowd->centerTransform->position().z >= finishZ_ + arenaDepth;
        if (fight || arena || (!GameManager::CanPlay && runStart_ >= 0)) {
            if (since_ < 0) since_ = Time::time;
            // The delay applies only while the fight screen shows: first seen at 30.0 s, it is
            // pictured from 30.6 s. Reaching the arena, or play stopping early, triggers the
            // picture at once.
            if (!fight || Time::time - since_ >= fightDelay) Shoot("fight");
        }
        break;
    }
    default:
        if (ui && (Shown(ui->_winUI) || Shown(ui->_failUI))) {
            if (since_ < 0) since_ = Time::time;
            if (Time::time - since_ >= endDelay) Shoot("win");
        }
        break;
    }
}

} // namespace stampede
