/*
 * Keeps the list of enabled buttons and turns a button's state into the tint of its graphic.
 * Enabling lists and tints the button; disabling unlists it, forgets its presses and resets the
 * tint to white. Clicks and tints both ask IsInteractable, which also consults the canvas groups
 * above.
 */
#include "engine/ui/Button.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/CanvasGroup.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(Button);

namespace {
std::vector<Button*>& LiveList() {
    static std::vector<Button*> v;
    return v;
}
} // namespace

const std::vector<Button*>& Button::Live() { return LiveList(); }

void Button::OnEnable() {
    if (std::find(LiveList().begin(), LiveList().end(), this) == LiveList().end()) LiveList().push_back(this);
    RefreshTint();
}

void Button::OnDisable() {
    std::erase(LiveList(), this);
    pressCount_ = 0;
    if (Graphic* g = tintTarget()) g->stateTint = Color::white;
}

bool Button::IsInteractable() const {
    return interactable && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(gameObject());
}

bool Button::Click() {
    if (!IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

Graphic* Button::tintTarget() const {
    if (Graphic* g = targetGraphic.get()) return g;
    return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr;
}

void Button::RefreshTint() {
    Graphic* g = tintTarget();
    if (!g) return;
    // Disabled wins over pressed, so a button held down while a group turns it off shows
    // disabledColor.
    g->stateTint = !IsInteractable() ? disabledColor : isPressed() ? pressedColor : normalColor;
}

} // namespace stampede::engine
