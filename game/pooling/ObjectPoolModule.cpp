/*
 * Registers pools, numbers them and creates a scene object under a common root for each one's
 * copies. Entries in poolList share ownership where they can, and OnDestroy tears them all down.
 */
#include "game/pooling/ObjectPoolModule.h"

#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/reflect/Reflect.h"
#include "game/pooling/Pool.h"

namespace stampede {
using engine::GameObject;
using engine::Log;
using engine::Str;

STAMPEDE_REGISTER_COMPONENT(ObjectPoolModule);

void ObjectPoolModule::Initialize() {
    poolsParent = transform();
    defaultPoolable = defaultPoolableTemplate;
}

engine::Transform* ObjectPoolModule::AddPool(Pool* pool) {
    if (!pool) return nullptr;
    pool->poolID = nextPoolID;
    // The registry keeps the pool alive like its owner does; a pool not made with make_shared is kept
    // by reference only.
    std::shared_ptr<Pool> held = pool->weak_from_this().lock();
    // Aliasing an empty shared_ptr yields a pointer that owns nothing: get() returns the pool, but
    // dropping the entry deletes nothing, so such a pool must outlive its entry.
    if (!held) held = std::shared_ptr<Pool>(std::shared_ptr<Pool>(), pool);
    poolList.push_back(std::move(held));
    ++nextPoolID;

    // Before Initialize has set poolsParent, the module's own transform serves, which is the same
    // root.
    engine::Transform* under = poolsParent ? poolsParent.get() : transform();
    engine::GameObject* parent = nullptr;
    if (GameObject* proto = parentTemplate.get()) parent = engine::Instantiate(proto, under);
    if (!parent) parent = gameObject()->scene()->CreateGameObject("Pool", under);
    // A plain parent for pool 3 is named "Pool 3".
    parent->name = Str(parent->name, " ", pool->poolID);
    parent->SetActive(true);
    poolParenetTransforms.emplace_back(parent->transform());
    return parent->transform();
}

Pool* ObjectPoolModule::GetPool(int poolID) const {
    // With three pools, 0 to 2 pass and 3 is refused.
    if (poolID < 0 || poolID >= int(poolList.size())) {
        Log::Error(
            Str("ObjectPoolModule: pool ID ", poolID, " is out of range (", poolList.size(), " pools)"));
        return nullptr;
    }
    return poolList[size_t(poolID)].get();
}

void ObjectPoolModule::ResetAllPools() {
    for (auto& p : poolList)
        if (p) p->ResetPool();
}

void ObjectPoolModule::DestroyAllPools() {
    // Walking backwards means each erase removes the last element, so no unvisited entry shifts.
    for (int i = int(poolList.size()) - 1; i >= 0; --i) {
        if (poolList[size_t(i)]) poolList[size_t(i)]->DestroyPool();
        poolList[size_t(i)].reset();
        poolList.erase(poolList.begin() + i);
    }
}

void ObjectPoolModule::OnDestroy() {
    DestroyAllPools();
}

} // namespace stampede
