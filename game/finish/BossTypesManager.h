#pragma once
// Shows the coming boss kind on the start screen (stand-in: remembers the kind and writes its name).
#include "game/core/Singleton.h"
#include "game/finish/BossType.h"

namespace stampede {

class BossTypesManager : public Singleton<BossTypesManager> {
public:
    BossType currentActiveShowcaseBossType = BossType::None;
    template <class V> void Reflect(V&) {}
    void CheckBossTypeChanges();
};

} // namespace stampede
