/*
 * Owns root objects, drives their components' callbacks, destroys objects and indexes components
 * by type. A component remembers its index in each of three phase lists and in the start queue, so
 * Unregister can blank its slots without a search, and RunList closes the gaps before a later
 * pass. Destroy queues a weak handle, and FlushDestroyed turns the queue into DestroyImmediate
 * calls, which run the callbacks before freeing. The loaded scenes, the destroy queue and the type
 * registry are shared by the whole process.
 */
#include "engine/core/Scene.h"

#include <algorithm>
#include <iterator>

namespace stampede::engine {
namespace {
// Never destroyed, so scenes that are statics themselves can still tear down at exit.
std::vector<Scene*>& LoadedScenes() {
    static auto* v = new std::vector<Scene*>();
    return *v;
}
std::unordered_map<std::type_index, std::vector<Component*>>& Registry() {
    static auto* r = new std::unordered_map<std::type_index, std::vector<Component*>>();
    return *r;
}
std::vector<Ref<Object>>& DestroyQueue() {
    static auto* q = new std::vector<Ref<Object>>();
    return *q;
}
uint64_t g_lastSceneId = 0;
} // namespace

const std::vector<Scene*>& Scene::Loaded() { return LoadedScenes(); }

Scene::Scene(std::string name, bool running) : name_(std::move(name)), id_(++g_lastSceneId), running_(running) {
    // A prototype scene stays out of the loaded list, though it takes an id like the others.
    if (running_) LoadedScenes().push_back(this);
}

Scene::~Scene() {
    // Tear down with callbacks, newest root first, then drop whatever is left.
    while (!roots_.empty()) DestroyImmediate(roots_.back().get());
    std::erase(LoadedScenes(), this);
}

GameObject* Scene::CreateGameObject(std::string name, Transform* parent) {
    auto go = std::make_unique<GameObject>(std::move(name));
    GameObject* raw = go.get();
    raw->scene_ = this;
    // Made a root first even when a parent is given: SetParent takes ownership from the current
    // owner, here roots_ by way of scene_, and gives up when it finds none.
    roots_.push_back(std::move(go));
    if (parent) raw->transform()->SetParent(parent, false);
    raw->UpdateActiveInHierarchy();
    return raw;
}

void Scene::MoveRootTo(GameObject* root, Scene& dst) {
    if (!root || root->scene_ != this || root->transform()->parent() || &dst == this) return;
    auto owned = ReleaseRoot(root);
    if (!owned) return;
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        g->scene_ = &dst;
        for (auto& c : g->components_) {
            if (!c->live_) continue;
            // Read before Unregister, which resets startIndex_; a pending Start would otherwise be
            // lost in the move.
            const bool queued = c->startIndex_ >= 0;
            Unregister(c.get());
            dst.Register(c.get());
            if (queued || !c->started_) dst.QueueStart(c.get());
        }
        for (Transform* t : g->transform()->children()) stack.push_back(t->gameObject());
    }
    // The local pointer keeps the tree alive during the walk and hands it over at the end.
    dst.AdoptRoot(std::move(owned));
}

void Scene::AdoptRoot(std::unique_ptr<GameObject> go) { roots_.push_back(std::move(go)); }

void Scene::MoveRootBefore(GameObject* root, const GameObject* before) {
    auto find = [this](const GameObject* go) {
        auto rit = std::find_if(roots_.rbegin(), roots_.rend(), [go](auto& p) { return p.get() == go; });
        // A reverse iterator's base lies one past its element, so one more step lands on the
        // element itself.
        return rit == roots_.rend() ? roots_.end() : std::next(rit).base();
    };
    const auto from = find(root);
    const auto to = before ? find(before) : roots_.end();
    if (from == roots_.end() || (before && to == roots_.end()) || from == to) return;
    // Shifts the roots in between by one and keeps their order. With A B C D, moving D before B
    // rotates to A D B C; moving A before D gives B C A D.
    if (from > to) std::rotate(to, from, from + 1);
    else std::rotate(from, from + 1, to);
}

std::unique_ptr<GameObject> Scene::ReleaseRoot(GameObject* go) {
    // From the back: an object made under a parent is a root only for the moment before it moves there.
    auto rit = std::find_if(roots_.rbegin(), roots_.rend(), [go](auto& p) { return p.get() == go; });
    if (rit == roots_.rend()) return nullptr;
    auto it = std::next(rit).base();
    auto owned = std::move(*it);
    roots_.erase(it);
    return owned;
}

