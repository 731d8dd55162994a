#pragma once
// A scene owns its root objects and calls the lifecycle of their components in a fixed order.
#include <cstdint>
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
    // Never repeats within a process: a scene made where an unloaded one lay is told apart by it.
    uint64_t id() const { return id_; }
    bool running() const { return running_; }
    int buildIndex = -1;

    GameObject* CreateGameObject(std::string name = "GameObject", Transform* parent = nullptr);
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    // Moves a root object (with its children) to another running scene without disabling it.
    void MoveRootTo(GameObject* root, Scene& destination);
    // Puts a root just before another among the roots, or last without one (nothing when either is not a
    // root of this scene).
    void MoveRootBefore(GameObject* root, const GameObject* before);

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
    uint64_t id_;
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
    // Changes whenever a type's list goes from empty to non-empty (a new type included): the only
    // moments a cached "which lists hold a T" answer can go stale, since lists never move.
    static uint64_t generation();
};

bool IsFindable(const Component* c);

// The registry lists whose components are T or derive from it, T's own list first. Cached per T
// and rebuilt only when the registry's generation moves, so a lookup that finds nothing (a manager
// absent from a test scene, say) costs a few loads instead of a dynamic_cast over every component.
template <class T> const std::vector<const std::vector<Component*>*>& RegistryListsOf() {
    static std::vector<const std::vector<Component*>*> lists;
    static uint64_t builtAt = ~uint64_t(0);
    if (builtAt != ComponentRegistry::generation()) {
        lists.clear();
        const auto& all = ComponentRegistry::All();
        lists.reserve(all.size());
        if (const auto* own = ComponentRegistry::Of(typeid(T))) lists.push_back(own);
        for (auto& [type, list] : all)
            if (type != std::type_index(typeid(T)) && !list.empty() && dynamic_cast<T*>(list.front()))
                lists.push_back(&list);
        builtAt = ComponentRegistry::generation();
    }
    return lists;
}

// First component of type T on an active object of a running scene, in creation order.
template <class T> T* FindObjectOfType() {
    for (const std::vector<Component*>* list : RegistryListsOf<T>())
        for (Component* c : *list)
            if (IsFindable(c)) return static_cast<T*>(c);
    return nullptr;
}

template <class T> void FindObjectsOfType(std::vector<T*>& out) {
    for (const std::vector<Component*>* list : RegistryListsOf<T>())
        for (Component* c : *list)
            if (IsFindable(c)) out.push_back(static_cast<T*>(c));
}

} // namespace stampede::engine
