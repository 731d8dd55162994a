#pragma once
// Templates: JSON object trees built once into inactive prototypes, then copied into scenes.
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Scene.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

class Templates {
public:
    // How deep objects may nest, children and template instances together. Deeper data is refused with
    // an error naming the file and the JSON path: the loader, copying and destruction recurse per level.
    static constexpr int kMaxDepth = 64;

    // Builds a prototype tree from template JSON (see content/README.md for the format).
    // Returns nullptr (errors logged with file and JSON path) when the data is unusable.
    static GameObject* BuildPrototype(const Json& j, LoadContext& ctx);
    // The scene that holds prototypes: never running, never found by type.
    static Scene& PrototypeScene();
    // Reads a root object list ({"objects": [...]}) into a running scene.
    static bool BuildSceneObjects(const Json& j, Scene& scene, LoadContext& ctx);
    // The two halves of that, for loading over several frames.
    static GameObject* BuildScenePrototype(const Json& j, const std::string& sceneName, LoadContext& ctx);
    static void ActivateScenePrototype(GameObject* container, Scene& scene);
    static void ClearPrototypes();
};

// Copies a live object or a prototype (with every component, child and internal reference) under
// `parent` (or as a root of the active scene). The copy is active if the original is.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject* original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);
// Copies of `original` made ahead of need (while a level waits, say): each stays inactive, nothing in it
// awoken, until an Instantiate of the same original in the same scene hands out the oldest one, placed,
// parented and activated as a fresh copy would be, so the frame that needs many copies only activates
// them. Answers how many were made; `made` sees each new copy (to size storage it would size when it goes
// live). The copy is taken as it was made: prepare only while the original does not change, and drop
// what is left when the need has passed.
int PrepareCopies(const GameObject* original, Scene& scene, int count, void (*made)(GameObject&) = nullptr);
int PreparedCopies(const GameObject* original, const Scene& scene);
void DropPreparedCopies(const GameObject* original, const Scene& scene);

template <class T> T* Instantiate(const T* originalComponent, Transform* parent = nullptr) {
    if (!originalComponent) return nullptr;
    GameObject* copy = Instantiate(originalComponent->gameObject(), parent);
    return copy ? copy->template GetComponent<T>() : nullptr;
}

// The scene new roots go to when no parent is given (the scene manager sets it).
Scene* ActiveScene();
void SetActiveScene(Scene* s);

} // namespace stampede::engine
