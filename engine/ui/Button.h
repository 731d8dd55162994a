#pragma once
// A tap target: a finger that goes down and comes up on the button's graphic (or a child's) calls
// onClick, when the button and every canvas group above it are interactable. The target graphic is
// tinted by the button's state.
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/UIEvent.h"

namespace stampede::engine {

class Button : public Component {
public:
    UIEvent onClick;
    bool interactable = true;
    Ref<Graphic> targetGraphic; // empty: the graphic on the same object
    Color normalColor = Color::white;
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    // Own flag, enabled and active, and every canvas group above allows interaction.
    bool IsInteractable() const;
    bool isPressed() const { return pressCount_ > 0; }
    // Clicks from code (bots): calls onClick when interactable; false otherwise.
    bool Click();

    Graphic* tintTarget() const;
    void RefreshTint();

    void OnEnable() override;
    void OnDisable() override;
    static const std::vector<Button*>& Live();

    template <class V> void Reflect(V& v) {
        v("onClick", onClick);
        v("interactable", interactable);
        v("targetGraphic", targetGraphic);
        v("normalColor", normalColor);
        v("pressedColor", pressedColor);
        v("disabledColor", disabledColor);
    }

private:
    friend class UISystem;
    int pressCount_ = 0;
};

} // namespace stampede::engine
