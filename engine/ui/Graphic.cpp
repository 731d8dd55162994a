/*
 * Looks up the element's RectTransform on its own object, giving null without one.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace stampede::engine {

RectTransform* Graphic::rectTransform() const { return gameObject() ? gameObject()->GetComponent<RectTransform>() : nullptr; }

} // namespace stampede::engine
