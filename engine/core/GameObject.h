#pragma once
// A named node of the scene: owns its Transform, its components and its children.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/ComponentCast.h"
#include "engine/core/Transform.h"

namespace stampede::engine {

class Scene;

// A layer reads and assigns like an int; a real change bumps one global serial, so what caches layers
// (the physics queries' view of the moving bodies) knows when to look again.
class LayerValue {
public:
    LayerValue() = default;
    LayerValue(int v) : v_(v) {} // NOLINT: reads like the int it was
    LayerValue& operator=(int v) {
        if (v != v_) {
            v_ = v;
            ++serial_;
        }
        return *this;
    }
    LayerValue& operator=(const LayerValue& o) { return *this = o.v_; }
    operator int() const { return v_; } // NOLINT
    // The live value, for readers that keep a pointer to it.
    const int* live() const { return &v_; }
    static uint64_t Serial() { return serial_; }

private:
    int v_ = 0;
    static inline uint64_t serial_ = 0;
};

class GameObject final : public Object {
    // What activation reads of every object, first and together: a big copy going live walks thousands
    // of objects that have dropped out of the caches.
    Transform* transform_ = nullptr;
    Scene* scene_ = nullptr;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyQueued_ = false;
    bool constructing_ = false;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::unique_ptr<GameObject>> children_; // owned, same order as transform children

public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    Transform* transform() const { return transform_; }
    Scene* scene() const { return scene_; }

    std::string tag = "Untagged";
    LayerValue layer = 0;
    // Bumped by every change of any object's layer.
    static uint64_t LayerSerial() { return LayerValue::Serial(); }
    // Bumped whenever a component joins any object (for caches of who hears what).
    static uint64_t AttachSerial() { return attachSerial_; }
    bool CompareTag(std::string_view t) const { return tag == t; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);

    template <class T, class... A> T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        c->SetCallbackMask(CallbackMaskOf<T>());
        T* raw = c.get();
        Attach(std::move(c), typeid(T));
        return raw;
    }
    // Adds an already-built component (template loading, copies).
    Component* AddComponent(std::unique_ptr<Component> c, std::type_index type);

    template <class T> T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = ComponentCast<T>(c.get()); t && !c->destroyQueued_) return t;
        return nullptr;
    }
    template <class T> void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto* t = ComponentCast<T>(c.get()); t && !c->destroyQueued_) out.push_back(t);
    }
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto* ch : transform_->children())
            if (auto* t = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        GetComponents<T>(out);
        for (auto* ch : transform_->children())
            ch->gameObject()->GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T> T* GetComponentInParent() const {
        for (const Transform* t = transform_; t; t = t->parent())
            if (auto* c = t->gameObject()->GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Room for this many components, the transform included (copies know their count up front).
    void ReserveComponents(size_t count) { components_.reserve(count); }

    // Calls OnMessage on every component; true when one handled it.
    bool SendMessage(std::string_view method);
    // With an argument: OnMessageWithArgument on every component; "SetActive" with a bool is this
    // object's own. Without one, as above.
    bool SendMessage(std::string_view method, const MessageArgument& arg);

    // Children in order (the same order as transform()->children()).
    int childCount() const { return transform_->childCount(); }
    GameObject* GetChild(int i) const {
        auto* t = transform_->GetChild(i);
        return t ? t->gameObject() : nullptr;
    }

    bool IsDestroyQueued() const { return destroyQueued_; }

    // Loaders build a tree first and start its lifecycle once every field is set.
    void BeginConstruction();
    void EndConstruction();

private:
    static inline uint64_t attachSerial_ = 0;
    friend class Scene;
    friend void DestroyImmediate(GameObject*);
    friend void DestroyImmediate(Component*);
    friend class Transform;
    friend class Component;
    void Attach(std::unique_ptr<Component> c, std::type_index type);
    void UpdateActiveInHierarchy();
    void UpdateActiveInHierarchy(bool parentActive);
    void SetActiveInHierarchy(bool on);
};

template <class T> T* Component::GetComponent() const { return gameObject_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }

} // namespace stampede::engine