void Scene::Register(Component* c) {
    for (int l = 0; l < 3; ++l) {
        // Bit l of the mask asks for list l (0 fixed, 1 update, 2 late). A set index means already
        // listed, so registering twice adds no duplicate.
        if (!(c->mask_ & (1 << l)) || c->listIndex_[l] >= 0) continue;
        c->listIndex_[l] = int(lists_[l].size());
        lists_[l].push_back(c);
    }
}

void Scene::Unregister(Component* c) {
    for (int l = 0; l < 3; ++l) {
        int i = c->listIndex_[l];
        if (i < 0) continue;
        // Blanked rather than erased: erasing would shift the stored indices of later components
        // and upset a pass that is under way.
        if (size_t(i) < lists_[l].size() && lists_[l][size_t(i)] == c) lists_[l][size_t(i)] = nullptr;
        c->listIndex_[l] = -1;
        needsCompact_[l] = true;
    }
    if (c->startIndex_ >= 0) {
        if (size_t(c->startIndex_) < starts_.size() && starts_[size_t(c->startIndex_)] == c)
            starts_[size_t(c->startIndex_)] = nullptr;
        c->startIndex_ = -1;
    }
}

void Scene::QueueStart(Component* c) {
    // The index doubles as the queued flag, so a component waits in the queue at most once.
    if (c->startIndex_ >= 0) return;
    c->startIndex_ = int(starts_.size());
    starts_.push_back(c);
}

void Scene::RunStarts() {
    // Start may enable more components; run until the queue stays empty.
    for (size_t i = 0; i < starts_.size(); ++i) {
        Component* c = starts_[i];
        if (!c) continue;
        // Slot and flags are settled before the call, so Start can disable or enable its own
        // component without a second Start.
        c->startIndex_ = -1;
        starts_[i] = nullptr;
        if (!c->live_ || c->started_) continue;
        c->started_ = true;
        c->Start();
    }
    starts_.clear();
}

template <int L, class F> void Scene::RunList(F call) {
    auto& list = lists_[L];
    // Compaction waits until no pass is walking this list. A, null, B becomes A, B, and B's stored
    // index drops from 2 to 1.
    if (needsCompact_[L] && !iterating_[L]) {
        size_t w = 0;
        for (size_t r = 0; r < list.size(); ++r) {
            if (!list[r]) continue;
            list[r]->listIndex_[L] = int(w);
            list[w++] = list[r];
        }
        list.resize(w);
        needsCompact_[L] = false;
    }
    iterating_[L] = true;
    // The size is fixed up front, so components added during the pass wait for the next one.
    // Indexing also survives the vector growing.
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i)
        if (Component* c = list[i]) call(c);
    iterating_[L] = false;
}

void Scene::RunFixedUpdate() {
    RunStarts();
    RunList<0>([](Component* c) { c->FixedUpdate(); });
}
void Scene::RunUpdate() {
    RunStarts();
    RunList<1>([](Component* c) { c->Update(); });
}
// Runs no starts, so what Update queued stays queued until the next RunStarts.
void Scene::RunLateUpdate() {
    RunList<2>([](Component* c) { c->LateUpdate(); });
}

// ---- destruction ----

void Destroy(GameObject* go) {
    if (!go) return;
    // The handle reads as empty once its target is gone, so queuing an object twice does no harm.
    DestroyQueue().emplace_back(go);
}

void Destroy(Component* c) {
    if (!c) return;
    // A transform cannot go without its object, so the whole object is destroyed.
    if (c == c->gameObject()->transform()) return Destroy(c->gameObject());
    DestroyQueue().emplace_back(c);
}


void DestroyImmediate(GameObject* go) {
    if (!go) return;
    // Callbacks may destroy this same object, so the handle is checked after each batch of them.
    Ref<GameObject> keep(go);
    // Disable first (OnDisable down the tree), then OnDestroy, then free.
    go->destroyQueued_ = true;
    go->UpdateActiveInHierarchy();
    if (!keep) return;
    // Collects the subtree before any OnDestroy runs, with parents ahead of their children.
    std::vector<GameObject*> stack{go}, order;
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        order.push_back(g);
        for (Transform* t : g->transform()->children()) stack.push_back(t->gameObject());
    }
    for (GameObject* g : order) {
        auto& comps = g->components_;
        for (size_t i = 0; i < comps.size(); ++i) {
            Component* c = comps[i].get();
            c->destroyQueued_ = true;
            if (c->awoken_) {
                // Cleared before the call, so a nested destroy cannot run OnDestroy twice. A
                // component that never awoke gets no OnDestroy.
                c->awoken_ = false;
                c->OnDestroy();
            }
            c->StopAllRoutines();
        }
    }
    if (!keep) return;
    Transform* t = go->transform();
    // The owner is the parent's object, the scene's roots or nobody, and each case frees
    // differently. A child is also listed in its parent's transform, so both lists must drop it.
    if (Transform* p = t->parent()) {
        auto& owned = p->gameObject()->children_;
        auto it = std::find_if(owned.begin(), owned.end(), [go](auto& u) { return u.get() == go; });
        std::erase(p->children_, t);
        if (it != owned.end()) {
            // Moved out first, so the destructor runs after the vector has closed the gap.
            auto victim = std::move(*it);
            owned.erase(it);
        }
    } else if (go->scene_) {
        auto victim = go->scene_->ReleaseRoot(go);
    } else {
        delete go;
    }
}

