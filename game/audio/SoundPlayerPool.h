#pragma once
// A pool of sound players for one sound name, or the shared custom pool (`_Custom`) whose players are
// bound to a sound at each call.
#include "game/audio/SoundPlayer.h"
#include "game/audio/SoundTypes.h"
#include "game/pooling/Pool.h"
#include "game/pooling/PoolTicket.h"

namespace stampede {

struct SoundPlayerPoolTicket : PoolTicket {
    SoundTypes::Sounds sound = SoundTypes::Sounds::_Custom;
    SoundTypes::variationMode mode = SoundTypes::variationMode::none;

    // The template is the sound manager's soundPlayerTemplate.
    SoundPlayerPoolTicket(SoundTypes::Sounds sound, SoundTypes::variationMode mode, Pool::poolType type,
                          int poolAmount, Pool::emptyPoolBehavior emptyBehavior);
};

class SoundPlayerPool : public Pool {
public:
    using Sounds = SoundTypes::Sounds;
    using variationMode = SoundTypes::variationMode;

    SoundPlayerPool(Sounds poolSound, variationMode mode, int poolAmount = 30, poolType type = poolType::Dynamic,
                    emptyPoolBehavior emptyBehavior = emptyPoolBehavior::Expand);
    explicit SoundPlayerPool(const SoundPlayerPoolTicket& ticket);

    Sounds poolSound = Sounds::_Custom;
    variationMode mode() const { return mode_; }
    int lastPlayedID = 0; // shared by every player of a dedicated pool

    // Takes a player (busy, not activated, not playing) configured for one call.
    engine::GameObject* InitiateCustomPlayer(Sounds soundToApply, int ID = -1,
                                             variationMode mode = variationMode::none);
    void SpawnFromCustomPool(Sounds soundToApply, int ID = -1);
    void LogLastPlayedID(int id) { lastPlayedID = id; }

protected:
    void InitializeInstance(engine::GameObject* instance) override;

private:
    variationMode mode_ = variationMode::none;
};

} // namespace stampede
