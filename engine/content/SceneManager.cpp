/*
 * Loads scenes by name or build index, one at a time, and keeps objects that outlive a scene
 * change in a separate persistent scene. A load first builds a prototype from the scene file, then
 * Activate unloads what was there and fills a new scene from it. LoadScene and LoadSceneAsync only
 * record a request; EndOfFrame carries it out, so running game code does not lose its scene in
 * mid-frame.
 */
#include "engine/content/SceneManager.h"

#include <algorithm>

#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"

namespace stampede::engine {

SceneManager::SceneManager() {
    current_ = this;
    order = 1000;
    if (Engine* e = Engine::Get()) e->AddSystem(this);
}

SceneManager::~SceneManager() {
    // Both the loaded and the persistent scenes are torn down while the manager is still
    // registered with the engine.
    UnloadAll();
    persistent_.reset();
    if (Engine* e = Engine::Get()) e->RemoveSystem(this);
    if (current_ == this) current_ = nullptr;
}

bool SceneManager::LoadSceneList(const std::string& file) {
    LoadContext ctx(file);
    Json j;
    if (!ReadJsonFile(file, j, ctx)) return false;
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
        ctx.Error("expected {\"scenes\": [names]}");
        return false;
    }
    // The old list is kept until the new file has proved readable and well formed.
    names_.clear();
    // Entries that are not strings take no index: ["A", 5, "B"] gives B index 1.
    for (auto& n : j["scenes"])
        if (n.is_string()) names_.push_back(n.get<std::string>());
    return true;
}

int SceneManager::BuildIndexOf(const std::string& name) const {
    auto it = std::find(names_.begin(), names_.end(), name);
    return it == names_.end() ? -1 : int(it - names_.begin());
}

namespace {
GameObject* BuildPrototypeFor(const std::string& name) {
    if (!ContentPaths::IsSafeName(name)) {
        Log::Error("SceneManager: refused unsafe scene name \"" + name + "\"");
        return nullptr;
    }
    std::string file = ContentPaths::File("scenes/" + name, ".json");
    LoadContext ctx(file);
    Json j;
    if (!ReadJsonFile(file, j, ctx)) return nullptr;
    return Templates::BuildScenePrototype(j, name, ctx);
}
} // namespace

void SceneManager::DontDestroyOnLoad(GameObject* root) {
    if (!root || !root->scene() || root->transform()->parent()) {
        Log::Warning("DontDestroyOnLoad: only root objects of a loaded scene can be kept");
        return;
    }
    // The persistent scene is not in scenes_, so UnloadAll leaves it alone.
    if (!persistent_) persistent_ = std::make_unique<Scene>("DontDestroyOnLoad", true);
    root->scene()->MoveRootTo(root, *persistent_);
}

void SceneManager::UnloadAll() {
    while (!scenes_.empty()) scenes_.pop_back();
}

// The new scene becomes the active one before the prototype is activated, so code run by that step
// already finds it. The prototype is destroyed here; callers must not use it afterwards.
Scene* SceneManager::Activate(const std::string& name, GameObject* prototype) {
    UnloadAll();
    scenes_.push_back(std::make_unique<Scene>(name, true));
    Scene* s = scenes_.back().get();
    s->buildIndex = BuildIndexOf(name);
    SetActiveScene(s);
    Templates::ActivateScenePrototype(prototype, *s);
    DestroyImmediate(prototype);
    return s;
}

Scene* SceneManager::LoadSceneNow(const std::string& name) {
    // Building comes before unloading, so a missing or bad file leaves the current scene running.
    GameObject* proto = BuildPrototypeFor(name);
    if (!proto) return nullptr;
    return Activate(name, proto);
}

Scene* SceneManager::LoadSceneNow(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= int(names_.size())) {
        Log::Error(Str("SceneManager: no scene with build index ", buildIndex));
        return nullptr;
    }
    return LoadSceneNow(names_[size_t(buildIndex)]);
}

// A later call in the same frame replaces an earlier one, and an empty name requests nothing.
void SceneManager::LoadScene(const std::string& name) { pending_ = name; }

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
    auto op = std::make_shared<AsyncOperation>();
    op->name = name;
    op->requestedAt = Time::unscaledTime;
    ops_.push_back(op);
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= int(names_.size())) {
        auto op = std::make_shared<AsyncOperation>();
        // This operation is never queued; it is returned already finished, so callers that wait on
        // isDone do not hang.
        op->failed = op->isDone = true;
        Log::Error(Str("SceneManager: no scene with build index ", buildIndex));
        return op;
    }
    return LoadSceneAsync(names_[size_t(buildIndex)]);
}

void SceneManager::EndOfFrame() {
    if (!pending_.empty()) {
        // The request is taken out before loading, so a LoadScene made during activation survives
        // until the next frame.
        std::string name = std::move(pending_);
        pending_.clear();
        LoadSceneNow(name);
    }
    // One stage per frame: read and build, then wait for permission, then activate.
    for (auto& op : ops_) {
        if (op->isDone) continue;
        if (op->stage == 0) {
            const double waited = Time::unscaledTime - op->requestedAt;
            if (waited < minimumAsyncLoadSeconds) {
                // Progress follows the waiting time but stays below the 0.9 that marks a built
                // scene. With a minimum of 2 s, 1 s gives 0.45 and 1.99 s is capped at 0.89.
                op->progress = std::min(0.89f, 0.9f * float(waited / minimumAsyncLoadSeconds));
                continue;
            }
            op->prototype = BuildPrototypeFor(op->name);
            if (!op->prototype) {
                op->failed = op->isDone = true;
                continue;
            }
            op->progress = 0.9f;
            op->stage = 1;
        } else if (op->stage == 1 && op->allowSceneActivation) {
            GameObject* proto = op->prototype;
            // Activate destroys the prototype, so the operation must not keep pointing at it. The
            // other fields are also settled first, because code run by the activation may queue
            // another load and move the elements of ops_.
            op->prototype = nullptr;
            op->stage = 2;
            op->progress = 1.0f;
            op->isDone = true;
            Activate(op->name, proto);
            break; // the loaded scenes changed; other operations go on next frame
        }
    }
    // Finished operations leave the queue, but callers holding the shared pointer can still read
    // the result.
    std::erase_if(ops_, [](auto& op) { return op->isDone; });
}

} // namespace stampede::engine
