#pragma once
// The haptics switch of the start screen, beside the music and effects switches: turns the vibration
// pulses on and off, shows the state on its button and keeps the choice in the store ("hapticsOn").
#include <memory>
#include <string_view>

#include "engine/ui/Button.h"
#include "engine/ui/Sprite.h"
#include "game/core/Singleton.h"

namespace stampede {

class HapticsSwitch : public Singleton<HapticsSwitch> {
public:
    static constexpr std::string_view kStoreKey = "hapticsOn";

    engine::Ref<engine::Button> hapticsButton;
    std::shared_ptr<engine::Sprite> hapticsActive, hapticsMuted;
    bool isHapticsOn = true;

    template <class V> void Reflect(V& v) {
        v("hapticsButton", hapticsButton);
        v("hapticsActive", hapticsActive);
        v("hapticsMuted", hapticsMuted);
    }

    void Awake() override;
    void Toggle();

private:
    void Show();
};

} // namespace stampede
