#pragma once
// Edge and position setters for UI rectangles. Right and top are distances inward from the parent's
// edges, so they are stored negated in the upper-right offset.
#include "engine/ui/RectTransform.h"

namespace stampede::engine {

class RectTransformExtensions {
public:
    static void SetLeft(RectTransform* rt, float left);     // offsetMin = (left, old y)
    static void SetRight(RectTransform* rt, float right);   // offsetMax = (-right, old y)
    static void SetTop(RectTransform* rt, float top);       // offsetMax = (old x, -top)
    static void SetBottom(RectTransform* rt, float bottom); // offsetMin = (old x, bottom)
    static void SetLocalX(RectTransform* rt, float newX);   // localPosition = (newX, old y, old z)
    static void SetLocalY(RectTransform* rt, float newY);   // localPosition = (old x, newY, old z)
};

} // namespace stampede::engine
