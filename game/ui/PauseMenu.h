#pragma once
// The in-game pause button and panel. The buttons themselves are authored calls (ChangeCanPlay with
// false or true, and the panel's SetActive); this only keeps the pause button out of reach while the
// crowd is not running, so a resume can never start play that the game itself had stopped.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace stampede {

class PauseMenu : public engine::Component {
public:
    engine::Ref<engine::GameObject> pauseButton;
    engine::Ref<engine::GameObject> panel;

    template <class V> void Reflect(V& v) {
        v("pauseButton", pauseButton);
        v("panel", panel);
    }

    void Update() override;
};

} // namespace stampede
