/*
 * Plays one sound object on an audio source, picks the clip variation and gives the player back to
 * its pool at the end. ApplySound, reached through Initialize or InitOneTimeCall, must run before
 * Play, which relies on the flags and variation count it sets. A spawn leads to PlayOnce, after
 * which Update waits for the source to fall silent; PlayForDuration instead runs on a clock in
 * Update, with its fade-out in LateUpdate. Pausing holds these clocks still.
 */
#include "game/audio/SoundPlayer.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/math/Random.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/audio/SoundManager.h"
#include "game/audio/SoundPlayerPool.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(SoundPlayer);

using engine::Log;
using engine::Str;
using engine::Time;

namespace {
// Looks the source up on first use and remembers it. The result can be null, so callers check it.
engine::AudioSource* SourceOf(SoundPlayer& p) {
    if (!p.audioSource) p.audioSource.Reset(p.gameObject()->GetComponent<engine::AudioSource>());
    return p.audioSource.get();
}
} // namespace

// Being const, this reads only the remembered source and does not look it up: false until one is
// set.
bool SoundPlayer::isLooped() const {
    const engine::AudioSource* s = audioSource.get();
    return s && s->loop;
}

// Players of a dedicated pool share the pool's index, so an ordered sound moves on even when each
// play uses a different player. Custom players serve changing sounds and keep their own.
int SoundPlayer::LastPlayedID() {
    if (isPooled && !isCustomPlayer && soundPlayerPool) lastPlayedID = soundPlayerPool->lastPlayedID;
    return lastPlayedID;
}

void SoundPlayer::SetLastPlayedID(int id) {
    lastPlayedID = id;
    if (isPooled && !isCustomPlayer && soundPlayerPool) soundPlayerPool->LogLastPlayedID(id);
}

void SoundPlayer::Initialize(SoundPlayerPool* pool, Sounds sound) {
    Poolable::Initialize(pool);
    soundPlayerPool = pool;
    // Set before ApplySound, which reads it when given a utility key.
    isCustomPlayer = sound == Sounds::_Custom;
    ApplySound(sound);
}

void SoundPlayer::ApplySound(Sounds sound) {
    isEmpty = false;
    isSingle = false;
    if (!SoundTypes::IsUtilityKey(sound)) {
        SoundManager* manager = SoundManager::I();
        soundObject = manager ? manager->GetSoundObject(sound) : nullptr;
        SoundObject* obj = soundObject.get();
        const SoundObject::soundObjectType kind = obj ? obj->ObjectType() : SoundObject::soundObjectType::empty;
        const std::string_view objName = obj ? std::string_view(obj->Name) : std::string_view();
        if (kind == SoundObject::soundObjectType::empty) {
            Log::Warning(Str("Sound Object ", objName, " in ", gameObject()->name, "is empty"));
            isEmpty = true;
        } else if (kind == SoundObject::soundObjectType::single) {
            if (defaultVariationMode != variationMode::none) {
                Log::Warning(Str("Sound Object ", objName, " in ", gameObject()->name,
                                 "is single and mode is set to ", SoundTypes::ModeName(defaultVariationMode),
                                 ", changing poolMode to none"));
                // A single clip leaves nothing to vary. The change stays on this player and also
                // makes PlayForDuration loop the clip.
                defaultVariationMode = variationMode::none;
            }
            isSingle = true;
        }
        variationAmount = obj ? obj->variationAmount() : 0;
        return;
    }
    // A custom player has no sound until InitOneTimeCall gives it one; marked empty, it makes Play
    // return at once.
    if (isCustomPlayer) isEmpty = true;
}

void SoundPlayer::InitOneTimeCall(Sounds soundToApply, int ID, variationMode mode) {
    // The mode goes in before ApplySound, which may correct it for a single clip. With mode none,
    // Play uses the last played index as it stands, so storing the ID there is what selects the
    // variation.
    defaultVariationMode = mode;
    if (ID != -1) SetLastPlayedID(ID);
    ApplySound(soundToApply);
}

