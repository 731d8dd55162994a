#pragma once
// A scene owns its root objects and calls the lifecycle of their components in a fixed order.
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"

namespace stampede::engine {

class Scene {
public:
    // A running scene calls lifecycle callbacks; a prototype scene only holds templates' object trees.
    explicit Scene(std::string name = "Scene", bool running = true);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    bool running() const { return running_; }
    int buildIndex = -1;

    GameObject* CreateGameObject(std::string name = "GameObject", Transform* parent = nullptr);
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    // Moves a root object (with its children) to another running scene without disabling it.
    void MoveRootTo(GameObject* root, Scene& destination);

    // The phases of one frame, called by the frame loop.
    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();

    // Every loaded scene in load order (find-by-type looks through these).
    static const std::vector<Scene*>& Loaded();

private:
    friend class GameObject;
    friend class Transform;
    friend class Component;
    friend void DestroyImmediate(GameObject*);
    void Register(Component* c);
    void Unregister(Component* c);
    void QueueStart(Component* c);
    void AdoptRoot(std::unique_ptr<GameObject> go);
    std::unique_ptr<GameObject> ReleaseRoot(GameObject* go);
    template <int L, class F> void RunList(F call);

    std::string name_;
    bool running_;
    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<Component*> lists_[3];
    std::vector<Component*> starts_;
    bool iterating_[3] = {false, false, false};
    bool needsCompact_[3] = {false, false, false};
};

// Deferred destruction at the end of the frame, and immediate destruction for tools and pools.
void Destroy(GameObject* go);
void Destroy(Component* c);
void DestroyImmediate(GameObject* go);
void DestroyImmediate(Component* c);
void FlushDestroyed();

// Per-type registry of live components in creation order.
class ComponentRegistry {
public:
    static void Add(Component* c, const std::type_info& t);
    static void Remove(Component* c, const std::type_info& t);
    static const std::vector<Component*>* Of(const std::type_info& t);
    static const std::unordered_map<std::type_index, std::vector<Component*>>& All();
};

bool IsFindable(const Component* c);

// First component of type T on an active object of a running scene, in creation order.
template <class T> T* FindObjectOfType() {
    if (auto* list = ComponentRegistry::Of(typeid(T)))
        for (Component* c : *list)
            if (IsFindable(c)) return static_cast<T*>(c);
    for (auto& [type, list] : ComponentRegistry::All()) {
        if (type == std::type_index(typeid(T))) continue;
        for (Component* c : list)
            if (IsFindable(c))
                if (auto* t = dynamic_cast<T*>(c)) return t;
    }
    return nullptr;
}

template <class T> void FindObjectsOfType(std::vector<T*>& out) {
    for (auto& [type, list] : ComponentRegistry::All())
        for (Component* c : list)
            if (IsFindable(c))
                if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
}

} // namespace stampede::engine
