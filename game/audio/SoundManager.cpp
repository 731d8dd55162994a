/*
 * Maps sound keys to sound objects and hands each play request to a pool of players. Initialize
 * builds the map and the pools from the tickets and has to run before sounds can play; players
 * then fetch their sound through GetSoundObject. The music and effects switches are loaded in
 * Awake and act on mixer levels alone, so muted sounds keep running. Pausing the application
 * reaches the players through the broadcasts they subscribe to.
 */
#include "game/audio/SoundManager.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/Button.h"
#include "game/pooling/ObjectPoolModule.h"
#include "game/ui/UIManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(SoundManager);

using engine::Log;
using engine::Str;

void SoundManager::Awake() {
    // The switches are the player's choice, kept in the store across runs.
    isMusicOn = engine::PlayerPrefs::GetInt(kMusicKey, 1) != 0;
    isSfxOn = engine::PlayerPrefs::GetInt(kSfxKey, 1) != 0;
    BindButtons();
}

void SoundManager::Start() {
    BindButtons(); // the UI may have been made after us
    ApplySwitches();
}

// Runs from both Awake and Start. The flag is set only once a UI exists, so a failed first try can
// be repeated, and a successful one is not: a second listener would toggle twice per click and
// cancel itself out.
void SoundManager::BindButtons() {
    if (buttonsBound_) return;
    UIManager* ui = UIManager::Instance();
    if (!ui) return;
    buttonsBound_ = true;
    ui->SetMusicImage(isMusicOn);
    ui->SetSfxImage(isSfxOn);
    engine::Ref<SoundManager> self(this);
    if (auto* b = ui->musicButton.get())
        b->onClick.AddListener([self] {
            if (auto* m = self.get()) m->ToggleMuteMusic();
        });
    if (auto* b = ui->sfxButton.get())
        b->onClick.AddListener([self] {
            if (auto* m = self.get()) m->ToggleMuteSFX();
        });
}

// Levels are in decibels, so 0 leaves the group at its normal level. Groups and UI are optional
// here.
void SoundManager::ApplySwitches() {
    if (musicGroup)
        musicGroup->audioMixer()->SetFloat("musicVol", isMusicOn ? 0.0f : engine::kSilenceDecibels);
    if (sfxGroup) sfxGroup->audioMixer()->SetFloat("sfxVol", isSfxOn ? 0.0f : engine::kSilenceDecibels);
    if (UIManager* ui = UIManager::Instance()) {
        ui->SetMusicImage(isMusicOn);
        ui->SetSfxImage(isSfxOn);
    }
}

void SoundManager::Initialize() {
    soundPlayerTemplate = defaultSoundPlayer;
    // Every pooled player subscribes when it first plays, mid-run: room for all of them up front.
    size_t players = size_t(std::max(customPlayerPoolAmount, 0)) + 8;
    // Negative amounts count as zero, because a negative int cast to size_t would become a huge
    // reservation. With the default 30 custom players and two pooled tickets of 20 each, the total
    // is 30 + 8 + 40 = 78.
    for (const SoundObjectTicket& ticket : soundObjectTickets)
        if (ticket.isPooled) players += size_t(std::max(ticket.poolAmount, 0));
    for (PauseEvent* e : {&PauseAll, &UnPauseAll, &StopAll}) e->Reserve(players);
    int added = 0, created = 0, failed = 0;
    for (const SoundObjectTicket& ticket : soundObjectTickets) {
        const std::string_view name = SoundName(ticket.key);
        // The first ticket for a key wins; a later one is counted as failed and gets no pool.
        if (sounds.count(ticket.key)) {
            ++failed;
            Log::Warning(Str("multiple SoundObject tickets use the same key: ", name));
            continue;
        }
        // Must precede the pool's creation: a player looks its sound up in this map when it is
        // initialized. A ticket without a sound object is still entered, and its players treat the
        // null as an empty sound.
        sounds[ticket.key] = ticket.soundObject;
        ++added;
        Log::Info(Str("SoundObject added for key: ", name));
        if (!ticket.isPooled) continue;
        SoundPlayerPoolTicket poolTicket(ticket.key, ticket.poolVariationMode, ticket.type, ticket.poolAmount,
                                         ticket.emptyBehavior);
        auto pool = std::make_shared<SoundPlayerPool>(poolTicket);
        pool->Initialize();
        soundPools[ticket.key] = pool;
        ++created;
        Log::Info(Str("Pool created and added for key: ", name));
    }
    Log::Info(Str("Total sound keys added: ", added));
    Log::Info(Str("Total sound pools created: ", created));
    Log::Info(Str("Total sound tickets failed: ", failed));

    // Comes after the tickets so that the sound map is complete. GameSounds takes a non-null
    // pointer here as the sign that sounds can be played.
    customPlayerPool = std::make_shared<SoundPlayerPool>(Sounds::_Custom, SoundPlayer::variationMode::none,
                                                         customPlayerPoolAmount, customPlayerPoolType,
                                                         Pool::emptyPoolBehavior::Expand);
    customPlayerPool->Initialize();
    ApplySwitches();
}

