/*
 * Makes pools whose copies come from the sound manager's player template and ties each new copy to
 * its pool and sound. A call on the custom pool takes an instance, sets it up for one play, and
 * SpawnFromCustomPool then runs its OnSpawn. The template is read while a pool or ticket is
 * constructed, so the sound manager has to exist by then.
 */
#include "game/audio/SoundPlayerPool.h"

#include "engine/core/Log.h"
#include "game/audio/SoundManager.h"

namespace stampede {

namespace {
engine::GameObject* PlayerTemplate() {
    SoundManager* m = SoundManager::I();
    return m ? m->soundPlayerTemplate.get() : nullptr;
}
} // namespace

SoundPlayerPoolTicket::SoundPlayerPoolTicket(SoundTypes::Sounds sound_, SoundTypes::variationMode mode_,
                                             Pool::poolType type_, int poolAmount_,
                                             Pool::emptyPoolBehavior emptyBehavior_)
    : PoolTicket(type_, poolAmount_, emptyBehavior_), sound(sound_), mode(mode_) {
    objectToPool = PlayerTemplate();
}

SoundPlayerPool::SoundPlayerPool(Sounds poolSound_, variationMode mode, int poolAmount_, poolType type_,
                                 emptyPoolBehavior emptyBehavior_)
    : Pool(PlayerTemplate(), poolAmount_, type_, emptyBehavior_), poolSound(poolSound_), mode_(mode) {}

SoundPlayerPool::SoundPlayerPool(const SoundPlayerPoolTicket& ticket)
    : Pool(static_cast<const PoolTicket&>(ticket)), poolSound(ticket.sound), mode_(ticket.mode) {}

void SoundPlayerPool::InitializeInstance(engine::GameObject* instance) {
    auto* player = instance->GetComponent<SoundPlayer>();
    if (!player) {
        // A template without a player cannot play; it still behaves as a plain pooled copy.
        engine::Log::Error("SoundPlayerPool: the sound player template has no SoundPlayer");
        Pool::InitializeInstance(instance);
        return;
    }
    // The mode is written after Initialize, so the pool's mode stands whatever Initialize leaves
    // there.
    player->Initialize(this, poolSound);
    player->defaultVariationMode = mode_;
    instances.emplace_back(instance);
}

engine::GameObject* SoundPlayerPool::InitiateCustomPlayer(Sounds soundToApply, int ID, variationMode mode) {
    engine::GameObject* copy = GetInstance();
    if (!copy) return nullptr;
    if (poolSound != Sounds::_Custom) engine::Log::Warning("poolSound of this pool is not set to _Custom");
    // A negative ID, the default, asks for no particular variation: mode is then ignored and
    // random used, so the none passed by SpawnFromCustomPool counts only with an ID of 0 or more.
    if (auto* player = copy->GetComponent<SoundPlayer>())
        player->InitOneTimeCall(soundToApply, ID, ID < 0 ? variationMode::random : mode);
    return copy;
}

void SoundPlayerPool::SpawnFromCustomPool(Sounds soundToApply, int ID) {
    engine::GameObject* copy = InitiateCustomPlayer(soundToApply, ID, variationMode::none);
    if (!copy) return;
    if (auto* player = copy->GetComponent<SoundPlayer>()) player->OnSpawn();
}

} // namespace stampede
