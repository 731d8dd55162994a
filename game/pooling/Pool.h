#pragma once
// Copies of one template handed out and taken back, so effects and sound players are reused instead of
// being created and destroyed during play. Pools are held by std::shared_ptr (the owner and the registry).
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/GameObject.h"
#include "engine/reflect/LoadContext.h"
#include "game/pooling/PoolQueue.h"

namespace stampede {

class Poolable;
struct PoolTicket;

class Pool : public std::enable_shared_from_this<Pool> {
public:
    enum class poolType : int32_t { Static = 0, Dynamic = 1 };
    enum class emptyPoolBehavior : int32_t { CallBack = 0, Expand = 1 };
    // The most copies a pool is built with; authored amounts beyond it are refused where they are read.
    static constexpr int kMaxPoolAmount = 1000;
    // Reports an authored amount outside 0…kMaxPoolAmount (naming file and path) and clamps it.
    static void CheckPoolAmount(int& amount, engine::LoadContext& ctx);

    // Adds a plain Poolable to the template when it has none; creates no copy.
    explicit Pool(engine::GameObject* templateObject, int poolAmount = 30, poolType type = poolType::Dynamic,
                  emptyPoolBehavior emptyBehavior = emptyPoolBehavior::Expand);
    explicit Pool(const PoolTicket& ticket);
    virtual ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    int poolID = -1;
    engine::Ref<engine::Transform> poolParent;
    bool isInitiialized = false;
    emptyPoolBehavior emptyBehavior = emptyPoolBehavior::Expand;
    poolType type = poolType::Dynamic;
    engine::Ref<engine::GameObject> templateObject;
    engine::Ref<engine::GameObject> lastSpawnedObject;
    PoolQueue<engine::Ref<engine::GameObject>> pool; // available, first in first out
    PoolQueue<engine::Ref<Poolable>> busyInstances;  // handed out, oldest first
    int poolAmount = 20;
    int totalCreated = 0;

    // Registers with the pool registry and, for a static pool, creates every copy (or none yet, without
    // `fill`: Reserve(poolAmount) makes them later).
    void Initialize(bool fill = true);
    void GeneratePool();
    // Makes copies until the pool holds `count` (never fewer than it has): sized before play so a
    // burst of spawns finds copies instead of building them mid-frame.
    void Reserve(int count);

    virtual void Spawn();
    virtual void Spawn(const glm::vec3& spawnPosition, const glm::quat& spawnRotation);
    virtual void Spawn(const glm::vec3& spawnPosition, const glm::quat& spawnRotation,
                       engine::Transform* parentObject);
    // Places a copy where a physics ray hits; false (and no copy taken) when it hits nothing.
    virtual bool Spawn(const glm::vec3& rayOrigin, const glm::vec3& raycastDirection, float distance,
                       int mask, bool randomRotation);
    virtual engine::GameObject* GetSpawnInstance();

    void ReturnInstance(Poolable* instance);
    void ResetPool();
    // Destroys every copy at once; the pool is not used afterwards.
    void DestroyPool();

    const std::vector<engine::Ref<engine::GameObject>>& Instances() const { return instances; }
    // How many copies have been handed out so far (tells a caller whether a spawn took one).
    uint64_t SpawnCount() const { return spawnCount_; }

protected:
    bool manualOnSpawnCall = false;
    std::vector<engine::Ref<engine::GameObject>> instances;

    engine::GameObject* CreateInstanceObject();
    virtual void InitializeInstance(engine::GameObject* instance);
    // Takes one copy out of the available queue (creating or recalling one as the pool's rules say);
    // nullptr when the pool can provide none.
    engine::GameObject* GetInstance();

private:
    void CreateOne();
    void HandleEmptyPool();
    void FinishSpawn(engine::GameObject* copy);
    void DropDeadAvailable();
    void DropDeadBusy();
    uint64_t spawnCount_ = 0;
};

} // namespace stampede
