#include "engine/ui/UISystem.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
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
    RefreshLayout();
    // A copy: a click handler may reset or feed the input.
    fingers_ = Input::fingers();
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