void SoundPlayer::Play() {
    if (isEmpty || !soundObject || variationAmount <= 0) return;
    engine::AudioSource* src = SourceOf(*this);
    if (!src) return;
    int index = LastPlayedID();
    if (isSingle) {
        index = 0;
    } else {
        switch (defaultVariationMode) {
        case variationMode::none: break;
        case variationMode::ordered: index = GetNextSoundID(); break;
        case variationMode::random:
        case variationMode::randomNoRepeat: index = GetRandomID(); break;
        }
    }
    // An index past the list (a custom call asking for a variation the object lacks) wraps around, so the
    // caller still hears the sound.
    const int n = int(soundObject->clip.size());
    // The second remainder handles negative values, since % keeps the sign in C++. With 3 clips, 4
    // becomes 1 and -1 becomes 2.
    index = ((index % n) + n) % n;
    currentPreset = soundObject->clip[size_t(index)];
    src->clip = currentPreset.clip;
    src->volume = currentPreset.volume;
    src->pitch = currentPreset.pitch;
    // A reused player can still carry the group of its previous sound, so the effects group is set
    // again when the sound names none. With neither available, the source keeps what it has.
    if (soundObject->outputAudioMixerGroup)
        src->outputAudioMixerGroup = soundObject->outputAudioMixerGroup;
    else if (SoundManager* m = SoundManager::I(); m && m->sfxGroup)
        src->outputAudioMixerGroup = m->sfxGroup;
    // Stores the wrapped index, so the next ordered play continues from the clip really heard.
    SetLastPlayedID(index);
    src->Play();
}

void SoundPlayer::PlayOnce() {
    if (!isPooled) {
        Log::Warning("PlayOnce can only be used in pooled players.");
        return;
    }
    Play();
    // Set even when Play found nothing to play: Update then sees a silent source and returns the
    // player, so it is not lost to the pool.
    returnAfterPlay_ = true;
}

void SoundPlayer::PlayForDuration(float totalTime, float easeInTime, float easeOutTime) {
    // Calls the base directly, because this class's own OnSpawn would start a one-time play.
    Poolable::OnSpawn();
    StopTimedBehaviours();
    // The total is stretched to hold both fades: 1 s with fades of 0.8 s and 0.5 s becomes 1.3 s.
    timedTotal_ = std::max(totalTime, easeInTime + easeOutTime);
    timedElapsed_ = 0;
    timedEaseOut_ = easeOutTime;
    fadeOutStarted_ = false;
    startFrame_ = Time::frameCount;
    Play();
    // Must follow Play, which sets the preset's full volume and would undo the fade's start at 0.
    BeginFadeIn(easeInTime);
    // With mode none the same clip loops for the whole time. In the other modes each clip runs out
    // and Update starts the next variation.
    if (defaultVariationMode == variationMode::none) SetLoop(true);
    timedPlay_ = true;
    // Elapsed time is still 0, so this catches a total of zero or less and returns the player at
    // once.
    if (timedElapsed_ >= timedTotal_) {
        timedPlay_ = false;
        Stop();
        ReturnToPool();
    }
}

void SoundPlayer::BeginFadeIn(float duration) {
    engine::AudioSource* src = SourceOf(*this);
    fadingIn_ = false;
    if (!src) return;
    // Without a duration the volume is set directly, which also keeps Update from dividing by
    // zero.
    if (duration <= 0) {
        src->volume = currentPreset.volume;
        return;
    }
    src->volume = 0;
    fadeInDuration_ = duration;
    fadeInElapsed_ = 0;
    fadingIn_ = true;
}

void SoundPlayer::BeginFadeOut(float duration) {
    fadeOutDuration_ = duration;
    fadeOutElapsed_ = 0;
    fadingOut_ = true;
    if (duration <= 0) {
        fadingOut_ = false;
        if (engine::AudioSource* src = SourceOf(*this)) src->volume = 0;
    }
}

void SoundPlayer::StopTimedBehaviours() {
    returnAfterPlay_ = false;
    timedPlay_ = false;
    fadingIn_ = false;
    fadingOut_ = false;
}

void SoundPlayer::SetLoop(bool loop) {
    if (engine::AudioSource* src = SourceOf(*this)) src->loop = loop;
}

// Only a sounding source is marked paused, and UnPause acts only on that mark.
void SoundPlayer::Pause() {
    engine::AudioSource* src = SourceOf(*this);
    if (!src || !src->isPlaying()) return;
    src->Pause();
    isPaused = true;
}

void SoundPlayer::UnPause() {
    if (!isPaused) return;
    if (engine::AudioSource* src = SourceOf(*this)) src->UnPause();
    isPaused = false;
}

void SoundPlayer::Stop() {
    if (engine::AudioSource* src = SourceOf(*this)) {
        src->Stop();
        // The source is reused, so a loop left on would carry over to its next sound.
        src->loop = false;
    }
    isPaused = false;
}

