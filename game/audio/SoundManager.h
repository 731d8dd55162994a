#pragma once
// The single entry point for sounds by name: tickets bind names to sound objects, some with a dedicated
// pool of players, the rest served by one shared custom pool. Also the music and effects switches,
// applied as the mixer's "musicVol" / "sfxVol" and shown on the UI's two buttons, and the pause, resume
// and stop broadcasts every player listens to.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/core/GameObject.h"
#include "game/audio/SoundObject.h"
#include "game/audio/SoundPlayer.h"
#include "game/audio/SoundPlayerPool.h"
#include "game/audio/SoundTypes.h"
#include "game/core/Singleton.h"
#include "game/pooling/Pool.h"

namespace stampede {

class SoundManager : public Singleton<SoundManager> {
public:
    using Sounds = SoundTypes::Sounds;
    static std::string_view SoundName(Sounds key) { return SoundTypes::SoundName(key); }

    // Parameterless broadcast; a listener is added with its owner so it can be taken off again.
    class PauseEvent {
    public:
        void Add(const void* owner, std::function<void()> f) {
            if (f) targets_.emplace_back(owner, std::move(f));
        }
        void Remove(const void* owner) {
            std::erase_if(targets_, [owner](const auto& t) { return t.first == owner; });
        }
        size_t size() const { return targets_.size(); }
        void Reserve(size_t n) { targets_.reserve(n); }
        void operator()() const {
            for (size_t k = 0; k < targets_.size(); ++k)
                targets_[k].second();
        }
        void Invoke() const { (*this)(); }

    private:
        std::vector<std::pair<const void*, std::function<void()>>> targets_;
    };

    struct SoundObjectTicket {
        Sounds key = Sounds::_Custom;
        std::shared_ptr<SoundObject> soundObject;
        SoundPlayer::variationMode poolVariationMode = SoundPlayer::variationMode::none;
        bool isPooled = false;
        Pool::poolType type = Pool::poolType::Dynamic;
        int poolAmount = 20;
        Pool::emptyPoolBehavior emptyBehavior = Pool::emptyPoolBehavior::Expand;

        template <class V> void Reflect(V& v) {
            v("key", key);
            v("soundObject", soundObject);
            v("poolVariationMode", poolVariationMode);
            v("isPooled", isPooled);
            v("type", type);
            v("poolAmount", poolAmount);
            v("emptyBehavior", emptyBehavior);
        }
    };

    // Store keys of the switches (ints, 1 = on): the player's choice survives a restart.
    static constexpr std::string_view kMusicKey = "musicOn";
    static constexpr std::string_view kSfxKey = "sfxOn";

    std::shared_ptr<engine::AudioMixerGroup> musicGroup; // "asset:sounds/MainMixer/Music"
    std::shared_ptr<engine::AudioMixerGroup> sfxGroup;   // "asset:sounds/MainMixer/SFX"
    PauseEvent PauseAll;
    PauseEvent UnPauseAll;
    PauseEvent StopAll;
    engine::Ref<engine::GameObject> defaultSoundPlayer;
    engine::Ref<engine::GameObject> soundPlayerTemplate;
    std::map<Sounds, std::shared_ptr<SoundObject>> sounds;
    std::map<Sounds, std::shared_ptr<SoundPlayerPool>> soundPools;
    std::shared_ptr<SoundPlayerPool> customPlayerPool;
    Pool::poolType customPlayerPoolType = Pool::poolType::Static;
    int customPlayerPoolAmount = 30;
    std::shared_ptr<SoundObject> _emptySoundObject;
    bool isMusicOn = true;
    bool isSfxOn = true;
    std::vector<SoundObjectTicket> soundObjectTickets;

    template <class V> void Reflect(V& v) {
        v("musicGroup", musicGroup);
        v("sfxGroup", sfxGroup);
        v("defaultSoundPlayer", defaultSoundPlayer);
        v("customPlayerPoolType", customPlayerPoolType);
        v("customPlayerPoolAmount", customPlayerPoolAmount);
        v("_emptySoundObject", _emptySoundObject);
        v("soundObjectTickets", soundObjectTickets);
    }

    void Awake() override;
    void Start() override;

    void Initialize();
    std::shared_ptr<SoundObject> GetSoundObject(Sounds soundKey);
    void PlaySound(Sounds key, int ID = -1);
    void PlayFromCustomPool(Sounds key, int ID = -1);
    // The playing player's object; nullptr when no player could be taken.
    engine::GameObject* PlayLooped(Sounds key, int ID = -1);
    void PlayForDuration(Sounds key, float playDuration, float easeInDuration = 0, float easeOutDuration = 0,
                         int ID = -1, SoundPlayer::variationMode mode = SoundPlayer::variationMode::none);
    void ToggleMuteMusic();
    void ToggleMuteSFX();

    // Going to the background pauses every player; coming back resumes them.
    void OnApplicationPause(bool paused) override;
    // Takes every pool down with it while the pool registry still exists.
    void OnDestroy() override;

private:
    void BindButtons();
    void ApplySwitches();
    bool buttonsBound_ = false;
};

} // namespace stampede
