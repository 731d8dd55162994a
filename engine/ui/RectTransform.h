#pragma once
// The layout rectangle of a UI element, as a component next to its object's Transform. The rectangle is
// anchored to the parent's rectangle: anchors (fractions of the parent), a pivot (fraction of its own
// size) and the anchored position / size delta, or equivalently the edge offsets offsetMin (lower left)
// and offsetMax (upper right). It keeps the Transform's local position at the pivot; moving the
// Transform directly (a tween, Instantiate at a screen point) is taken over as the new anchored position.
// Under a screen canvas, world positions are screen pixels (origin bottom left).
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/Rect.h"

namespace stampede::engine {

class RectTransform final : public Component {
public:
    enum class Axis { Horizontal, Vertical };

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 anchoredPosition() const;
    Vector2 sizeDelta() const { return sizeDelta_; }
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetPivot(Vector2 v);
    void SetAnchoredPosition(Vector2 v);
    void SetSizeDelta(Vector2 v);
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    // The Transform's local position (the pivot in the parent's space), kept in step with the layout.
    Vector3 localPosition() const;
    void SetLocalPosition(const Vector3& p);
    Vector3 position() const;
    void SetPosition(const Vector3& p);

    // This element's rectangle in its own space (the pivot at the origin).
    Rect rect() const;
    // The rectangle it is anchored to, in the parent's space (empty without a UI parent).
    Rect parentRect() const;
    // Corners in world space (screen pixels under a canvas): bottom left, top left, top right, bottom right.
    void GetWorldCorners(Vector3 (&corners)[4]) const;
    // Whether a screen point lies inside the rectangle (rotation and scale of the hierarchy included).
    bool ContainsScreenPoint(Vector2 screenPoint) const;
    // A screen point in this element's own space; false when the transform cannot be inverted.
    bool ScreenPointToLocal(Vector2 screenPoint, Vector2& local) const;

    // Puts the Transform where the layout says, taking over a direct move first. Every getter does this;
    // the UI system also does it top-down in any frame where a layout input may have changed, so a
    // parent's change reaches its children.
    void SyncLayout() const;
    void SyncLayout(const Rect& parent) const;
    Rect RectIn(const Rect& parent) const;

    // What the UI system watches to skip quiet frames: the live rectangles, and a count that moves
    // whenever a rectangle's size, anchors or pivot may have changed or one became live.
    static const std::vector<RectTransform*>& Live();
    static uint64_t LayoutSerial() { return layoutSerial_; }
    static void MarkLayoutChanged() { ++layoutSerial_; }

    void OnEnable() override;
    void OnDisable() override;
    ~RectTransform() override;

    template <class V> void Reflect(V& v) {
        ++layoutSerial_; // loaded or copied fields bypass the setters
        if constexpr (std::is_same_v<V, JsonReader>) {
            BeginLoad();
            const float nan = std::numeric_limits<float>::quiet_NaN();
            Vector2 offMin(nan), offMax(nan);
            v("anchorMin", anchorMin_);
            v("anchorMax", anchorMax_);
            v("pivot", pivot_);
            v("anchoredPosition", anchored_);
            v("sizeDelta", sizeDelta_);
            v("offsetMin", offMin);
            v("offsetMax", offMax);
            if (!std::isnan(offMin.x)) ApplyOffsetMin(offMin);
            if (!std::isnan(offMax.x)) ApplyOffsetMax(offMax);
            WriteLayout(parentRect());
        } else {
            // A copy starts from the source's current layout, and knows which local position it matches.
            if constexpr (std::is_same_v<V, FieldCollector>) SyncLayout();
            v("anchorMin", anchorMin_);
            v("anchorMax", anchorMax_);
            v("pivot", pivot_);
            v("anchoredPosition", anchored_);
            v("sizeDelta", sizeDelta_);
            if constexpr (std::is_same_v<V, FieldCollector> || std::is_same_v<V, FieldAssigner>) {
                v("syncedLocal", lastLocal_);
                v("synced", hasLast_);
            }
        }
    }

private:
    friend class UISystem;
    static inline uint64_t layoutSerial_ = 0;
    void Unlist();
    bool DrivenByCanvas() const;
    Vector2 AnchorReference(const Rect& parent) const;
    void BeginLoad();
    void ApplyOffsetMin(Vector2 v);
    void ApplyOffsetMax(Vector2 v);
    void WriteLayout(const Rect& parent) const;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    mutable Vector2 anchored_{0.0f, 0.0f};
    Vector2 sizeDelta_{100.0f, 100.0f};
    mutable Vector2 lastLocal_{0.0f, 0.0f}; // the local x, y this layout last wrote
    mutable bool hasLast_ = false;
    int liveIndex_ = -1;
    uint32_t seenVersion_ = 0; // the Transform's version at the UI system's last walk
};

} // namespace stampede::engine
