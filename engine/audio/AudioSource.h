#pragma once
// Plays clips on a GameObject: one main sound (Play, Pause, UnPause, Stop, time) plus any number of
// overlapping one-shots, routed through an optional mixer group. Volume, pitch, loop and mute may be
// changed while playing; the change is heard from the next frame.
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Component.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip; // "asset:sounds/coin"
    std::shared_ptr<AudioMixerGroup>
        outputAudioMixerGroup; // "asset:sounds/MainMixer/SFX"; none: straight out
    float volume = 1.0f;       // 0..1
    float pitch = 1.0f;        // 0..3, also the playback speed
    bool loop = false;
    bool playOnAwake = true; // plays `clip` whenever the source becomes enabled
    bool mute = false;

    template <class V> void Reflect(V& v) {
        v("clip", clip);
        v("outputAudioMixerGroup", outputAudioMixerGroup);
        v("volume", volume);
        v("pitch", pitch);
        v("loop", loop);
        v("playOnAwake", playOnAwake);
        v("mute", mute);
    }

    ~AudioSource() override;

    // Starts `clip` from the beginning (or from the time set while stopped), restarting it if it plays.
    void Play();
    // Plays another sound over whatever plays, at volume × volumeScale; Stop and Pause affect it too.
    void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1.0f);
    void Stop();
    void Pause();
    void UnPause();

    // True while the main sound or a one-shot is audible: false when paused, stopped or finished.
    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Play position of the main sound in seconds (0 when it is not playing).
    float time() const;
    void SetTime(float seconds);

    void OnEnable() override;
    void OnDisable() override;

private:
    AudioVoice main_;
    bool paused_ = false;
    float pendingStart_ = 0;
};

} // namespace stampede::engine
