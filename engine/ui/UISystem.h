#pragma once
// Once per frame, right after input: lays out every canvas, then turns fingers into button presses and
// clicks (down and up on the same button). Works headless; drawing is the render system's part.
// The layout walk runs only in frames where it can matter: a finger goes down or up (hits need this
// frame's elements), or a layout input may have changed (a UI transform moved, a rectangle's size or
// anchors were set, something was reparented, shown or added, the screen changed). In other frames
// the walk would write nothing, so it is skipped; when only some elements were moved directly (a label
// following the crowd), those alone take their move over as their anchored position, as the walk would.
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"

namespace stampede::engine {

class Button;
class Graphic;
class RectTransform;

class UISystem : public EngineSystem {
public:
    UISystem();  // registers with the current engine
    ~UISystem() override;
    UISystem(const UISystem&) = delete;
    UISystem& operator=(const UISystem&) = delete;

    static UISystem* Get() { return current_; }

    void PollInput() override;

    // Walks every canvas now (also done before fingers are handled, in frames where it can matter).
    void RefreshLayout();
    // The topmost element under a screen point that takes hits: raycastTarget set and no canvas group
    // above blocking; nullptr when the point hits no UI. Against the elements of the last walk.
    Graphic* Raycast(Vector2 screenPoint) const;
    bool IsPointerOverUI(Vector2 screenPoint) const { return Raycast(screenPoint) != nullptr; }
    // The button a hit on this graphic goes to (the first one on it or above it).
    static Button* ButtonFor(Graphic* g);
    // The elements of the last walk.
    const std::vector<UIElement>& elements() const { return elements_; }
    // Walks done so far (the skipped quiet frames do not count).
    uint64_t layoutWalks() const { return walks_; }

private:
    // True when a walk now would change nothing, or nothing beyond what laying out the moved elements
    // on their own does (which it then does): no layout input changed since the last walk but the
    // positions of some elements under a canvas.
    bool LayoutQuiet();
    // 1: the walk lays this element out (a live canvas above it); 0: it never does (no canvas above);
    // -1: unsure (a switched-off canvas above, where the walk and the element's own layout could
    // disagree about the parent's rectangle).
    static int WalkReaches(const RectTransform* rt);
    void RememberLayout();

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
    bool walked_ = false;
    uint64_t walks_ = 0;
    uint64_t seenLayoutSerial_ = 0;
    int seenScreenW_ = 0, seenScreenH_ = 0;
    static inline UISystem* current_ = nullptr;
};

} // namespace stampede::engine
