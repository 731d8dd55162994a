#include "game/pooling/ObjectPooler.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/reflect/Reflect.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/crowd/StartCrowd.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/obstacles/GiantWallBreakTrigger.h"
#include "game/obstacles/HexWallHolder.h"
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
    pool->Initialize(!pooler->fillsWhileLevelWaits_);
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
    LevelManager* levels = LevelManager::Instance();
    fillsWhileLevelWaits_ = levels != nullptr;
    UseTickets();
    if (fillsWhileLevelWaits_) {
        if (prepareRoutine_) StopRoutine(prepareRoutine_);
        prepareRoutine_ = StartRoutine(ReserveInSlices(LevelNeeds{}));
    }
    // Every level built from now on sizes the per-character effect pools for its characters.
    if (levels && !reservesOnLevelBuild_) {
        reservesOnLevelBuild_ = true;
        engine::Ref<ObjectPooler> self(this);
        levels->onLevelGenerated += [self] {
            ObjectPooler* pooler = self.get();
            const LevelScript* level = LevelManager::_currentLevel.get();
            if (pooler && level) pooler->ReserveForLevel(*level);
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

namespace {
// Components of a type inside the level, from the registry of components (not a walk over every object
// of a level that may hold thousands). The road just replaced is still there until the frame ends.
template <class T, class F> void ForEachInLevel(const LevelScript& level, F f) {
    const auto* all = engine::ComponentRegistry::Of(typeid(T));
    if (!all) return;
    const engine::Transform* root = level.transform();
    const engine::Scene* scene = level.gameObject()->scene();
    for (engine::Component* c : *all) {
        if (c->gameObject()->scene() != scene) continue; // templates' prototypes, most of the registry
        for (const engine::Transform* t = c->transform(); t; t = t->parent()) {
            if (t->gameObject()->IsDestroyQueued()) break;
            if (t == root) {
                f(*static_cast<T*>(c));
                break;
            }
        }
    }
}

// One gem per hexagon piece, each bursting once; counted through the walls (a few) not the pieces.
int HexPieces(const LevelScript& level) {
    int n = 0;
    ForEachInLevel<HexWallHolder>(level, [&n](const HexWallHolder& h) { n += int(h.hexWalls.size()); });
    return n;
}
} // namespace

// Effect copies stay in use until the pools are reset for the next level, so each pool needs one copy per
// event the level can hold: every character can jump, land and die; only a character waiting on the road
// can join (the crowd a level starts with never does); the giant-wall death (ObstacleFail, on top of the
// few fight hits its authored amount covers) only where a giant wall can kill; one gem per hexagon piece.
ObjectPooler::LevelNeeds ObjectPooler::NeedsOf(const LevelScript& level, int characters, int waiting) {
    bool giantWalls = false;
    ForEachInLevel<GiantWallBreakTrigger>(level,
                                          [&giantWalls](const GiantWallBreakTrigger&) { giantWalls = true; });
    characters = std::max(characters, 0);
    return {{{ObjectType::CollectAgent, std::max(waiting, 0)},
             {ObjectType::AgentJump, characters},
             {ObjectType::AgentLand, characters},
             {ObjectType::AgentDie, characters},
             {ObjectType::ObstacleFail, giantWalls ? characters : 0},
             {ObjectType::MinigameFlyCollectable, HexPieces(level)}}};
}

void ObjectPooler::ReserveForLevel(const LevelScript& level) {
    for (const auto& pool : objectPools)
        if (pool && pool->type == Pool::poolType::Static) pool->Reserve(pool->poolAmount);
    const AgentHandler* crowd = AgentHandler::I();
    const int members = crowd ? int(crowd->agents.size()) : 0;
    for (const auto& [type, count] : NeedsOf(level, level.totalAgentCount, level.totalAgentCount - members)) {
        auto it = pools.find(type);
        if (it != pools.end() && it->second) it->second->Reserve(count);
    }
}

void ObjectPooler::PrepareForRoad(const LevelScript& level) {
    // Who will be there once the characters are placed: those waiting on the road (inactive ones too, an
    // upper bound), the player's first character and the start crowd's extra runners.
    int waiting = 0;
    ForEachInLevel<ParkourAgent>(level, [&waiting](const ParkourAgent&) { ++waiting; });
    const int characters = waiting + 1 + StartCrowd::ExtraMembers();
    if (prepareRoutine_) StopRoutine(prepareRoutine_);
    prepareRoutine_ = StartRoutine(ReserveInSlices(NeedsOf(level, characters, waiting)));
}

engine::Routine ObjectPooler::ReserveInSlices(LevelNeeds needs) {
    co_await engine::NextFrame{}; // never in the frame that lays the road, the costliest of the build
    int budget = kPrepareCopiesPerFrame;
    // The static pools' own copies first, in the order the pools were made, as they were made before.
    for (size_t i = 0; i < objectPools.size();) {
        Pool* pool = objectPools[i].get();
        if (!pool || pool->type != Pool::poolType::Static || !pool->isInitiialized ||
            pool->totalCreated >= pool->poolAmount) {
            ++i;
            continue;
        }
        if (budget == 0) {
            co_await engine::NextFrame{};
            budget = kPrepareCopiesPerFrame;
            continue; // the pools are looked up again: a frame has passed
        }
        const int before = pool->totalCreated;
        pool->Reserve(std::min(pool->poolAmount, before + budget));
        const int made = pool->totalCreated - before;
        if (made <= 0) {
            ++i; // the template cannot be copied
            continue;
        }
        budget -= made;
    }
    for (const auto& [type, count] : needs) {
        for (;;) {
            auto it = pools.find(type);
            Pool* pool = it != pools.end() ? it->second.get() : nullptr;
            if (!pool || !pool->isInitiialized || pool->totalCreated >= count) break;
            if (budget == 0) {
                co_await engine::NextFrame{};
                budget = kPrepareCopiesPerFrame;
                continue; // the pool is looked up again: a frame has passed
            }
            const int before = pool->totalCreated;
            pool->Reserve(std::min(count, before + budget));
            const int made = pool->totalCreated - before;
            if (made <= 0) break; // the template cannot be copied
            budget -= made;
        }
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
