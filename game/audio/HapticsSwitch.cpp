/*
 * Loads the stored choice, on when nothing is stored, then keeps the flag, the haptics engine and
 * the button's sprite in step on each toggle.
 */
#include "game/audio/HapticsSwitch.h"

#include "engine/platform/Haptics.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/Image.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(HapticsSwitch);

void HapticsSwitch::Awake() {
    isHapticsOn = engine::PlayerPrefs::GetInt(kStoreKey, 1) != 0;
    engine::Haptics::SetEnabled(isHapticsOn);
    Show();
    if (auto* b = hapticsButton.get()) {
        // The listener may outlive this component, so it holds a Ref and checks it at each click.
        engine::Ref<HapticsSwitch> self(this);
        b->onClick.AddListener([self] {
            if (auto* s = self.get()) s->Toggle();
        });
    }
}

void HapticsSwitch::Toggle() {
    isHapticsOn = !isHapticsOn;
    // This has to come before the confirming pulse below, which would otherwise be requested while
    // haptics are still off.
    engine::Haptics::SetEnabled(isHapticsOn);
    engine::PlayerPrefs::SetInt(kStoreKey, isHapticsOn ? 1 : 0);
    // Turning it on answers with a pulse, so the player feels what was switched.
    if (isHapticsOn) engine::Haptics::Selection();
    Show();
}

void HapticsSwitch::Show() {
    if (auto* b = hapticsButton.get())
        if (auto* img = b->GetComponent<engine::Image>()) img->sprite = isHapticsOn ? hapticsActive : hapticsMuted;
}

} // namespace stampede
