#pragma once
// The scene list with build indices, and loading scenes at once or over several frames.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

namespace stampede::engine {

class AsyncOperation {
public:
    // Reaches 0.9 when the scene is ready and stays there until activation is allowed.
    float progress = 0;
    bool isDone = false;
    bool allowSceneActivation = true;
    bool failed = false;

private:
    friend class SceneManager;
    std::string name;
    int stage = 0;
    double requestedAt = 0; // unscaled time of the request
    GameObject* prototype = nullptr;
};

class SceneManager : public EngineSystem {
public:
    SceneManager();
    ~SceneManager() override;
    static SceneManager* Get() { return current_; }

    // Reads {"scenes": ["Logo", "Game", ...]}; the position is the build index.
    bool LoadSceneList(const std::string& file);
    const std::vector<std::string>& sceneNames() const { return names_; }
    int BuildIndexOf(const std::string& name) const;
    int sceneCountInBuildSettings() const { return int(names_.size()); }

    // Replaces the loaded scenes now; nullptr (error logged) when the scene cannot be loaded.
    Scene* LoadSceneNow(const std::string& name);
    Scene* LoadSceneNow(int buildIndex);
    // Replaces them at the end of this frame.
    void LoadScene(const std::string& name);
    std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
    std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);

    Scene* activeScene() const { return scenes_.empty() ? nullptr : scenes_.back().get(); }
    // Keeps a root object alive across scene loads (in a scene of its own that is never unloaded).
    void DontDestroyOnLoad(GameObject* root);
    void UnloadAll();

    // Background loads report ready no sooner than this many unscaled seconds after the request, the
    // progress rising evenly meanwhile: how a slow device looks, for the logo scene's tests and tools.
    float minimumAsyncLoadSeconds = 0.0f;

    void EndOfFrame() override;

private:
    Scene* Activate(const std::string& name, GameObject* prototype);
    std::vector<std::string> names_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    std::unique_ptr<Scene> persistent_;
    std::vector<std::shared_ptr<AsyncOperation>> ops_;
    std::string pending_;
    static inline SceneManager* current_ = nullptr;
};

} // namespace stampede::engine