void SoundPlayer::OnSpawn() {
    Poolable::OnSpawn();
    PlayOnce();
}

void SoundPlayer::ResetPoolable() {
    Stop();
    StopTimedBehaviours();
    // Restores the pool's own sound in case a one-time call replaced it. Custom players are
    // skipped, as each call gives them a new one.
    if (!isCustomPlayer && soundPlayerPool) ApplySound(soundPlayerPool->poolSound);
    Poolable::ResetPoolable();
}

int SoundPlayer::GetNextSoundID() {
    if (variationAmount <= 0) return 0;
    // With 3 variations, index 2 is followed by 0.
    return (LastPlayedID() + 1) % variationAmount;
}

int SoundPlayer::GetRandomID() {
    if (variationAmount <= 0) return 0;
    const int r = engine::Random::Range(0, variationAmount);
    if (defaultVariationMode == variationMode::randomNoRepeat && r >= LastPlayedID())
        return (r + 1) % variationAmount;
    return r;
}

void SoundPlayer::Start() {
    SoundManager* m = SoundManager::I();
    if (!m || subscribed_) return;
    subscribed_ = true;
    // Remembered so that OnDestroy unsubscribes from this same manager, whatever the singleton
    // holds by then.
    subscribedTo_.Reset(m);
    m->PauseAll.Add(this, [this] { Pause(); });
    m->UnPauseAll.Add(this, [this] { UnPause(); });
    m->StopAll.Add(this, [this] { Stop(); });
}

void SoundPlayer::Update() {
    engine::AudioSource* src = SourceOf(*this);
    if (!src) return;
    // A paused player is neither finished nor due for its next variation.
    if (isPaused) return;
    // The frame in which PlayForDuration was called adds no time, as its delta lies before the
    // start.
    const bool sameFrame = Time::frameCount == startFrame_;
    if (fadingIn_ && !sameFrame) {
        fadeInElapsed_ += Time::deltaTime;
        if (fadeInElapsed_ >= fadeInDuration_) {
            src->volume = currentPreset.volume;
            fadingIn_ = false;
        } else {
            // A preset volume of 0.8, 0.25 s into a 1 s fade, gives 0.2.
            src->volume = currentPreset.volume * fadeInElapsed_ / fadeInDuration_;
        }
    }
    if (timedPlay_) {
        if (sameFrame) return;
        timedElapsed_ += Time::deltaTime;
        if (!src->isPlaying()) Play();
        // The fade-out is timed to end with the play: for 3 s with a 0.5 s fade it starts at 2.5
        // s. The flag keeps later frames from restarting it.
        if (!fadeOutStarted_ && timedElapsed_ >= timedTotal_ - timedEaseOut_) {
            fadeOutStarted_ = true;
            BeginFadeOut(timedEaseOut_);
        }
        if (timedElapsed_ >= timedTotal_) {
            timedPlay_ = false;
            Stop();
            ReturnToPool();
        }
        return;
    }
    if (returnAfterPlay_ && !src->isPlaying()) {
        // Cleared first so that one play leads to one return.
        returnAfterPlay_ = false;
        ReturnToPool();
    }
}

// Runs after Update, so a variation restarted there at full volume is brought back to the faded
// level in the same frame. For a volume of 0.8, 0.1 s into a 0.5 s fade, the result is 0.64.
void SoundPlayer::LateUpdate() {
    if (!fadingOut_ || isPaused) return;
    engine::AudioSource* src = SourceOf(*this);
    if (!src) return;
    fadeOutElapsed_ += Time::deltaTime;
    if (fadeOutElapsed_ >= fadeOutDuration_) {
        src->volume = 0;
        fadingOut_ = false;
    } else {
        src->volume = (fadeOutDuration_ - fadeOutElapsed_) / fadeOutDuration_ * currentPreset.volume;
    }
}

void SoundPlayer::OnDisable() {
    // Deactivation ends the timed behaviours, as it ends any routine on the player.
    StopTimedBehaviours();
}

// The subscribed callbacks hold a raw pointer to this player, so they must go before it does.
void SoundPlayer::OnDestroy() {
    if (SoundManager* m = subscribedTo_.get()) {
        m->PauseAll.Remove(this);
        m->UnPauseAll.Remove(this);
        m->StopAll.Remove(this);
    }
}

} // namespace stampede
