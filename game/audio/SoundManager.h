#pragma once
// The single entry point for sounds by name, and the music / effects switches. Stand-in: it keeps the
// bound sound objects and the switches, and plays nothing yet.
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/GameObject.h"
#include "game/audio/SoundObject.h"
#include "game/audio/SoundPlayer.h"
#include "game/core/CustomDelegate.h"
#include "game/core/Singleton.h"
#include "game/pooling/Pool.h"

namespace stampede {

class SoundManager : public Singleton<SoundManager> {
public:
    enum class Sounds : int32_t { _Custom = 0, _NoChange = 1, foot = 2, jump = 3, impact = 4 };
    static std::string_view SoundName(Sounds key);

    using PauseEvent = CustomDelegate;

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

    PauseEvent PauseAll;
    PauseEvent UnPauseAll;
    PauseEvent StopAll;
    engine::Ref<engine::GameObject> defaultSoundPlayer;
    engine::Ref<engine::GameObject> soundPlayerTemplate;
    std::map<Sounds, std::shared_ptr<SoundObject>> sounds;
    Pool::poolType customPlayerPoolType = Pool::poolType::Static;
    int customPlayerPoolAmount = 30;
    std::shared_ptr<SoundObject> _emptySoundObject;
    bool isMusicOn = true;
    bool isSfxOn = true;
    std::vector<SoundObjectTicket> soundObjectTickets;

    template <class V> void Reflect(V& v) {
        v("defaultSoundPlayer", defaultSoundPlayer);
        v("customPlayerPoolType", customPlayerPoolType);
        v("customPlayerPoolAmount", customPlayerPoolAmount);
        v("_emptySoundObject", _emptySoundObject);
        v("soundObjectTickets", soundObjectTickets);
    }

    void Initialize();
    std::shared_ptr<SoundObject> GetSoundObject(Sounds soundKey);
    void PlaySound(Sounds key, int ID = -1);
    void PlayFromCustomPool(Sounds key, int ID = -1);
    // The playing player's object; nullptr while nothing plays.
    engine::GameObject* PlayLooped(Sounds key, int ID = -1);
    void PlayForDuration(Sounds key, float playDuration, float easeInDuration = 0, float easeOutDuration = 0,
                         int ID = -1, SoundPlayer::variationMode mode = SoundPlayer::variationMode::none);
    void ToggleMuteMusic();
    void ToggleMuteSFX();

    // Takes every pool down with it while the pool registry still exists.
    void OnDestroy() override;
};

} // namespace stampede