void DestroyImmediate(Component* c) {
    if (!c) return;
    GameObject* go = c->gameObject();
    if (c == go->transform()) return DestroyImmediate(go);
    c->destroyQueued_ = true;
    c->GoDead();
    if (c->awoken_) {
        c->awoken_ = false;
        c->OnDestroy();
    }
    auto& comps = go->components_;
    auto it = std::find_if(comps.begin(), comps.end(), [c](auto& u) { return u.get() == c; });
    if (it != comps.end()) {
        auto victim = std::move(*it);
        comps.erase(it);
    }
}

void FlushDestroyed() {
    auto& q = DestroyQueue();
    // Destruction may queue more (OnDestroy destroying others); take the queue in rounds.
    for (int round = 0; round < 8 && !q.empty(); ++round) {
        // New requests land in the emptied queue, not in the batch being walked.
        auto batch = std::move(q);
        q.clear();
        for (auto& ref : batch) {
            Object* o = ref.get();
            // Empty when an earlier entry freed it, as when a parent and then its child were
            // queued.
            if (!o) continue;
            if (auto* go = dynamic_cast<GameObject*>(o)) DestroyImmediate(go);
            else if (auto* c = dynamic_cast<Component*>(o)) DestroyImmediate(c);
        }
    }
}

// ---- registry ----

namespace {
// Starts at 0 while the lookup caches start at all ones, so the first lookup builds its lists.
uint64_t registryGeneration = 0;
}

namespace {
// Lists by the address of their type_info, in front of the map: a type_index hashes the whole mangled
// name, and every component made or destroyed asks. The map's lists never move, so an entry stays
// good; a type_info met at another address (from another module) only misses and takes the map.
struct ListCache {
    static constexpr size_t kSize = 256;
    const std::type_info* type[kSize] = {};
    std::vector<Component*>* list[kSize] = {};
    // Drops the low four bits, which alignment leaves with little variety: 0x1230 becomes 291, and
    // modulo 256 gives slot 35.
    static size_t Slot(const std::type_info& t) { return (reinterpret_cast<uintptr_t>(&t) >> 4) % kSize; }
};
ListCache g_lists;

std::vector<Component*>* CachedList(const std::type_info& t, bool create) {
    const size_t s = ListCache::Slot(t);
    // The full address is compared, so two types sharing a slot merely evict each other.
    if (g_lists.type[s] == &t) return g_lists.list[s];
    std::vector<Component*>* list = nullptr;
    if (create) {
        list = &Registry()[std::type_index(t)];
    } else {
        auto it = Registry().find(std::type_index(t));
        // A miss is not cached, so a type added later is found.
        if (it == Registry().end()) return nullptr;
        list = &it->second;
    }
    g_lists.type[s] = &t;
    g_lists.list[s] = list;
    return list;
}
} // namespace

void ComponentRegistry::Add(Component* c, const std::type_info& t) {
    auto& list = *CachedList(t, true);
    if (list.empty()) ++registryGeneration;
    list.push_back(c);
}
uint64_t ComponentRegistry::generation() { return registryGeneration; }
void ComponentRegistry::Remove(Component* c, const std::type_info& t) {
    std::vector<Component*>* list = CachedList(t, false);
    if (!list) return;
    auto& v = *list;
    // From the back: what goes is mostly what came last (a level, an effect), and a level torn down
    // from the front of a long list made its teardown quadratic.
    auto pos = std::find(v.rbegin(), v.rend(), c);
    // Erasing keeps creation order. An emptied list stays in the map because cached pointers still
    // refer to it.
    if (pos != v.rend()) v.erase(std::next(pos).base());
}
const std::vector<Component*>* ComponentRegistry::Of(const std::type_info& t) { return CachedList(t, false); }
const std::unordered_map<std::type_index, std::vector<Component*>>& ComponentRegistry::All() { return Registry(); }

// Hides inactive objects, those in prototype scenes and those already marked for destruction.
bool IsFindable(const Component* c) {
    GameObject* go = c->gameObject();
    return go && go->activeInHierarchy() && go->scene() && go->scene()->running() && !go->IsDestroyQueued();
}

} // namespace stampede::engine
