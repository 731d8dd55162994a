#pragma once
// A pooled player of one sound object: plays one variation per play, picked by a variation mode, once
// (then it returns itself to its pool) or for a set time with a fade in and out. Answers the sound
// manager's pause, resume and stop broadcasts.
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/audio/AudioSource.h"
#include "game/audio/SoundObject.h"
#include "game/audio/SoundTypes.h"
#include "game/pooling/Poolable.h"

namespace stampede {

class SoundPlayerPool;
class SoundManager;

class SoundPlayer : public Poolable {
public:
    using variationMode = SoundTypes::variationMode;
    using Sounds = SoundTypes::Sounds;

    engine::Ref<engine::AudioSource> audioSource; // set on the template
    std::shared_ptr<SoundObject> soundObject;
    SoundPreset currentPreset;
    int variationAmount = 0;
    bool isEmpty = false;
    bool isSingle = false;
    bool isPaused = false;
    variationMode defaultVariationMode = variationMode::none;
    SoundPlayerPool* soundPlayerPool = nullptr; // the owning pool (non-owning)
    bool isCustomPlayer = false;

    template <class V> void Reflect(V& v) {
        v("audioSource", audioSource);
        v("defaultVariationMode", defaultVariationMode);
    }

    bool isLooped() const;
    void SetIsLooped(bool loop) { SetLoop(loop); }
    // A dedicated pool's players share one index through the pool; custom and unpooled players keep their own.
    int LastPlayedID();
    void SetLastPlayedID(int id);

    void Initialize(SoundPlayerPool* pool, Sounds sound);
    void ApplySound(Sounds sound);
    void InitOneTimeCall(Sounds soundToApply = Sounds::_NoChange, int ID = -1, variationMode mode = variationMode::random);
    void Play();
    void PlayOnce();
    void PlayForDuration(float totalTime, float easeInTime, float easeOutTime);
    void SetLoop(bool loop);
    void Pause();
    void UnPause();
    void Stop();
    void OnSpawn() override;
    void ResetPoolable() override;
    int GetNextSoundID();
    int GetRandomID();

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    // The timed behaviours run as per-frame state rather than coroutines: a play then costs no
    // allocation, and deactivation ends them exactly as it ends a routine.
    void BeginFadeIn(float duration);
    void BeginFadeOut(float duration);
    void StopTimedBehaviours();

    int lastPlayedID = 0;
    bool subscribed_ = false;
    engine::Ref<SoundManager> subscribedTo_;
    int startFrame_ = -1;
    bool returnAfterPlay_ = false;
    bool timedPlay_ = false;
    float timedTotal_ = 0, timedElapsed_ = 0, timedEaseOut_ = 0;
    bool fadeOutStarted_ = false;
    bool fadingIn_ = false, fadingOut_ = false;
    float fadeInDuration_ = 0, fadeInElapsed_ = 0;
    float fadeOutDuration_ = 0, fadeOutElapsed_ = 0;
};

} // namespace stampede
