#pragma once
// Base of the UI elements that draw (Image, Text): a colour, whether fingers can hit it, and the
// triangles it adds to its canvas. Elements draw in hierarchy order: parents before children, siblings
// in order, so later ones are on top and take the hits first.
#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/ui/Rect.h"

namespace stampede::engine {

class RectTransform;
class UIMesh;

class Graphic : public Component {
public:
    Color color = Color::white;
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    // Button state colour multiplied into the element's colour (set by a Button targeting it).
    Color stateTint = Color::white;

    // Adds this element's triangles: `r` is its rectangle in its own space, `toScreen` maps that space to
    // screen pixels, `tint` is the colour after state tint and canvas-group alpha.
    virtual void Populate(UIMesh& mesh, const Rect& r, const glm::mat4& toScreen, const Color& tint) = 0;

protected:
    template <class V> void ReflectGraphic(V& v) {
        v("color", color);
        v("raycastTarget", raycastTarget);
    }
};

} // namespace stampede::engine
