#include "engine/core/GameObject.h"

#include "engine/core/Scene.h"

namespace stampede::engine {

GameObject::GameObject(std::string n) {
    name = std::move(n);
    auto t = std::make_unique<Transform>();
    t->SetCallbackMask(0);
    transform_ = t.get();
    t->gameObject_ = this;
    // Room for a few components at once: most objects have up to four, and growing from one would
    // reallocate on the second.
    components_.reserve(4);
    components_.push_back(std::move(t));
}

GameObject::~GameObject() {
    // Components go first so none outlives the transform hierarchy it may read.
    while (components_.size() > 1) components_.pop_back();
    children_.clear();
    components_.clear();
}

Component* GameObject::AddComponent(std::unique_ptr<Component> c, std::type_index) {
    Component* raw = c.get();
    Attach(std::move(c), typeid(*raw));
    return raw;
}

void GameObject::Attach(std::unique_ptr<Component> c, std::type_index) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    raw->type_ = &typeid(*raw);
    components_.push_back(std::move(c));
    ++attachSerial_;
    ComponentRegistry::Add(raw, *raw->type_);
    if (!activeInHierarchy_ || !scene_ || !scene_->running()) return;
    raw->awoken_ = true;
    raw->Awake();
    if (raw->enabled_ && activeInHierarchy_ && !raw->destroyQueued_) raw->GoLive();
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    UpdateActiveInHierarchy();
}

void GameObject::BeginConstruction() {
    constructing_ = true;
    UpdateActiveInHierarchy();
}

void GameObject::EndConstruction() {
    constructing_ = false;
    UpdateActiveInHierarchy();
}

void GameObject::UpdateActiveInHierarchy() {
    bool parentActive = true;
    if (Transform* p = transform_->parent()) parentActive = p->gameObject()->activeInHierarchy_;
    UpdateActiveInHierarchy(parentActive);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
    SetActiveInHierarchy(activeSelf_ && parentActive && !constructing_ && !destroyQueued_);
}

void GameObject::SetActiveInHierarchy(bool on) {
    if (activeInHierarchy_ == on) {
        return;
    }
    activeInHierarchy_ = on;
    const bool running = scene_ && scene_->running();
    if (on && running) {
        // The transform first, without the calls: it has no callbacks, no per-frame lists and no Start,
        // and nine objects in ten hold nothing else (bones, sockets, effect anchors).
        if (Component* t = transform_; !t->destroyQueued_) {
            t->awoken_ = true;
            if (t->enabled_) t->live_ = t->started_ = true;
        }
        // Index loop: Awake may add components.
        for (size_t i = 1; i < components_.size() && activeInHierarchy_; ++i) {
            Component* c = components_[i].get();
            if (c->destroyQueued_) continue;
            if (!c->awoken_) {
                c->awoken_ = true;
                c->Awake();
            }
            if (c->enabled_ && activeInHierarchy_) c->GoLive();
        }
    } else if (!on) {
        for (size_t i = 0; i < components_.size(); ++i) components_[i]->GoDead();
    }
    // Children follow; by index, since callbacks may reparent (no copy: spawning from pools stays allocation-free).
    // The owned list, in the transform's order, hands over each child without reading its transform, and
    // this object is the parent of whatever stands in it.
    if (children_.empty()) return; // most objects: nothing to guard below
    Ref<GameObject> self(this);
    for (size_t i = 0; self && i < children_.size(); ++i) children_[i]->UpdateActiveInHierarchy(activeInHierarchy_);
}

bool GameObject::SendMessage(std::string_view method) {
    bool handled = false;
    // A receiver may destroy this object or its components; stop as soon as that happens.
    Ref<GameObject> self(this);
    for (size_t i = 0; self && i < components_.size(); ++i) {
        Ref<Component> c(components_[i].get());
        if (c->isActiveAndEnabled() && c->OnMessage(method)) handled = true;
    }
    return handled;
}

bool GameObject::SendMessage(std::string_view method, const MessageArgument& arg) {
    if (arg.empty()) return SendMessage(method);
    if (method == "SetActive" && arg.kind == MessageArgument::Kind::Bool) {
        SetActive(arg.boolValue);
        return true;
    }
    bool handled = false;
    Ref<GameObject> self(this);
    for (size_t i = 0; self && i < components_.size(); ++i) {
        Ref<Component> c(components_[i].get());
        if (c->isActiveAndEnabled() && c->OnMessageWithArgument(method, arg)) handled = true;
    }
    return handled;
}

} // namespace stampede::engine
