#pragma once
// Once per frame, right after input: lays out every canvas, then turns fingers into button presses and
// clicks (down and up on the same button). Works headless; drawing is the render system's part.
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"

namespace stampede::engine {

class Button;
class Graphic;

class UISystem : public EngineSystem {
public:
    UISystem();  // registers with the current engine
    ~UISystem() override;
    UISystem(const UISystem&) = delete;
    UISystem& operator=(const UISystem&) = delete;

    static UISystem* Get() { return current_; }

    void PollInput() override;

    // Walks every canvas now (also done each frame before fingers are handled).
    void RefreshLayout();
    // The topmost element under a screen point that takes hits: raycastTarget set and no canvas group
    // above blocking; nullptr when the point hits no UI.
    Graphic* Raycast(Vector2 screenPoint) const;
    bool IsPointerOverUI(Vector2 screenPoint) const { return Raycast(screenPoint) != nullptr; }
    // The button a hit on this graphic goes to (the first one on it or above it).
    static Button* ButtonFor(Graphic* g);
    const std::vector<UIElement>& elements() const { return elements_; }

private:
    std::vector<UIElement> elements_;
    std::vector<Ref<Graphic>> alive_;
    std::vector<UIElement> scratch_;
    std::vector<Canvas*> canvases_;
    struct Press {
        int finger;
        Ref<Button> button;
    };
    std::vector<Press> presses_;
    std::vector<Finger> fingers_;
    static inline UISystem* current_ = nullptr;
};

} // namespace stampede::engine
