#pragma once
// The theme-unlock picture of the win screen (stand-in: counts the requests; the animation comes later).
#include "game/core/Singleton.h"

namespace stampede {

class OpenThemeManager : public engine::Component {
public:
    static OpenThemeManager* Instance() { return LookupInstance(_instance); }
    template <class V> void Reflect(V&) {}
    void StartEndUI() { ++started_; }
    int startedCount() const { return started_; }

private:
    static inline engine::Ref<OpenThemeManager> _instance;
    int started_ = 0;
};

} // namespace stampede
