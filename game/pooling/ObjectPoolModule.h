#pragma once
// The registry of every pool: numbers them and gives each a parent object for its copies.
#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "game/core/Singleton.h"

namespace stampede {

class Pool;

class ObjectPoolModule : public Singleton<ObjectPoolModule> {
public:
    int nextPoolID = 0;
    std::vector<std::shared_ptr<Pool>> poolList;
    std::vector<engine::Ref<engine::Transform>> poolParenetTransforms;
    engine::Ref<engine::Transform> poolsParent;
    engine::Ref<engine::GameObject> defaultPoolableTemplate; // set in the scene
    engine::Ref<engine::GameObject> defaultPoolable;         // from the field above at initialisation
    engine::Ref<engine::GameObject> parentTemplate;          // set in the scene; an empty object
    int poolExpansionStep = 4;                               // capacity a static pool grows by

    template <class V> void Reflect(V& v) {
        v("defaultPoolableTemplate", defaultPoolableTemplate);
        v("parentTemplate", parentTemplate);
        v("poolExpansionStep", poolExpansionStep);
    }

    void Initialize();
    // Called by Pool::Initialize only; returns the new pool's parent transform.
    engine::Transform* AddPool(Pool* pool);
    // nullptr (with an error line) for a number that is not a position of poolList.
    Pool* GetPool(int poolID) const;
    void ResetAllPools();
    void DestroyAllPools();

    void OnDestroy() override;
};

} // namespace stampede
