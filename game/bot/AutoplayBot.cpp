/*
 * Plays levels by feeding simulated touches of one finger to the input system. Each Update first
 * counts down a pending tap, then tracks the outcome, then either taps in a fight, steers the
 * crowd, or presses the button of the shown screen. Tracking compares GameManager::CanPlay with
 * its value from the last update: a change to true resets the run's counters, a change to false
 * stores a LevelResult. Steering scores candidate lanes with ray casts and slides the finger to
 * bring the crowd's centre to the chosen one.
 */
#include "game/bot/AutoplayBot.h"

#include "game/bot/GiantRunBot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "game/core/GameControl.h"
#include "game/finish/FinishSequenceTreshold.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/finish/MinigameController.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/ui/UIManager.h"

namespace stampede {

using engine::Input;
using engine::Time;

STAMPEDE_REGISTER_COMPONENT(AutoplayBot);

// Constructor and destructor are defined here because unique_ptr needs the complete GiantRunBot,
// which the header only declares.
AutoplayBot::AutoplayBot() : giant_(std::make_unique<GiantRunBot>()) {}
AutoplayBot::~AutoplayBot() = default;

namespace {
constexpr int kFinger = 0;

bool Shown(const engine::Ref<engine::GameObject>& screen) {
    return screen && screen->activeInHierarchy();
}

engine::Button* FirstButton(const engine::Ref<engine::GameObject>& screen) {
    return Shown(screen) ? screen->GetComponentInChildren<engine::Button>() : nullptr;
}

glm::vec2 ScreenCentre(engine::Button* b) {
    auto* rt = b->GetComponent<engine::RectTransform>();
    if (!rt) return glm::vec2(float(engine::Screen::width()) * 0.5f, float(engine::Screen::height()) * 0.5f);
    engine::Vector3 c[4];
    rt->GetWorldCorners(c);
    // Corners 0 and 2 lie diagonally opposite, so their mean is the centre: (100, 200) and (300,
    // 260) give (200, 230).
    return glm::vec2((c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f);
}
} // namespace

void AutoplayBot::Update() {
    if (pendingUp_ > 0 && --pendingUp_ == 0) Input::SimulateUp(kFinger, pendingUpPos_);
    TrackOutcome();
    if (GameManager::CanPlay && FightTapper::RunningFighter()) {
        ReleaseFinger(); // taps need the first finger
        tapper_.Update(Time::unscaledTime);
    } else if (GameManager::CanPlay) {
        // Clears the screen timer, so the next button screen gets the full reaction delay.
        screenSince_ = -1;
        Steer();
    } else {
        ReleaseFinger();
        PressVisibleButton();
    }
}

void AutoplayBot::ListenToCrowd() {
    AgentHandler* crowd = AgentHandler::I();
    // Subscribes once per handler; without this check each update would add another pair of
    // listeners and count every event several times.
    if (!crowd || statsFrom_.get() == crowd) return;
    statsFrom_.Reset(crowd);
    // The crowd outlives a level but not necessarily the bot: listeners check the bot is still there.
    engine::Ref<AutoplayBot> self(this);
    crowd->onAgentAdded += [self](ParkourAgent* a) {
        if (AutoplayBot* bot = self.get()) bot->stats_.OnAdded(a);
    };
    crowd->onAgentKilled += [self](ParkourAgent* a) {
        if (AutoplayBot* bot = self.get()) bot->stats_.OnKilled(a);
    };
}

void AutoplayBot::TrackOutcome() {
    ListenToCrowd();
    const bool playing = GameManager::CanPlay;
    // Taken once, when the gather is first seen under way: the test for -1 keeps the later merging
    // from lowering the number.
    if (playing && finishCrowd_ < 0 && finishLine_ && finishLine_->gatherStarted())
        if (AgentHandler* crowd = AgentHandler::I()) finishCrowd_ = int(crowd->agents.size());
    ListenForDeaths();
    if (playing) stats_.Observe();
    if (playing && !wasPlaying_) {
        stats_.Begin();
        runStart_ = Time::time;
        finishCrowd_ = -1;
        finishLine_.Reset(nullptr);
        if (LevelScript* level = LevelManager::_currentLevel.get())
            finishLine_.Reset(level->gameObject()->GetComponentInChildren<FinishSequenceTreshold>(true));
        deaths_ = 0;
        hazards_.Clear();
        // Read at the start: a win moves the stored level on before the outcome is seen.
        runLevelNumber_ = LevelManager::LevelCount + 1;
    }
    if (!playing && wasPlaying_) {
        LevelResult r;
        if (LevelScript* level = LevelManager::_currentLevel.get())
            r.templateName = level->gameObject()->name;
        GameManager* gm = GameManager::I();
        // Without a game manager the level counts as lost.
        r.won = gm && gm->isWin;
        r.seconds = Time::time - runStart_;
        r.levelNumber = runLevelNumber_;
        r.deaths = deaths_;
        if (AgentHandler* crowd = AgentHandler::I()) r.crowdSize = int(crowd->agents.size());
        // The crowd merges into one giant at the finish: what counts is how many runners reached it.
        if (finishCrowd_ >= 0) r.crowdSize = finishCrowd_;
        GiantRunBot::Fill(r);
        FillFight(r);
        // The regular Observe runs only while playing, so the final state is taken here, before
        // End and before the record is copied.
        stats_.Observe();
        stats_.End();
        r.stats = stats_.record();
        results_.push_back(r);
    }
    wasPlaying_ = playing;
}

void AutoplayBot::FillFight(LevelResult& r) {
    LevelScript* level = LevelManager::_currentLevel.get();
    // A level without a controller leaves fight at -1, which FormatResult prints as "none".
    if (MinigameController* referee = level ? level->minigameController.get() : nullptr)
        r.fight = referee->outcome();
    if (UIManager* ui = UIManager::Instance()) r.coins = ui->GetThisLevelCoin();
}

namespace {
std::string FormatCounts(const std::map<std::string, int>& counts) {
    std::string out;
    // A map iterates in key order, so equal counts give the same text each time.
    for (const auto& [key, n] : counts)
        out += (out.empty() ? "" : ",") + key + ":" + std::to_string(n);
    return out.empty() ? "-" : out;
}
} // namespace

std::string AutoplayBot::FormatResult(const LevelResult& r) {
    // snprintf writes at most 255 characters and a terminator here, so a very long template name
    // cuts off the tail of this part instead of overrunning buf.
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s %s %.1f s crowd %d level %d deaths %d merges %d walls %d growth %.2f fight %s coins %d",
                  r.templateName.c_str(), r.won ? "won" : "lost", r.seconds, r.crowdSize, r.levelNumber, r.deaths,
                  r.merges, r.walls, r.growth, r.fight < 0 ? "none" : (r.fight ? "won" : "lost"), r.coins);
    const LevelStatsRecord& s = r.stats;
    char more[128];
    std::snprintf(more, sizeof more, " peak %d finish %d joined %d climbs %d jumps %d dissolves %d", s.peak,
                  s.finish < 0 ? r.crowdSize : s.finish, s.joined, s.climbs, s.jumps, s.dissolves);
    // Causes without losses are left out, and the map sorts the rest by name, not by enum order.
    std::map<std::string, int> lost;
    for (int c = 0; c < int(LossCause::count); ++c)
        if (s.lost[size_t(c)] > 0) lost[LossCauseName(LossCause(c))] = s.lost[size_t(c)];
    return std::string(buf) + more + " lost " + FormatCounts(lost) + " placed " + FormatCounts(s.placed);
}

void AutoplayBot::ListenForDeaths() {
    AgentHandler* crowd = AgentHandler::I();
    if (!crowd || deathsFrom_.get() == crowd) return;
    deathsFrom_.Reset(crowd);
    engine::Ref<AutoplayBot> self(this);
    // The agent is looked up in the live list, so a death counts only if the event fires while the
    // agent is still in it.
    crowd->onAgentKilled += [self](ParkourAgent* agent) {
        AutoplayBot* bot = self.get();
        AgentHandler* handler = AgentHandler::I();
        if (!bot || !handler) return;
        // Runners of the crowd only; a waiting runner caught by a trap was never the player's.
        if (std::find(handler->agents.begin(), handler->agents.end(), agent) != handler->agents.end())
            ++bot->deaths_;
    };
}

bool AutoplayBot::Tap(engine::Button* button) {
    // Refuses while an earlier tap is still held, since both would use the same finger.
    if (!button || !button->IsInteractable() || pendingUp_ > 0) return false;
    const glm::vec2 p = ScreenCentre(button);
    Input::SimulateDown(kFinger, p);
    // Update counts this down before anything else: 2 becomes 1 in the next update, and the one
    // after sends the release.
    pendingUp_ = 2;
    pendingUpPos_ = p;
    return true;
}

void AutoplayBot::PressVisibleButton() {
    GameManager* gm = GameManager::I();
    UIManager* ui = UIManager::Instance();
    if (!gm || !ui || !gm->startable) {
        screenSince_ = -1;
        return;
    }
    // The win screen goes before the fail screen and that before the start screen; a screen that
    // is hidden or has no button passes the turn on.
    engine::Button* button = FirstButton(ui->_winUI);
    if (!button) button = FirstButton(ui->_failUI);
    if (!button) button = FirstButton(ui->_beforeGame);
    if (!button) {
        screenSince_ = -1;
        return;
    }
    // The delay runs from the first sighting: with the default 0.6 s, a button first seen at 10.0
    // s is pressed at about 10.6 s.
    if (screenSince_ < 0) screenSince_ = Time::time;
    if (Time::time - screenSince_ < reactionDelay) return;
    // A refused tap keeps the timer, so the next update tries again at once.
    if (Tap(button)) screenSince_ = -1;
}

void AutoplayBot::ReleaseFinger() {
    // fingerDown_ covers only the steering finger; a button tap is released through pendingUp_.
    if (!fingerDown_) return;
    Input::SimulateUp(kFinger, {fingerX_, float(engine::Screen::height()) * 0.3f});
    fingerDown_ = false;
}

// Walks the lanes from left to right and returns the x with the highest score. Only a strictly
// better score replaces the best, so on a tie the lane further left stays.
float AutoplayBot::ChooseLane(const glm::vec3& centre) {
    const int hazardMask = engine::LayerMask::GetMask("Obstacle");
    const int groundMask = engine::LayerMask::GetMask("Ground");
    const float halfRoad = 4.5f;
    AgentHandler* crowd = AgentHandler::I();
    const float pivot = crowd ? crowd->agentPivotHeight : 1.0f; // the centre rides this high above the road
    // The whole crowd has to pass, not only its centre.
    float halfWidth = 0.8f;
    // The widest runner sets the width, with 0.5 m added for its body: one standing 2 m from the
    // centre gives 2.5.
    if (crowd)
        for (ParkourAgent* a : crowd->agents)
            halfWidth = std::max(halfWidth, std::fabs(a->transform()->position().x - centre.x) + 0.5f);

    // Waiting runners ahead pull their lane up.
    std::vector<ParkourAgent*>& all = scratchAgents_;
    all.clear();
    engine::FindObjectsOfType(all);
    std::vector<glm::vec3>& waiting = scratchWaiting_;
    waiting.clear();
    waiting.reserve(all.capacity()); // once: never more waiting runners than runners
    for (ParkourAgent* a : all) {
        if (a->isDead || a->currentMoveState != ParkourAgent::moveState::inactive) continue;
        const glm::vec3 p = a->transform()->position();
        const float dz = p.z - centre.z;
        // With the default lookAhead of 16 this keeps runners between 0.5 and 22 m ahead.
        if (dz > 0.5f && dz < lookAhead + 6.0f && std::fabs(p.y - centre.y) < 6.0f) waiting.push_back(p);
    }

    giant_->Scan(centre, lookAhead);
    float best = targetX_, bestScore = -1e9f;
    // At 0.75 spacing this tries 13 lanes from -4.5 to 4.5; the small tolerance keeps rounding
    // from dropping the last. laneSpacing must be above zero or the loop would not end.
    for (float x = -halfRoad; x <= halfRoad + 1e-3f; x += laneSpacing) {
        // Mild pulls to the road's middle and to the current target settle near-ties, so the
        // choice does not flicker. With the target at 0, lane 3 starts at -0.45 - 0.24 = -0.69
        // before the bonus.
        float score = -0.15f * std::fabs(x) - 0.08f * std::fabs(x - targetX_) + giant_->LaneBonus(x);
        // Kill and Lava volumes: rays along the lane and either side of it, as wide as the crowd.
        // Two heights: knee high for blocks, just above the road for pools.
        for (float side : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
            // Starts beyond the ray's reach, which stands for no hit.
            float nearest = lookAhead + 1.0f;
            for (float height : {0.08f, 0.8f}) {
                engine::RaycastHit hit;
                // Rays start 1 m behind the centre, and hit distances count from there.
                const glm::vec3 from(x + side * halfWidth, centre.y - pivot + height, centre.z - 1.0f);
                if (engine::Physics::Raycast(from, glm::vec3(0, 0, 1), hit, lookAhead, hazardMask,
                                             engine::QueryTriggerInteraction::Collide)) {
                    nearest = std::min(nearest, hit.distance);
                    hazards_.Observe(from.x, from.z + hit.distance, Time::time);
                }
            }
            // The middle ray weighs double. A hit at 4 m of 16 costs 8 * (1.2 - 0.25) = 7.6 there
            // and 3.8 on a side ray; even at full range the middle ray costs 1.6.
            if (nearest <= lookAhead) score -= (side == 0.0f ? 8.0f : 4.0f) * (1.2f - nearest / lookAhead);
        }
        // Moving hazards: where they have been seen lately, not only where they are now.
        score -= 7.0f * hazards_.Danger(x - halfWidth, x + halfWidth, centre.z, lookAhead, Time::time);
        // Drops only lower a lane's score and their probes change nothing else: a lane that cannot beat
        // the best even without them is not probed. (Rounding is monotonic, so the bound holds in floats.)
        const auto addWaiting = [&](float s) {
            for (const glm::vec3& p : waiting) {
                const float dx = p.x - x, dz = p.z - centre.z;
                // A runner 6 m ahead in the lane adds 1.5 * (1 - 6 / 24) = 1.125; 2 m to the side
                // leaves about 0.15. Since dz stays under lookAhead + 6, the last factor stays
                // positive.
                s += 1.5f * std::exp(-dx * dx / 2.0f) * (1.0f - dz / (lookAhead + 8.0f));
            }
            return s;
        };
        if (!probeEveryLane && !(addWaiting(score) > bestScore)) continue;
        // Drops: probes straight down a few metres ahead.
        for (float d : {2.0f, 5.0f, 8.0f}) {
            // The probe starts 3 m above the centre and reaches 6 m below it. Missing ground costs
            // 2.5 at 2 m, about 1.56 at 5 m and about 0.63 at 8 m, so near drops weigh most.
            const glm::vec3 from(x, centre.y + 3.0f, centre.z + d);
            if (!engine::Physics::Raycast(from, glm::vec3(0, -1, 0), 9.0f, groundMask))
                score -= 2.5f * (10.0f - d) / 8.0f;
        }
        score = addWaiting(score);
        if (score > bestScore) {
            bestScore = score;
            best = x;
        }
    }
    return best;
}

void AutoplayBot::Steer() {
    AgentHandler* crowd = AgentHandler::I();
    GameControl* control = GameControl::I();
    if (!crowd || !crowd->centerTransform || !control) return;
    const glm::vec3 centre = crowd->centerTransform->position();
    // The costly lane choice and a new offset come every sixth frame; the frames between steer to
    // the same target.
    if (Time::frameCount % 6 == 0) targetX_ = ChooseLane(centre) + touch_.Offset(laneJitter);

    const float width = float(engine::Screen::width());
    const float y = float(engine::Screen::height()) * 0.3f;
    if (!fingerDown_) {
        if (pendingUp_ > 0) return; // the start tap is still on the screen
        fingerStartX_ = fingerX_ = width * 0.5f;
        Input::SimulateDown(kFinger, {fingerX_, y});
        fingerDown_ = true;
        return;
    }
    // A target 2 m to the right asks for 0.45 * 2 = 0.9, which the default limit cuts to 0.75.
    const float swerve = std::clamp(steerGain * (targetX_ - centre.x), -maxSwerve, maxSwerve);
    // The fallback of 2 keeps the division below from meeting zero. On a screen 1000 wide with
    // multiplier 2, a swerve of 0.75 puts the finger 375 from the touch start.
    const float multiplier = control->swerveDistanceMultiplier > 0 ? control->swerveDistanceMultiplier : 2.0f;
    // Keep the raw slide under 1, where the start point stays put.
    const float x = std::clamp(control->TouchStartPos().x + swerve * width / multiplier, 0.0f, width);
    if (x != fingerX_) {
        fingerX_ = x;
        Input::SimulateMove(kFinger, {fingerX_, y});
    }
}

} // namespace stampede
