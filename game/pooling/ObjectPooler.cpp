#include "game/pooling/ObjectPooler.h"

#include "engine/core/Log.h"
#include "engine/reflect/Reflect.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/pooling/ObjectPoolModule.h"
#include "game/pooling/PoolTicket.h"

namespace stampede {
using engine::GameObject;
using engine::Log;
using engine::Str;

STAMPEDE_REGISTER_COMPONENT(ObjectPooler);

std::string_view ObjectPooler::ObjectTypeName(ObjectType type) {
    static constexpr std::string_view names[] = {"MinigameFlyCollectable",
                                                 "Temp",
                                                 "CollectAgent",
                                                 "AgentDie",
                                                 "GiantMergeStart",
                                                 "GiantMergeEnd",
                                                 "GiantDissolveStart",
                                                 "GiantDissolveEnd",
                                                 "AgentJump",
                                                 "SpeedBoostIn",
                                                 "AgentJumpParented",
                                                 "AgentLand",
                                                 "WallExplodeObj",
                                                 "GiantJump",
                                                 "GiantLand",
                                                 "GiantWallExplosion",
                                                 "FinalBlow",
                                                 "Crescent",
                                                 "Kick",
                                                 "ComboPunch",
                                                 "Punch",
                                                 "Headbutt",
                                                 "TapTapMinigame",
                                                 "ObstacleFail"};
    int i = int(type);
    return i >= 0 && i < int(std::size(names)) ? names[i] : std::string_view("?");
}

int ObjectPooler::PoolMenuTicket::UseTicket() {
    ObjectPooler* pooler = ObjectPooler::I();
    if (!pooler || pooler->pools.count(key)) return -1;
    PoolTicket ticket(objectToPool.get(), type, poolAmount, poolBehavior);
    auto pool = std::make_shared<Pool>(ticket);
    pool->Initialize();
    pooler->pools[key] = pool;
    pooler->objectPools.push_back(pool);
    return 0;
}

void ObjectPooler::Initialize() {
    ObjectPoolModule* registry = ObjectPoolModule::I();
    defaultPool = std::make_shared<Pool>(registry ? registry->defaultPoolable.get() : nullptr, 10,
                                         Pool::poolType::Dynamic, Pool::emptyPoolBehavior::Expand);
    pools.clear();
    objectPools.clear();
    UseTickets();
    // Every level built from now on sizes the per-character effect pools for its characters.
    if (LevelManager* levels = LevelManager::Instance(); levels && !reservesOnLevelBuild_) {
        reservesOnLevelBuild_ = true;
        engine::Ref<ObjectPooler> self(this);
        levels->onLevelGenerated += [self] {
            ObjectPooler* pooler = self.get();
            const LevelScript* level = LevelManager::_currentLevel.get();
            if (pooler && level) pooler->ReserveForCharacters(level->totalAgentCount);
        };
    }
}

void ObjectPooler::UseTickets() {
    int count = 0;
    for (auto& ticket : MenuTickets) {
        if (ticket.UseTicket() == 0)
            ++count;
        else
            Log::Warning(Str("There are multiple pool tickets with key: ", ObjectTypeName(ticket.key)));
    }
    Log::Info(Str("Total of ", count, " object pools has been created"));
}

void ObjectPooler::ReserveForCharacters(int characters) {
    for (ObjectType type : {ObjectType::CollectAgent, ObjectType::AgentJump, ObjectType::AgentLand,
                            ObjectType::AgentDie, ObjectType::ObstacleFail}) {
        auto it = pools.find(type);
        if (it != pools.end() && it->second) it->second->Reserve(characters);
    }
}

bool ObjectPooler::TryGetPool(ObjectType type, Pool*& pool) {
    if (auto it = pools.find(type); it != pools.end()) {
        pool = it->second.get();
        return true;
    }
    Log::Warning(Str("Given key:", ObjectTypeName(type), " does not exist in the pools dictionary"));
    pool = defaultPool.get();
    return false;
}

namespace {
Pool* PoolOf(ObjectPooler::ObjectType type) {
    ObjectPooler* pooler = ObjectPooler::I();
    if (!pooler) {
        Log::Warning("ObjectPooler: no effect pooler in the scene");
        return nullptr;
    }
    Pool* pool = nullptr;
    return pooler->TryGetPool(type, pool) ? pool : nullptr;
}
} // namespace

GameObject* ObjectPooler::SpawnFromPool(ObjectType type) {
    GameObject* instance = nullptr;
    TrySpawnFromPool(type, instance);
    return instance;
}

GameObject* ObjectPooler::SpawnFromPool(ObjectType type, const glm::vec3& spawnPosition,
                                        const glm::quat& spawnRotation) {
    GameObject* instance = nullptr;
    TrySpawnFromPool(type, instance, spawnPosition, spawnRotation);
    return instance;
}

GameObject* ObjectPooler::SpawnFromPool(ObjectType type, engine::Transform* parentObject,
                                        const glm::vec3& spawnPosition, const glm::quat& spawnRotation) {
    GameObject* instance = nullptr;
    TrySpawnFromPool(type, instance, spawnPosition, spawnRotation, parentObject);
    return instance;
}

GameObject* ObjectPooler::SpawnFromPool(ObjectType type, const glm::vec3& rayOrigin,
                                        const glm::vec3& raycastDirection, float distance, int mask,
                                        bool randomRotation) {
    GameObject* instance = nullptr;
    TrySpawnFromPool(type, instance, rayOrigin, raycastDirection, distance, mask, randomRotation);
    return instance;
}

// Only a copy this very spawn handed out counts (a spawn that takes none leaves the previous copy as
// the pool's last one).
template <class F> static bool SpawnWith(Pool* pool, GameObject*& instance, F spawn) {
    uint64_t before = pool->SpawnCount();
    spawn(*pool);
    instance = pool->SpawnCount() != before ? pool->GetSpawnInstance() : nullptr;
    return instance != nullptr;
}

bool ObjectPooler::TrySpawnFromPool(ObjectType type, GameObject*& instance) {
    instance = nullptr;
    Pool* pool = PoolOf(type);
    return pool && SpawnWith(pool, instance, [](Pool& p) { p.Spawn(); });
}

bool ObjectPooler::TrySpawnFromPool(ObjectType type, GameObject*& instance, const glm::vec3& spawnPosition,
                                    const glm::quat& spawnRotation) {
    instance = nullptr;
    Pool* pool = PoolOf(type);
    return pool && SpawnWith(pool, instance, [&](Pool& p) { p.Spawn(spawnPosition, spawnRotation); });
}

bool ObjectPooler::TrySpawnFromPool(ObjectType type, GameObject*& instance, const glm::vec3& spawnPosition,
                                    const glm::quat& spawnRotation, engine::Transform* parentObject) {
    instance = nullptr;
    Pool* pool = PoolOf(type);
    return pool &&
           SpawnWith(pool, instance, [&](Pool& p) { p.Spawn(spawnPosition, spawnRotation, parentObject); });
}

bool ObjectPooler::TrySpawnFromPool(ObjectType type, GameObject*& instance, const glm::vec3& rayOrigin,
                                    const glm::vec3& raycastDirection, float distance, int mask,
                                    bool randomRotation) {
    instance = nullptr;
    Pool* pool = PoolOf(type);
    return pool && SpawnWith(pool, instance, [&](Pool& p) {
               p.Spawn(rayOrigin, raycastDirection, distance, mask, randomRotation);
           });
}

void ObjectPooler::ResetPools() {
    for (auto& p : objectPools)
        if (p) p->ResetPool();
}

} // namespace stampede
