/*
 * Derives a canvas's scale from the screen size and flattens the objects below it into a draw
 * list. Layout puts that scale on the transform, Collect then walks the tree depth first with
 * group alpha and flags handed down, and Build turns the list into triangles. Enabled canvases
 * share one list, from which DrawOrder picks and sorts the roots.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentCast.h"
#include "engine/core/GameObject.h"
#include "engine/input/Screen.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/EnumJson.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIMesh.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(Canvas);

namespace {
std::vector<Canvas*>& LiveList() {
    static std::vector<Canvas*> v;
    return v;
}
const std::pair<ScreenMatchMode, const char*> kMatchNames[] = {{ScreenMatchMode::MatchWidthOrHeight, "MatchWidthOrHeight"},
                                                                {ScreenMatchMode::Expand, "Expand"},
                                                                {ScreenMatchMode::Shrink, "Shrink"}};

// Passed by value, so what a group changes reaches its own subtree and not its siblings.
struct WalkState {
    float alpha;
    bool ray;
    bool interact;
};

// Emits an object's graphics before those of its children, so children land later in the list than
// their parent, and later siblings after earlier ones with their whole subtrees.
void Walk(const GameObject* go, const Rect& parentRect, WalkState s, std::vector<UIElement>& out, bool isCanvasRoot,
          const Rect& canvasRect) {
    if (!go->activeInHierarchy()) return;
    const RectTransform* rt = nullptr;
    const CanvasGroup* group = nullptr;
    const Canvas* nested = nullptr;
    bool anyGraphic = false;
    // Remembered casts: this walk runs twice a frame over every live UI object.
    for (const auto& c : go->components()) {
        if (!rt) rt = ComponentCast<RectTransform>(c.get());
        if (!group)
            if (auto* g = ComponentCast<CanvasGroup>(c.get()); g && g->enabled()) group = g;
        // The root skips this search, or it would find itself and be treated as nested.
        if (!isCanvasRoot && !nested)
            if (auto* n = ComponentCast<Canvas>(c.get()); n && n->isActiveAndEnabled()) nested = n;
        anyGraphic = anyGraphic || ComponentCast<Graphic>(c.get());
    }
    if (group) {
        // Starts afresh instead of multiplying: with 0.5 above and 0.8 here, the subtree gets 0.8
        // rather than 0.4.
        if (group->ignoreParentGroups) s = {Mathf::Clamp01(group->alpha), group->blocksRaycasts, group->interactable};
        else s = {s.alpha * Mathf::Clamp01(group->alpha), s.ray && group->blocksRaycasts, s.interact && group->interactable};
    }
    Rect mine;
    bool hasRect = false;
    if (isCanvasRoot) {
        mine = canvasRect;
        hasRect = true;
    } else if (nested) {
        // A canvas inside another covers the screen too and draws in its parent's order.
        nested->Layout();
        mine = nested->rootRect();
        hasRect = true;
    } else if (rt) {
        // Must run before the matrix is read below and before the children are walked, since both
        // depend on this object's placement.
        rt->SyncLayout(parentRect);
        mine = rt->RectIn(parentRect);
        hasRect = true;
    }
    if (hasRect && anyGraphic) {
        const glm::mat4& m = go->transform()->localToWorldMatrix();
        for (const auto& c : go->components())
            if (auto* g = ComponentCast<Graphic>(c.get()); g && g->isActiveAndEnabled())
                out.push_back({g, mine, m, s.alpha, s.ray, s.interact});
    }
    // An object without a rect hands its children a default Rect, not the one it got from its own
    // parent.
    for (const Transform* ch : go->transform()->children())
        Walk(ch->gameObject(), hasRect ? mine : Rect(), s, out, false, canvasRect);
}
} // namespace

void to_json(nlohmann::json& j, const ScreenMatchMode& m) { EnumToJson(j, m, kMatchNames); }
void from_json(const nlohmann::json& j, ScreenMatchMode& m) { EnumFromJson(j, m, kMatchNames); }

const std::vector<Canvas*>& Canvas::Live() { return LiveList(); }

void Canvas::OnEnable() {
    if (std::find(LiveList().begin(), LiveList().end(), this) == LiveList().end()) LiveList().push_back(this);
    RectTransform::MarkLayoutChanged();
    Layout();
}
void Canvas::OnDisable() {
    std::erase(LiveList(), this);
    RectTransform::MarkLayoutChanged();
}

float Canvas::scaleFactor() const {
    const float w = float(Screen::width()), h = float(Screen::height());
    // A reference axis of zero or less falls back to the default, which keeps the divisions below
    // from dividing by zero.
    const float rw = referenceResolution.x > 0 ? referenceResolution.x : 1080.0f;
    const float rh = referenceResolution.y > 0 ? referenceResolution.y : 1920.0f;
    const float sx = w / rw, sy = h / rh;
    switch (screenMatchMode) {
    // A 2160 x 1920 screen against 1080 x 1920 gives sx = 2 and sy = 1: Expand takes 1 and has
    // 2160 x 1920 units, Shrink takes 2 and has 1080 x 960.
    case ScreenMatchMode::Expand: return std::min(sx, sy);
    case ScreenMatchMode::Shrink: return std::max(sx, sy);
    case ScreenMatchMode::MatchWidthOrHeight: {
        // Blending in log space keeps 0.5 symmetric between halving and doubling.
        const float t = Mathf::Clamp01(matchWidthOrHeight);
        // With sx = 0.5, sy = 2 and t = 0.5 the logs are -1 and 1, their middle is 0 and the scale
        // is 1; a plain blend would give 1.25.
        return std::exp2(Mathf::Lerp(std::log2(sx), std::log2(sy), t));
    }
    }
    return std::min(sx, sy);
}

Rect Canvas::rootRect() const {
    const float s = scaleFactor();
    const Vector2 size(float(Screen::width()) / s, float(Screen::height()) / s);
    // A 540 x 960 screen at scale 0.5 gives size 1080 x 1920 with its corner at (-540, -960).
    return Rect(-size * 0.5f, size);
}

Vector2 Canvas::ScreenToCanvas(Vector2 p) const {
    return (p - Vector2(float(Screen::width()), float(Screen::height())) * 0.5f) / scaleFactor();
}

Vector2 Canvas::CanvasToScreen(Vector2 p) const {
    return p * scaleFactor() + Vector2(float(Screen::width()), float(Screen::height())) * 0.5f;
}

void Canvas::Layout() const {
    Transform* t = transform();
    const Vector3 pos(float(Screen::width()) * 0.5f, float(Screen::height()) * 0.5f, 0.0f);
    const float s = scaleFactor();
    // Each setter runs only when its value differs, so a canvas that is already in place leaves
    // its transform untouched.
    if (t->position() != pos) t->SetPosition(pos);
    if (t->rotation() != Quaternion(1, 0, 0, 0)) t->SetRotation(Quaternion(1, 0, 0, 0));
    // Scale in world terms, so a canvas below a scaled object still maps its units to pixels.
    const Vector3 ps = t->parent() ? t->parent()->lossyScale() : Vector3(1.0f);
    // Dividing cancels the parent's scale: s = 0.5 below a parent scaled by 2 needs a local 0.25.
    // An axis the parent has flattened to zero takes s itself.
    const Vector3 want(ps.x != 0 ? s / ps.x : s, ps.y != 0 ? s / ps.y : s, 1.0f);
    if (t->localScale() != want) t->SetLocalScale(want);
}

// Starts at the parent, so the canvas does not find itself; a disabled canvas above does not
// count.
bool Canvas::isRootCanvas() const {
    for (const Transform* p = transform()->parent(); p; p = p->parent())
        if (const Canvas* c = p->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) return false;
    return true;
}

void Canvas::Collect(std::vector<UIElement>& out) const {
    out.clear();
    Layout();
    // The walk starts at full alpha with both flags set, so groups on objects above the canvas
    // play no part in the list.
    Walk(gameObject(), Rect(), {1.0f, true, true}, out, true, rootRect());
}

void Canvas::Build(UIMesh& mesh) const {
    // The member keeps its capacity between builds, which spares an allocation per frame once it
    // has grown.
    Collect(scratch_);
    for (const UIElement& e : scratch_) {
        Color tint = e.graphic->color * e.graphic->stateTint;
        tint.a *= e.alpha;
        // Invisible elements cost no triangles, yet they stay in the list that Collect returns.
        if (tint.a <= 0.0f) continue;
        e.graphic->Populate(mesh, e.rect, e.toScreen, tint);
    }
}

// Canvases with equal sortingOrder keep the order in which they were enabled, because only a
// strictly smaller one moves ahead.
void Canvas::DrawOrder(std::vector<Canvas*>& out) {
    out.clear();
    for (Canvas* c : LiveList())
        if (c->isRootCanvas()) out.push_back(c);
    // A stable insertion sort: a handful of canvases, and std::stable_sort takes a heap buffer every call.
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t j = i; j > 0 && out[j]->sortingOrder < out[j - 1]->sortingOrder; --j)
            std::swap(out[j], out[j - 1]);
}

} // namespace stampede::engine
