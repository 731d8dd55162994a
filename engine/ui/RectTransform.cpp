/*
 * Computes a UI element's rectangle from its parent's and keeps the Transform's local position in
 * step with it. WriteLayout pushes the anchored position into the Transform; SyncLayout first
 * checks whether the Transform was moved directly and, if so, turns that move into a new anchored
 * position. The layout setters share one order: bump the serial, fetch the parent rectangle, sync,
 * change the field, write. An object carrying a Canvas takes its rectangle from it, and the layout
 * leaves its Transform alone.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(RectTransform);

namespace {
// Never destroyed (elements of static scenes leave it at exit); room for a whole UI, so showing
// elements in play does not grow it.
std::vector<RectTransform*>& LiveList() {
    static auto* v = [] {
        auto* list = new std::vector<RectTransform*>();
        list->reserve(1024);
        return list;
    }();
    return *v;
}
} // namespace

const std::vector<RectTransform*>& RectTransform::Live() { return LiveList(); }

void RectTransform::OnEnable() {
    ++layoutSerial_; // shown again: its parent may have changed size while it was hidden
    // Still listed if OnDisable kept it, so it must not be added twice.
    if (liveIndex_ >= 0) return;
    liveIndex_ = int(LiveList().size());
    LiveList().push_back(this);
}

void RectTransform::OnDisable() {
    // Switched off on an active object, the walk still lays it out: keep watching it.
    if (gameObject() && gameObject()->activeInHierarchy()) return;
    Unlist();
}

RectTransform::~RectTransform() { Unlist(); }

void RectTransform::Unlist() {
    if (liveIndex_ < 0) return;
    ++layoutSerial_; // removed from a live object, its children now measure against another rectangle
    auto& v = LiveList();
    // Swaps in the last entry for constant-time removal, so list order is not kept. The last entry
    // swaps with itself, which is why liveIndex_ is cleared only afterwards.
    v[size_t(liveIndex_)] = v.back();
    v[size_t(liveIndex_)]->liveIndex_ = liveIndex_;
    v.pop_back();
    liveIndex_ = -1;
}

bool RectTransform::DrivenByCanvas() const { return gameObject() && gameObject()->GetComponent<Canvas>() != nullptr; }

Rect RectTransform::parentRect() const {
    if (!gameObject()) return Rect();
    Transform* p = transform()->parent();
    if (!p) return Rect();
    GameObject* pg = p->gameObject();
    if (const Canvas* c = pg->GetComponent<Canvas>()) return c->rootRect();
    // That rect() asks its own parent in turn, so the lookup climbs until a Canvas, or a parent
    // with neither component, ends it.
    if (const RectTransform* rt = pg->GetComponent<RectTransform>()) return rt->rect();
    return Rect();
}

// The point in the parent's space that anchored_ is measured from. With a parent spanning x -200
// to 200, anchors 0 and 1 and pivot 0.5 give 0; with both anchors at 1 it is 200 whatever the
// pivot.
Vector2 RectTransform::AnchorReference(const Rect& pr) const {
    const Vector2 a0 = pr.min() + anchorMin_ * pr.size();
    const Vector2 a1 = pr.min() + anchorMax_ * pr.size();
    return a0 + (a1 - a0) * pivot_;
}

// A parent 400 wide, anchors 0 and 1 and sizeDelta -20 give a width of 380; pivot 0.5 then puts
// the left edge at -190.
Rect RectTransform::RectIn(const Rect& pr) const {
    const Vector2 size = (anchorMax_ - anchorMin_) * pr.size() + sizeDelta_;
    return Rect(-pivot_ * size, size);
}

Rect RectTransform::rect() const {
    if (const Canvas* c = gameObject() ? gameObject()->GetComponent<Canvas>() : nullptr) return c->rootRect();
    return RectIn(parentRect());
}

void RectTransform::WriteLayout(const Rect& pr) const {
    if (!gameObject() || DrivenByCanvas()) return;
    Transform* t = transform();
    const Vector3 lp = t->localPosition();
    const Vector2 want = AnchorReference(pr) + anchored_;
    // Writes only on a real difference and keeps z, which the layout does not control. SyncLayout
    // compares exactly, so lastLocal_ must hold the very value written.
    if (want.x != lp.x || want.y != lp.y) t->SetLocalPosition(Vector3(want, lp.z));
    lastLocal_ = want;
    hasLast_ = true;
}

void RectTransform::SyncLayout(const Rect& pr) const {
    if (!gameObject() || DrivenByCanvas()) return;
    const Vector3 lp = transform()->localPosition();
    // Moved since the last layout, or placed before this rectangle was ever laid out.
    const bool moved = hasLast_ ? (lp.x != lastLocal_.x || lp.y != lastLocal_.y) : (lp.x != 0.0f || lp.y != 0.0f);
    if (moved) {
        // Keep the Transform exactly where it was put.
        anchored_ = Vector2(lp) - AnchorReference(pr);
        // Recording the adopted position stops the next sync from seeing the same move again.
        lastLocal_ = Vector2(lp);
        hasLast_ = true;
        return;
    }
    WriteLayout(pr);
}

void RectTransform::SyncLayout() const { SyncLayout(parentRect()); }

void RectTransform::BeginLoad() {
    // Takes over an authored Transform position (or a move since the last layout) before fields are read.
    if (gameObject()) SyncLayout();
}

Vector2 RectTransform::anchoredPosition() const {
    SyncLayout();
    return anchored_;
}

Vector2 RectTransform::offsetMin() const {
    SyncLayout();
    return anchored_ - sizeDelta_ * pivot_;
}

Vector2 RectTransform::offsetMax() const {
    SyncLayout();
    return anchored_ + sizeDelta_ * (Vector2(1.0f) - pivot_);
}

// Moves the lower-left edge while offsetMax stays fixed; anchored_ must already be synced. With
// pivot 0.5, size 100 and anchored 0, offsetMin is -50; setting -30 gives offset 20, size 80 and
// anchored 10, and offsetMax is still 50.
void RectTransform::ApplyOffsetMin(Vector2 v) {
    const Vector2 offset = v - (anchored_ - sizeDelta_ * pivot_);
    sizeDelta_ -= offset;
    anchored_ += offset * (Vector2(1.0f) - pivot_);
}

// Here offsetMin stays fixed, because the pivot's share of the growth goes into anchored_.
void RectTransform::ApplyOffsetMax(Vector2 v) {
    const Vector2 offset = v - (anchored_ + sizeDelta_ * (Vector2(1.0f) - pivot_));
    sizeDelta_ += offset;
    anchored_ += offset * pivot_;
}

void RectTransform::SetOffsetMin(Vector2 v) {
    ++layoutSerial_;
    const Rect pr = parentRect();
    SyncLayout(pr);
    ApplyOffsetMin(v);
    WriteLayout(pr);
}

void RectTransform::SetOffsetMax(Vector2 v) {
    ++layoutSerial_;
    const Rect pr = parentRect();
    SyncLayout(pr);
    ApplyOffsetMax(v);
    WriteLayout(pr);
}

void RectTransform::SetAnchorMin(Vector2 v) {
    ++layoutSerial_;
    const Rect pr = parentRect();
    // Syncing before the change converts a pending direct move under the old anchors; afterwards
    // it would be measured against the new ones.
    SyncLayout(pr);
    anchorMin_ = v;
    WriteLayout(pr);
}

void RectTransform::SetAnchorMax(Vector2 v) {
    ++layoutSerial_;
    const Rect pr = parentRect();
    SyncLayout(pr);
    anchorMax_ = v;
    WriteLayout(pr);
}

void RectTransform::SetPivot(Vector2 v) {
    ++layoutSerial_;
    const Rect pr = parentRect();
    SyncLayout(pr);
    pivot_ = v;
    WriteLayout(pr);
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
    ++layoutSerial_;
    const Rect pr = parentRect();
    SyncLayout(pr);
    anchored_ = v;
    WriteLayout(pr);
}

void RectTransform::SetSizeDelta(Vector2 v) {
    ++layoutSerial_;
    const Rect pr = parentRect();
    SyncLayout(pr);
    sizeDelta_ = v;
    WriteLayout(pr);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    ++layoutSerial_;
    const Rect pr = parentRect();
    SyncLayout(pr);
    const int i = axis == Axis::Horizontal ? 0 : 1;
    // Solves RectIn for sizeDelta: anchors 0 and 1 in a parent 400 wide and a wanted 300 give
    // -100.
    sizeDelta_[i] = size - (anchorMax_[i] - anchorMin_[i]) * pr.size()[i];
    WriteLayout(pr);
}

Vector3 RectTransform::localPosition() const {
    SyncLayout();
    return transform()->localPosition();
}

void RectTransform::SetLocalPosition(const Vector3& p) {
    transform()->SetLocalPosition(p);
    SyncLayout();
}

Vector3 RectTransform::position() const {
    SyncLayout();
    return transform()->position();
}

void RectTransform::SetPosition(const Vector3& p) {
    transform()->SetPosition(p);
    SyncLayout();
}

void RectTransform::GetWorldCorners(Vector3 (&c)[4]) const {
    // Syncing may move the Transform, so it comes before reading the matrix.
    SyncLayout();
    const Rect r = rect();
    const glm::mat4& m = transform()->localToWorldMatrix();
    const Vector2 p[4] = {{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
    for (int i = 0; i < 4; ++i) c[i] = Vector3(m * glm::vec4(p[i], 0.0f, 1.0f));
}

bool RectTransform::ScreenPointToLocal(Vector2 s, Vector2& local) const {
    SyncLayout();
    const glm::mat4& m = transform()->localToWorldMatrix();
    // Only the plane's 2D part matters for a flat screen canvas.
    const glm::mat3 a(glm::vec3(m[0].x, m[0].y, 0), glm::vec3(m[1].x, m[1].y, 0), glm::vec3(m[3].x, m[3].y, 1));
    const float det = glm::determinant(a);
    // A near-zero determinant means the element is scaled flat or turned edge-on; local is then
    // left untouched.
    if (std::abs(det) < 1e-12f) return false;
    const glm::vec3 l = glm::inverse(a) * glm::vec3(s, 1.0f);
    local = Vector2(l);
    return true;
}

bool RectTransform::ContainsScreenPoint(Vector2 s) const {
    Vector2 l;
    if (!ScreenPointToLocal(s, l)) return false;
    return rect().Contains(l);
}

} // namespace stampede::engine
