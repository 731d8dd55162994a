/*
 * Turns a component's play, pause, stop and seek requests into voice operations on the audio
 * system, which tracks what is really sounding. The source itself keeps just the handle of its
 * main sound, a pause flag and a start time set while nothing plays. Play and PlayOneShot may
 * create the system on demand; the other calls use the live one if it exists, so teardown does not
 * bring one up.
 */
#include "engine/audio/AudioSource.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(AudioSource);

AudioSource::~AudioSource() {
    // Active slots hold a bare pointer to this source and read its volume and pitch every frame,
    // so they must leave the Active state before it goes.
    if (AudioSystem* a = AudioSystem::Current()) a->StopAll(*this);
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        Log::Warning(Str("AudioSource on ", gameObject() ? gameObject()->name : std::string("?"),
                         ": cannot play while disabled"));
        return;
    }
    AudioSystem* a = AudioSystem::Get();
    if (!a) return;
    // Stopping first makes the resume below pass over the old main voice.
    a->Stop(main_);
    if (paused_) {
        a->SetPaused(*this, false); // Play resumes the one-shots held by a pause as well
        paused_ = false;
    }
    main_ = a->Start(*this, clip, pendingStart_, false, 1.0f);
    pendingStart_ = 0;
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!oneShot) return;
    if (!isActiveAndEnabled()) {
        Log::Warning(Str("AudioSource on ", gameObject() ? gameObject()->name : std::string("?"),
                         ": cannot play while disabled"));
        return;
    }
    if (AudioSystem* a = AudioSystem::Get()) {
        if (paused_) {
            a->SetPaused(*this, false);
            paused_ = false;
        }
        a->Start(*this, oneShot, 0.0f, true, volumeScale);
    }
}

void AudioSource::Stop() {
    paused_ = false;
    pendingStart_ = 0;
    if (AudioSystem* a = AudioSystem::Current()) a->StopAll(*this);
    main_ = {};
}

void AudioSource::Pause() {
    if (paused_ || !isPlaying()) return;
    paused_ = true;
    if (AudioSystem* a = AudioSystem::Current()) a->SetPaused(*this, true);
}

void AudioSource::UnPause() {
    if (!paused_) return;
    paused_ = false;
    if (AudioSystem* a = AudioSystem::Current()) a->SetPaused(*this, false);
}

bool AudioSource::isPlaying() const {
    if (paused_) return false;
    const AudioSystem* a = AudioSystem::Current();
    return a && a->AnyPlaying(*this);
}

float AudioSource::time() const {
    float t = 0;
    if (const AudioSystem* a = AudioSystem::Current(); a && a->Position(main_, t)) return t;
    return pendingStart_;
}

void AudioSource::SetTime(float seconds) {
    AudioSystem* a = AudioSystem::Current();
    float now = 0;
    if (a && a->Position(main_, now)) {
        a->Seek(main_, seconds);
        return;
    }
    // Just the lower bound is applied here; Start clamps to the clip's length.
    pendingStart_ = seconds < 0 ? 0 : seconds;
}

} // namespace stampede::engine
