#pragma once
// The catalogue of visual effects: one pool per authored ticket, spawned by type in one call.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/GameObject.h"
#include "engine/time/Routine.h"
#include "game/core/Singleton.h"
#include "game/pooling/Pool.h"

namespace stampede {

class LevelScript;

class ObjectPooler : public Singleton<ObjectPooler> {
public:
    enum class ObjectType : int32_t {
        MinigameFlyCollectable = 0,
        Temp = 1,
        CollectAgent = 2,
        AgentDie = 3,
        GiantMergeStart = 4,
        GiantMergeEnd = 5,
        GiantDissolveStart = 6,
        GiantDissolveEnd = 7,
        AgentJump = 8,
        SpeedBoostIn = 9,
        AgentJumpParented = 10,
        AgentLand = 11,
        WallExplodeObj = 12,
        GiantJump = 13,
        GiantLand = 14,
        GiantWallExplosion = 15,
        FinalBlow = 16,
        Crescent = 17,
        Kick = 18,
        ComboPunch = 19,
        Punch = 20,
        Headbutt = 21,
        TapTapMinigame = 22,
        ObstacleFail = 23,
    };
    static std::string_view ObjectTypeName(ObjectType type);

    struct PoolMenuTicket {
        ObjectType key = ObjectType::MinigameFlyCollectable;
        engine::Ref<engine::GameObject> objectToPool;
        Pool::poolType type = Pool::poolType::Dynamic;
        int poolAmount = 20;
        Pool::emptyPoolBehavior poolBehavior = Pool::emptyPoolBehavior::Expand;

        // -1 when the pooler already has a pool for the key; otherwise builds it and answers 0.
        int UseTicket();

        template <class V> void Reflect(V& v) {
            v("key", key);
            v("objectToPool", objectToPool);
            v("type", type);
            v("poolAmount", poolAmount);
            v("poolBehavior", poolBehavior);
        }
        void OnLoaded(engine::LoadContext& ctx) { Pool::CheckPoolAmount(poolAmount, ctx); }
    };

    std::shared_ptr<Pool> defaultPool;
    std::vector<PoolMenuTicket> MenuTickets;
    std::map<ObjectType, std::shared_ptr<Pool>> pools;
    std::vector<std::shared_ptr<Pool>> objectPools;

    template <class V> void Reflect(V& v) { v("MenuTickets", MenuTickets); }

    void Initialize();
    void UseTickets();
    // The pool of a type; a warning and the default pool (with false) when there is none.
    bool TryGetPool(ObjectType type, Pool*& pool);
    // Sizes the pools of the effects a level can show before it is taken back (pickups, jumps, landings,
    // deaths, the gems of its hexagon walls) from what the level holds; called when a level is built.
    void ReserveForLevel(const LevelScript& level);
    // Once the road is laid: makes the same copies, a slice per frame, while the level waits to place its
    // characters, so no single frame pays for them all (ReserveForLevel tops up what is left).
    void PrepareForRoad(const LevelScript& level);
    static constexpr int kPrepareCopiesPerFrame = 64;
    bool reservesOnLevelBuild_ = false;
    // With a level to build, the static pools' own copies are made while it waits, not in the frame that
    // lays the road (ReserveForLevel makes whatever is still missing when the level appears).
    bool fillsWhileLevelWaits_ = false;

    static engine::GameObject* SpawnFromPool(ObjectType type);
    static engine::GameObject* SpawnFromPool(ObjectType type, const glm::vec3& spawnPosition,
                                             const glm::quat& spawnRotation);
    static engine::GameObject* SpawnFromPool(ObjectType type, engine::Transform* parentObject,
                                             const glm::vec3& spawnPosition, const glm::quat& spawnRotation);
    static engine::GameObject* SpawnFromPool(ObjectType type, const glm::vec3& rayOrigin,
                                             const glm::vec3& raycastDirection, float distance, int mask,
                                             bool randomRotation);
    static bool TrySpawnFromPool(ObjectType type, engine::GameObject*& instance);
    static bool TrySpawnFromPool(ObjectType type, engine::GameObject*& instance,
                                 const glm::vec3& spawnPosition, const glm::quat& spawnRotation);
    static bool TrySpawnFromPool(ObjectType type, engine::GameObject*& instance,
                                 const glm::vec3& spawnPosition, const glm::quat& spawnRotation,
                                 engine::Transform* parentObject);
    static bool TrySpawnFromPool(ObjectType type, engine::GameObject*& instance, const glm::vec3& rayOrigin,
                                 const glm::vec3& raycastDirection, float distance, int mask,
                                 bool randomRotation);
    // Takes every effect copy in use back.
    void ResetPools();

private:
    using LevelNeeds = std::array<std::pair<ObjectType, int>, 6>;
    static LevelNeeds NeedsOf(const LevelScript& level, int characters, int waiting);
    engine::Routine ReserveInSlices(LevelNeeds needs);
    engine::RoutineHandle prepareRoutine_;
};

} // namespace stampede
