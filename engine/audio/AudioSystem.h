#pragma once
// The audio subsystem: owns the output (the sound card through SDL, or the silent device), the
// mixer core and the table of voices that AudioSources play on. Installed into the engine on first
// use. The silent device is used when the engine is headless, when SDL_AUDIODRIVER=dummy, or when no
// sound card opens; it mixes on the game thread by the engine clock's unscaled frame time, so play
// positions advance and sounds end on time exactly as on a card, and headless runs stay repeatable.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixCore.h"
#include "engine/core/Engine.h"

namespace stampede::engine {

class AudioClip;
class AudioSource;

// One use of a voice slot; stale once the sound ended or was stopped.
struct AudioVoice {
    int index = -1;
    uint32_t generation = 0;
    bool valid() const { return index >= 0; }
};

class AudioSystem : public EngineSystem {
public:
    static constexpr int kOutputRate = 44100;

    AudioSystem();
    ~AudioSystem() override;

    // The current engine's audio system, made on first use; nullptr without an engine.
    static AudioSystem* Get();
    // The live one, without making it (for teardown paths).
    static AudioSystem* Current() { return current_; }

    bool silent() const { return silent_; }
    int outputRate() const { return core_->outputRate(); }
    int busyVoiceCount() const;

    // Every mixed stereo frame is appended here (tests and --audio-out listen through this). On the
    // silent device it is filled as the frame's time is mixed; on a sound card it is drained from the
    // audio thread's copy once per frame.
    void SetCapture(std::vector<float>* sink);

    // Voices, for AudioSource. Gain, pitch and loop are read from the owner every frame.
    AudioVoice Start(const AudioSource& owner, std::shared_ptr<AudioClip> clip, float startSeconds,
                     bool oneShot, float volumeScale);
    void Stop(AudioVoice voice);
    void StopAll(const AudioSource& owner);
    void SetPaused(const AudioSource& owner, bool paused);
    bool IsPlaying(AudioVoice voice) const; // started, not ended, not stopped, not paused
    bool AnyPlaying(const AudioSource& owner) const;
    bool Position(AudioVoice voice, float& seconds) const;
    void Seek(AudioVoice voice, float seconds);

    void PollInput() override;  // the silent device plays this frame's time
    void EndOfFrame() override; // volume and pitch changes go out; finished voices are freed

private:
    struct Slot {
        enum class State : uint8_t { Free, Active, Releasing };
        State state = State::Free;
        uint32_t generation = 0;
        uint32_t sequence = 0;
        const AudioSource* owner = nullptr;
        std::shared_ptr<AudioClip> clip;
        bool oneShot = false;
        bool paused = false;
        float volumeScale = 1;
        float startSeconds = 0;
        float sentGain = -1;
        float sentPitch = -1;
        bool sentLoop = false;
    };
    void Send(const AudioCommand& c);
    void Sync();
    float GainOf(const Slot& s) const;
    float PitchOf(const Slot& s) const;
    bool LoopOf(const Slot& s) const;
    bool Matches(AudioVoice v) const;

    bool silent_ = true;
    std::unique_ptr<AudioMixCore> core_;
    AudioDevice device_;
    Slot slots_[AudioMixCore::kMaxVoices];
    std::vector<AudioCommand> overflow_; // commands the ring had no room for, in order
    std::vector<float> scratch_;         // silent device mix buffer
    std::vector<float>* capture_ = nullptr;
    std::unique_ptr<AudioDevice::CaptureRing> captureRing_;
    double frameCarry_ = 0;
    int lastDropWarningFrame_ = -1;
    static inline AudioSystem* current_ = nullptr;
};

} // namespace stampede::engine
