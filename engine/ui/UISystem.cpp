#include "engine/ui/UISystem.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Graphic.h"

namespace stampede::engine {

UISystem::UISystem() {
    order = -900;
    current_ = this;
    if (Engine* e = Engine::Get()) e->AddSystem(this);
}

UISystem::~UISystem() {
    if (Engine* e = Engine::Get()) e->RemoveSystem(this);
    if (current_ == this) current_ = nullptr;
}

void UISystem::RefreshLayout() {
    elements_.clear();
    alive_.clear();
    Canvas::DrawOrder(canvases_);
    for (const Canvas* c : canvases_) {
        c->Collect(scratch_);
        elements_.insert(elements_.end(), scratch_.begin(), scratch_.end());
    }
    for (const UIElement& e : elements_) alive_.emplace_back(e.graphic);
    ++walks_;
    RememberLayout();
}

void UISystem::RememberLayout() {
    walked_ = true;
    seenLayoutSerial_ = RectTransform::LayoutSerial();
    seenScreenW_ = Screen::width();
    seenScreenH_ = Screen::height();
    for (Canvas* c : Canvas::Live()) c->seenVersion_ = c->transform()->version();
    for (RectTransform* rt : RectTransform::Live()) rt->seenVersion_ = rt->transform()->version();
}

bool UISystem::LayoutQuiet() {
    // A reparented element shows as a moved transform (a new parent always marks it changed).
    if (!walked_ || seenScreenW_ != Screen::width() || seenScreenH_ != Screen::height()) return false;
    // What the walk does to canvases first (their scale may follow a changed field), so a change shows
    // as a moved transform below.
    for (const Canvas* c : Canvas::Live()) c->Layout();
    if (seenLayoutSerial_ != RectTransform::LayoutSerial()) return false;
    for (const Canvas* c : Canvas::Live())
        if (c->transform()->version() != c->seenVersion_) return false;
    // Moving an element changes no rectangle, so the walk would only take the move over on the element
    // itself (its children's transforms moved with it and their layout still holds).
    // Done as found: should a walk follow after all, it finds these already taken over.
    for (RectTransform* rt : RectTransform::Live()) {
        if (rt->transform()->version() == rt->seenVersion_) continue;
        const int reach = WalkReaches(rt);
        if (reach < 0) return false;
        if (reach > 0) rt->SyncLayout(); // else: its own getters lay it out when read, as before
        rt->seenVersion_ = rt->transform()->version();
    }
    return true;
}

int UISystem::WalkReaches(const RectTransform* rt) {
    for (const Transform* t = rt->transform()->parent(); t; t = t->parent())
        if (const Canvas* c = t->gameObject()->GetComponent<Canvas>()) return c->isActiveAndEnabled() ? 1 : -1;
    return 0;
}

Graphic* UISystem::Raycast(Vector2 s) const {
    for (size_t i = elements_.size(); i-- > 0;) {
        const UIElement& e = elements_[i];
        Graphic* g = alive_[i].get();
        if (!g || !g->raycastTarget || !e.raycastable || !g->isActiveAndEnabled()) continue;
        const glm::mat4& m = e.toScreen;
        const glm::mat3 a(glm::vec3(m[0].x, m[0].y, 0), glm::vec3(m[1].x, m[1].y, 0), glm::vec3(m[3].x, m[3].y, 1));
        if (std::abs(glm::determinant(a)) < 1e-12f) continue;
        const Vector2 local(glm::inverse(a) * glm::vec3(s, 1.0f));
        if (e.rect.Contains(local)) return g;
    }
    return nullptr;
}

Button* UISystem::ButtonFor(Graphic* g) {
    if (!g) return nullptr;
    for (const Transform* t = g->transform(); t; t = t->parent())
        if (Button* b = t->gameObject()->GetComponent<Button>(); b && b->enabled()) return b;
    return nullptr;
}

void UISystem::PollInput() {
    // A copy: a click handler may reset or feed the input.
    fingers_ = Input::fingers();
    bool hits = false;
    for (const Finger& f : fingers_) hits = hits || f.down || f.up;
    if (hits || !LayoutQuiet()) RefreshLayout();
    for (const Finger& f : fingers_) {
        if (f.down) {
            Button* b = ButtonFor(Raycast(f.screenPosition));
            if (b && b->IsInteractable()) {
                presses_.push_back({f.index, b});
                ++b->pressCount_;
            }
        }
        if (f.up) {
            for (size_t i = 0; i < presses_.size(); ++i) {
                if (presses_[i].finger != f.index) continue;
                Ref<Button> pressed = presses_[i].button;
                presses_.erase(presses_.begin() + long(i));
                Button* b = pressed.get();
                if (!b) break;
                if (b->pressCount_ > 0) --b->pressCount_;
                // A click needs the lift on the same button, still interactable; a cancel never clicks.
                if (!f.canceled && ButtonFor(Raycast(f.screenPosition)) == b && b->IsInteractable()) b->onClick.Invoke();
                break;
            }
        }
    }
    // Presses whose finger vanished without a lift (the input was reset) are dropped.
    std::erase_if(presses_, [](const Press& p) {
        if (p.button && Input::GetFinger(p.finger)) return false;
        if (Button* b = p.button.get(); b && b->pressCount_ > 0) --b->pressCount_;
        return true;
    });
    for (Button* b : Button::Live()) b->RefreshTint();
}

} // namespace stampede::engine
