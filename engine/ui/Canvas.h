#pragma once
// A screen-space UI root. It scales its elements from a reference resolution (1080 x 1920 portrait):
// Expand (the default) picks the smaller of the width and height ratios, so everything laid out for the
// reference stays on screen at any window shape; MatchWidthOrHeight blends the two ratios. The canvas
// object sits at the screen centre with that scale, so world positions below it are screen pixels.
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/ui/Rect.h"

namespace stampede::engine {

class Graphic;
class UIMesh;

enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

// One drawable element in draw order, as the canvas walk finds it.
struct UIElement {
    Graphic* graphic = nullptr;
    Rect rect;                  // in the element's own space
    glm::mat4 toScreen{1.0f};   // own space to screen pixels
    float alpha = 1.0f;         // product of the canvas groups above
    bool raycastable = true;    // no group above blocks fingers
    bool interactable = true;   // no group above disables interaction
};

class Canvas : public Component {
public:
    Vector2 referenceResolution{1080.0f, 1920.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;
    float matchWidthOrHeight = 0.0f; // 0: match width, 1: match height (MatchWidthOrHeight only)
    int sortingOrder = 0;            // canvases draw in increasing order

    float scaleFactor() const;
    // The canvas rectangle in its own units (screen size / scale), centred on the origin.
    Rect rootRect() const;
    Vector2 ScreenToCanvas(Vector2 screen) const;
    Vector2 CanvasToScreen(Vector2 canvasPoint) const;

    // Places the canvas object at the screen centre with the current scale.
    void Layout() const;
    // Every drawable element below this canvas in draw order (layout refreshed on the way).
    void Collect(std::vector<UIElement>& out) const;
    // Collect, then the triangles of every element.
    void Build(UIMesh& mesh) const;
    // True unless another canvas is above it in the hierarchy (nested canvases draw with their root).
    bool isRootCanvas() const;

    static const std::vector<Canvas*>& Live();
    // Root canvases in drawing order.
    static void DrawOrder(std::vector<Canvas*>& out);

    void OnEnable() override;
    void OnDisable() override;

    template <class V> void Reflect(V& v) {
        v("referenceResolution", referenceResolution);
        v("screenMatchMode", screenMatchMode);
        v("matchWidthOrHeight", matchWidthOrHeight);
        v("sortingOrder", sortingOrder);
    }

private:
    friend class UISystem;
    mutable std::vector<UIElement> scratch_;
    uint32_t seenVersion_ = 0; // the Transform's version at the UI system's last walk
};

void to_json(nlohmann::json& j, const ScreenMatchMode& m);
void from_json(const nlohmann::json& j, ScreenMatchMode& m);

} // namespace stampede::engine
