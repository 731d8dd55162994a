#pragma once
// A behaviour attached to a GameObject, with the engine's lifecycle callbacks.
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/MessageArgument.h"
#include "engine/core/Object.h"
#include "engine/time/Routine.h"

namespace stampede::engine {

class GameObject;
class Transform;
class Scene;
class Collider;
class Collision;

// Which per-step callbacks a component type overrides; the scene only calls those. The contact bits
// (any trigger callback, any collision callback, and the stay callbacks that come every step of a
// contact) let physics skip objects that would not listen.
enum CallbackBits : uint8_t {
    kFixedUpdate = 1,
    kUpdate = 2,
    kLateUpdate = 4,
    kTriggerCallbacks = 8,
    kCollisionCallbacks = 16,
    kTriggerStay = 32,
    kCollisionStay = 64,
    // Has a Start of its own: only those are queued for one (a copy of a big tree holds many that have none).
    kStart = 128
};

class Component : public Object {
public:
    Component() = default;
    ~Component() override;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled and on an object that is active in the hierarchy of a running scene.
    bool isActiveAndEnabled() const { return live_; }

    // Lifecycle (design.md: Awake/OnEnable at creation, Start before the first update, OnDisable, OnDestroy).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Contact events, delivered after each physics step.
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(Collision&) {}
    virtual void OnCollisionStay(Collision&) {}
    virtual void OnCollisionExit(Collision&) {}

    // Named calls (animation events, SendMessage). Return true when handled.
    virtual bool OnMessage(std::string_view /*method*/) { return false; }
    // The same with the one authored argument of a call (see MessageArgument).
    virtual bool OnMessageWithArgument(std::string_view /*method*/, const MessageArgument& /*arg*/) { return false; }
    virtual void OnApplicationPause(bool /*paused*/) {}

    // Timed routines run on this component and die with its deactivation or destruction.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // Convenience lookups on the owning object.
    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    // Type name as registered for templates (empty if never registered).
    virtual std::string_view TypeName() const { return {}; }

    // The most derived type of this component (as typeid(*this), without the virtual lookup once attached).
    const std::type_info& concreteType() const { return type_ ? *type_ : typeid(*this); }

    uint8_t callbackMask() const { return mask_; }
    void SetCallbackMask(uint8_t m) { mask_ = m; }

private:
    friend class GameObject;
    friend void DestroyImmediate(GameObject*);
    friend void DestroyImmediate(Component*);
    friend class Scene;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;
    bool destroyQueued_ = false;
    uint8_t mask_ = kFixedUpdate | kUpdate | kLateUpdate | kTriggerCallbacks | kCollisionCallbacks | kTriggerStay |
                    kCollisionStay | kStart;
    int listIndex_[3] = {-1, -1, -1};
    const std::type_info* type_ = nullptr;
    void GoLive();
    void GoDead();
    int startIndex_ = -1;
};

// Callback mask of a component type, from which virtuals it overrides.
template <class T> constexpr uint8_t CallbackMaskOf() {
    uint8_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) m |= kFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= kUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= kLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::Start), void (Component::*)()>) m |= kStart;
    using OnTrigger = void (Component::*)(Collider&);
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter), OnTrigger> ||
                  !std::is_same_v<decltype(&T::OnTriggerStay), OnTrigger> ||
                  !std::is_same_v<decltype(&T::OnTriggerExit), OnTrigger>)
        m |= kTriggerCallbacks;
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerStay), OnTrigger>) m |= kTriggerStay;
    using OnCollision = void (Component::*)(Collision&);
    if constexpr (!std::is_same_v<decltype(&T::OnCollisionEnter), OnCollision> ||
                  !std::is_same_v<decltype(&T::OnCollisionStay), OnCollision> ||
                  !std::is_same_v<decltype(&T::OnCollisionExit), OnCollision>)
        m |= kCollisionCallbacks;
    if constexpr (!std::is_same_v<decltype(&T::OnCollisionStay), OnCollision>) m |= kCollisionStay;
    return m;
}

} // namespace stampede::engine