// An unknown key yields the fallback object, which may itself be null; SoundPlayer::ApplySound
// accepts that.
std::shared_ptr<SoundObject> SoundManager::GetSoundObject(Sounds soundKey) {
    auto it = sounds.find(soundKey);
    if (it != sounds.end()) return it->second;
    Log::Warning(Str("SoundObject with key: '", SoundName(soundKey), "' cannot be found."));
    return _emptySoundObject;
}

// A negative ID leaves the choice of variation to the key's own pool. An ID of 0 or more asks for
// a particular variation and goes to the custom pool even when the key has its own: PlaySound(key,
// 2) bypasses soundPools.
void SoundManager::PlaySound(Sounds key, int ID) {
    if (ID < 0) {
        if (auto it = soundPools.find(key); it != soundPools.end()) {
            it->second->Spawn();
            return;
        }
    }
    if (sounds.count(key)) {
        PlayFromCustomPool(key, ID);
        return;
    }
    Log::Warning(Str("Key: ", SoundName(key), " given to PlaySound is not related to any soundObject."));
}

void SoundManager::PlayFromCustomPool(Sounds key, int ID) {
    if (SoundTypes::IsUtilityKey(key)) Log::Warning("Custom players cannot be used with utility keys.");
    if (customPlayerPool) customPlayerPool->SpawnFromCustomPool(key, ID);
}

engine::GameObject* SoundManager::PlayLooped(Sounds key, int ID) {
    if (!customPlayerPool) return nullptr;
    // The spawn call reports no result, so the counter tells whether a player was really taken.
    // Without this check, an instance from an earlier call could be set looping and returned.
    const uint64_t before = customPlayerPool->SpawnCount();
    PlayFromCustomPool(key, ID);
    if (customPlayerPool->SpawnCount() == before) return nullptr;
    engine::GameObject* go = customPlayerPool->GetSpawnInstance();
    if (!go) return nullptr;
    // A looping source does not run out, so the player's Update does not send it back to the pool
    // until something stops it.
    if (auto* player = go->GetComponent<SoundPlayer>()) player->SetLoop(true);
    return go;
}

void SoundManager::PlayForDuration(Sounds key, float playDuration, float easeInDuration,
                                   float easeOutDuration, int ID, SoundPlayer::variationMode mode) {
    if (SoundTypes::IsUtilityKey(key)) Log::Warning("Custom players cannot be used with utility keys.");
    if (!customPlayerPool) return;
    engine::GameObject* go = customPlayerPool->InitiateCustomPlayer(key, ID, mode);
    if (!go) return;
    if (auto* player = go->GetComponent<SoundPlayer>())
        player->PlayForDuration(playDuration, easeInDuration, easeOutDuration);
}

// The choice is stored even when no mixer group is set. Only the level changes, so music switched
// on again continues where it has got to.
void SoundManager::ToggleMuteMusic() {
    const bool wasOn = isMusicOn;
    isMusicOn = !isMusicOn;
    if (musicGroup) musicGroup->audioMixer()->SetFloat("musicVol", wasOn ? engine::kSilenceDecibels : 0.0f);
    engine::PlayerPrefs::SetInt(kMusicKey, isMusicOn ? 1 : 0);
    if (UIManager* ui = UIManager::Instance()) ui->SetMusicImage(isMusicOn);
}

void SoundManager::ToggleMuteSFX() {
    const bool wasOn = isSfxOn;
    isSfxOn = !isSfxOn;
    if (sfxGroup) sfxGroup->audioMixer()->SetFloat("sfxVol", wasOn ? engine::kSilenceDecibels : 0.0f);
    engine::PlayerPrefs::SetInt(kSfxKey, isSfxOn ? 1 : 0);
    if (UIManager* ui = UIManager::Instance()) ui->SetSfxImage(isSfxOn);
}

// Players that were silent at the pause do not mark themselves paused, so the resume broadcast
// leaves them alone.
void SoundManager::OnApplicationPause(bool paused) {
    if (paused)
        PauseAll();
    else
        UnPauseAll();
}

void SoundManager::OnDestroy() {
    if (ObjectPoolModule* registry = ObjectPoolModule::I()) registry->DestroyAllPools();
}

} // namespace stampede
