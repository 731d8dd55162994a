#pragma once
// The level's merge manager (stand-in until merge and dissolve exist).
#include "engine/core/Component.h"
#include "game/merge/MergeStateManager.h"

namespace stampede {

class MergeManager : public engine::Component {
public:
    MergeStateManager currentMergeState = MergeStateManager::Free;
    template <class V> void Reflect(V&) {}
    void StartMerge() {}
    void StartDissolve() {}
};

} // namespace stampede
