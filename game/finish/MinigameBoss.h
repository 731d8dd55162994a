#pragma once
// The level's boss fighter (stand-in until the fight exists: carries its kind and its referee).
#include "engine/core/Component.h"
#include "game/finish/BossType.h"

namespace stampede {

class MinigameController;

class MinigameBoss : public engine::Component {
public:
    BossType bossType = BossType::Godzilla;
    engine::Ref<MinigameController> minigameController;
    float charHealth = 100.0f;
    float charMaxHealth = 100.0f;

    template <class V> void Reflect(V& v) {
        v("bossType", bossType);
        v("charHealth", charHealth);
        v("charMaxHealth", charMaxHealth);
    }
};

} // namespace stampede
