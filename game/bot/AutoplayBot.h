#pragma once
// Plays the game as a person would: taps the screen's buttons and slides one finger to steer the crowd
// toward waiting runners and away from "Kill" and "Lava" volumes and drops, judged with ray casts ahead.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "game/bot/FightTapper.h"
#include "game/bot/HazardSense.h"
#include "game/bot/HumanTouch.h"
#include "game/bot/LevelStats.h"

namespace stampede::engine {
class Button;
}

namespace stampede {
class FinishSequenceTreshold;

class ParkourAgent;

class AutoplayBot : public engine::Component {
public:
    // One finished level: its template, the outcome, seconds of game time from the start tap, crowd size.
    struct LevelResult {
        std::string templateName;
        bool won = false;
        double seconds = 0;
        int crowdSize = 0;
        // Filled by the systems that know them; printed as ` key value` pairs after the fixed fields.
        int levelNumber = 0; // the player's level number (1-based) when the level was played
        int deaths = 0;      // runners lost during the level
        int merges = 0;      // merges started
        int walls = 0;       // giant walls broken
        float growth = 0;    // the giant's growth level at the end of the level
        int fight = -1;      // boss fight: -1 none, 0 lost, 1 won
        int coins = 0;       // coins earned in the level
        LevelStatsRecord stats; // crowd peak, finish, pickups, losses by cause, mechanics on the road
    };

    // The one-line, parseable summary printed per level: `NAME won|lost S s crowd N key value ...`.
    // Map-valued keys print as `a:1,b:2` (`-` when empty).
    static std::string FormatResult(const LevelResult& r);

    float reactionDelay = 0.6f; // seconds a button screen is shown before the bot presses it
    float lookAhead = 16.0f;    // metres scanned ahead of the crowd
    float laneSpacing = 0.75f;  // candidate steering lanes across the road
    float steerGain = 0.45f;    // swerve per metre of lateral error
    float maxSwerve = 0.75f;
    float laneJitter = 0.5f;    // metres the chosen lane is put off by, seeded from the game's seed
    // Probe for drops under every lane, also those that cannot win without them (same choice, slower).
    bool probeEveryLane = false;

    template <class V> void Reflect(V& v) {
        v("reactionDelay", reactionDelay);
        v("lookAhead", lookAhead);
        v("laneSpacing", laneSpacing);
        v("steerGain", steerGain);
        v("maxSwerve", maxSwerve);
        v("laneJitter", laneJitter);
    }

    AutoplayBot();
    ~AutoplayBot() override;
    void Awake() override { touch_.Seed(); }
    void Update() override;

    const std::vector<LevelResult>& results() const { return results_; }
    // The lateral position the bot steers the crowd centre to (world x).
    float targetX() const { return targetX_; }
    // The best lane (world x) for a crowd centred here, judged with ray casts; remembers hazards seen.
    float ChooseLane(const glm::vec3& centre);

private:
    void TrackOutcome();
    static void FillFight(LevelResult& r);
    void ListenToCrowd();
    void PressVisibleButton();
    void Steer();
    bool Tap(engine::Button* button);
    void ReleaseFinger();
    void ListenForDeaths();

    FightTapper tapper_;
    std::vector<LevelResult> results_;
    std::unique_ptr<class GiantRunBot> giant_;
    LevelStats stats_;
    HumanTouch touch_;
    engine::Ref<engine::Component> statsFrom_; // the crowd handler the stats listen to
    bool wasPlaying_ = false;
    double runStart_ = 0;
    int runLevelNumber_ = 0;
    int finishCrowd_ = -1; // crowd size when the finish gather began
    engine::Ref<FinishSequenceTreshold> finishLine_;
    double screenSince_ = -1;
    bool fingerDown_ = false;
    float fingerX_ = 0;
    float fingerStartX_ = 0;
    float targetX_ = 0;
    int pendingUp_ = 0;
    glm::vec2 pendingUpPos_{0.0f};
    // Kept between lane choices so steering allocates nothing in play.
    std::vector<ParkourAgent*> scratchAgents_;
    std::vector<glm::vec3> scratchWaiting_;
    HazardSense hazards_;
    engine::Ref<engine::Component> deathsFrom_; // the crowd handler we count deaths of
    int deaths_ = 0;
};

} // namespace stampede
