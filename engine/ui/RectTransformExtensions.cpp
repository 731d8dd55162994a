/*
 * Changes one edge or one local coordinate of a UI rectangle and keeps the rest: each setter reads
 * the current vector, replaces one component and writes the whole vector back. A null rectangle is
 * logged under the setter's name and otherwise ignored.
 */
#include "engine/ui/RectTransformExtensions.h"

#include "engine/core/Log.h"

namespace stampede::engine {
namespace {
bool Present(RectTransform* rt, const char* what) {
    if (rt) return true;
    Log::Warning(Str("RectTransformExtensions.", what, ": no rect given"));
    return false;
}
} // namespace

void RectTransformExtensions::SetLeft(RectTransform* rt, float left) {
    if (!Present(rt, "SetLeft")) return;
    rt->SetOffsetMin(Vector2(left, rt->offsetMin().y));
}

void RectTransformExtensions::SetRight(RectTransform* rt, float right) {
    if (!Present(rt, "SetRight")) return;
    // A right margin of 20 is stored as x = -20, and a negative margin moves the edge outward. The
    // y part belongs to SetTop and is carried over.
    rt->SetOffsetMax(Vector2(-right, rt->offsetMax().y));
}

void RectTransformExtensions::SetTop(RectTransform* rt, float top) {
    if (!Present(rt, "SetTop")) return;
    rt->SetOffsetMax(Vector2(rt->offsetMax().x, -top));
}

void RectTransformExtensions::SetBottom(RectTransform* rt, float bottom) {
    if (!Present(rt, "SetBottom")) return;
    rt->SetOffsetMin(Vector2(rt->offsetMin().x, bottom));
}

void RectTransformExtensions::SetLocalX(RectTransform* rt, float x) {
    if (!Present(rt, "SetLocalX")) return;
    Vector3 p = rt->localPosition();
    rt->SetLocalPosition(Vector3(x, p.y, p.z));
}

void RectTransformExtensions::SetLocalY(RectTransform* rt, float y) {
    if (!Present(rt, "SetLocalY")) return;
    Vector3 p = rt->localPosition();
    rt->SetLocalPosition(Vector3(p.x, y, p.z));
}

} // namespace stampede::engine
