#pragma once
// The game's sounds in play, through the sound manager: crowd footsteps (thinned, so a crowd of 100 does
// not play 100 steps), jumps and landings, pickups, deaths by cause, win and fail stings, button clicks
// and the music loop. Gameplay code calls the static entry points; without this component in the scene
// they do nothing. Each sound name is also thinned to at most one play per `minGap` seconds.
#include <array>

#include "engine/core/Component.h"
#include "game/audio/SoundTypes.h"
#include "game/core/Singleton.h"
#include "game/crowd/DeathState.h"

namespace stampede {

class ParkourAgent;

class GameSounds : public Singleton<GameSounds> {
public:
    using Sounds = SoundTypes::Sounds;

    bool playMusic = true;
    bool playFootsteps = true;
    bool clickOnButtons = true;
    float stepInterval = 0.3f;  // one runner's stride, seconds
    int maxStepsPerStride = 3;  // a crowd of any size plays at most this many steps per stride
    float minGap = 0.07f;       // seconds between two plays of one sound name

    template <class V> void Reflect(V& v) {
        v("playMusic", playMusic);
        v("playFootsteps", playFootsteps);
        v("clickOnButtons", clickOnButtons);
        v("stepInterval", stepInterval);
        v("maxStepsPerStride", maxStepsPerStride);
        v("minGap", minGap);
    }

    // Plays `key` unless the same name played less than minGap ago. False when it was thinned out.
    static bool Play(Sounds key);
    static void AgentJumped(const ParkourAgent& agent);
    static void AgentLanded(const ParkourAgent& agent);
    static void AgentJoined();
    static void AgentDied(const ParkourAgent& agent, DeathState state);
    static void LevelWon();
    static void LevelFailed();
    static Sounds DeathSound(DeathState state, bool wasInAir);

    void Start() override;
    void Update() override;

    int footstepsPlayed() const { return footsteps_; }

private:
    bool PlayThinned(Sounds key);
    void BindButtons();
    std::array<double, SoundTypes::kSoundCount> lastPlayed_{};
    float stepClock_ = 0;
    int footsteps_ = 0;
    bool buttonsBound_ = false;
    engine::Ref<engine::GameObject> music_;
};

} // namespace stampede
