/*
 * Hands out copies of one template and takes them back, moving them between a queue of available
 * copies and a queue of busy ones. Initialize comes first, since it finds the parent for the
 * copies and, for a static pool, can fill it. Spawn gets a copy from GetInstance, which may create
 * or recall one, then sets the pose if one was given and activates the copy through FinishSpawn.
 * The way back starts at Poolable::ReturnToPool, which calls ReturnInstance. Copies can be
 * destroyed elsewhere, so dead references are dropped as they are met and totalCreated is lowered
 * to match.
 */
#include "game/pooling/Pool.h"

#include <algorithm>

#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/math/MathTypes.h"
#include "engine/math/Random.h"
#include "engine/particles/ParticleSystem.h"
#include "game/pooling/ObjectPoolModule.h"
#include "game/pooling/PoolPhysics.h"
#include "game/pooling/PoolTicket.h"
#include "game/pooling/Poolable.h"

namespace stampede {
using engine::GameObject;
using engine::Log;
using engine::Str;

namespace {
// A copy destroyed together with something it was attached to must not be destroyed a second time.
bool DiesWithAncestor(const GameObject* go) {
    // Starts at the copy itself, so a copy already queued for destruction counts as well as one
    // whose parent is.
    for (const engine::Transform* t = go->transform(); t; t = t->parent())
        if (t->gameObject()->IsDestroyQueued()) return true;
    return false;
}
} // namespace

Pool::Pool(GameObject* templateObject_, int poolAmount_, poolType type_, emptyPoolBehavior emptyBehavior_) {
    if (templateObject_ && !templateObject_->GetComponent<Poolable>())
        templateObject_->AddComponent<Poolable>();
    templateObject = templateObject_;
    poolAmount = poolAmount_;
    type = type_;
    emptyBehavior = emptyBehavior_;
}

// Unlike the constructor above, this leaves the template untouched; InitializeInstance adds a
// Poolable to a copy that comes without one.
Pool::Pool(const PoolTicket& ticket) {
    templateObject = ticket.objectToPool;
    poolAmount = ticket.poolAmount;
    type = ticket.type;
    emptyBehavior = ticket.emptyBehavior;
}

Pool::~Pool() {
    // Copies that outlive their pool must not call back into it.
    for (auto& ref : instances)
        if (GameObject* go = ref.get())
            if (auto* p = go->GetComponent<Poolable>(); p && p->poolToReturn == this)
                p->poolToReturn = nullptr;
}

void Pool::Initialize(bool fill) {
    if (isInitiialized)
        Log::Info(Str("pool with ID: ", poolID,
                      " is already initialized but there was a redundant initialization attempt. "
                      "(pool.Initialize is called more than once on the same pool)"));
    pool.Clear();
    if (ObjectPoolModule* registry = ObjectPoolModule::I()) {
        poolParent = registry->AddPool(this);
    } else {
        Log::Error("Pool: no ObjectPoolModule in the scene; the pool's copies go to the scene root");
        poolParent.Reset();
    }
    if (type == poolType::Static && fill) GeneratePool();
    // Reserve does nothing until this is set, so a static pool initialized without fill gets its
    // copies from a Reserve call made afterwards.
    isInitiialized = true;
}

void Pool::CheckPoolAmount(int& amount, engine::LoadContext& ctx) {
    if (amount >= 0 && amount <= kMaxPoolAmount) return;
    engine::PathScope s(ctx, "poolAmount");
    // For example, -5 becomes 0 and 5000 becomes 1000; the error reports the amount as it was
    // read, before it is overwritten.
    const int clamped = amount < 0 ? 0 : kMaxPoolAmount;
    ctx.Error(Str("poolAmount ", amount, " is outside 0 to ", kMaxPoolAmount, "; using ", clamped));
    amount = clamped;
}

void Pool::GeneratePool() {
    if (type != poolType::Static) return;
    if (poolAmount > kMaxPoolAmount) { // set in code; authored amounts are checked on loading
        Log::Error(Str("Pool ", poolID, ": poolAmount ", poolAmount, " is more than ", kMaxPoolAmount,
                       "; building ", kMaxPoolAmount));
        poolAmount = kMaxPoolAmount;
    }
    // Both rings sized for every copy now: the busy one would otherwise grow on first use, in play.
    pool.Reserve(size_t(poolAmount));
    // An empty ring starts at 8 slots and doubles, so an amount of 20 gives it 32.
    busyInstances.Reserve(size_t(poolAmount));
    for (int i = 0; i < poolAmount; ++i)
        CreateOne();
}

GameObject* Pool::CreateInstanceObject() {
    GameObject* original = templateObject.get();
    if (!original) {
        Log::Error(Str("Pool ", poolID, ": no template to copy"));
        return nullptr;
    }
    GameObject* copy = engine::Instantiate(original, poolParent.get());
    if (!copy) {
        Log::Error(Str("Pool ", poolID, ": copying \"", original->name, "\" failed"));
        return nullptr;
    }
    // Counted only on success: Reserve and HandleEmptyPool compare this count before and after
    // CreateOne, and stop when it has not moved instead of looping forever.
    ++totalCreated;
    return copy;
}

void Pool::InitializeInstance(GameObject* instance) {
    auto* poolable = instance->GetComponent<Poolable>();
    if (!poolable) poolable = instance->AddComponent<Poolable>();
    poolable->Initialize(this);
    // The entry stays when the copy is handed out or dies, so the destructor and DestroyPool can
    // reach busy copies too, but must skip dead references.
    instances.emplace_back(instance);
    // Effects size their particle storage now, while the pool is built, not on their first play.
    static std::vector<engine::ParticleSystem*> systems;
    // The list is static to keep its capacity from one copy to the next; the second clear leaves
    // no pointers to particle systems behind.
    systems.clear();
    instance->GetComponentsInChildren<engine::ParticleSystem>(systems, true);
    for (engine::ParticleSystem* ps : systems) ps->Prewarm();
    systems.clear();
}

void Pool::Reserve(int count) {
    if (!isInitiialized) return;
    // With 20 copies made, a count of 50 adds 30 and lifts poolAmount to 50 if it was lower; a
    // count of 10 adds none and lowers nothing.
    poolAmount = std::max(poolAmount, count);
    pool.Reserve(size_t(std::max(count, 0)));
    busyInstances.Reserve(size_t(std::max(count, 0)));
    while (totalCreated < count) {
        const int before = totalCreated;
        CreateOne();
        if (totalCreated == before) break; // the template cannot be copied
    }
}

void Pool::CreateOne() {
    GameObject* copy = CreateInstanceObject();
    if (!copy) return;
    InitializeInstance(copy);
    pool.Enqueue(engine::Ref<GameObject>(copy));
}

// Stops at the first live copy, so a dead one further back stays counted until it reaches the
// front. That is enough for GetInstance, which takes only the front.
void Pool::DropDeadAvailable() {
    // A copy can be destroyed with an object it was attached to; the pool forgets it and may make another.
    while (!pool.empty() && !pool.Peek()) {
        pool.Dequeue();
        --totalCreated;
    }
}

// Scans the whole busy queue, because a copy can die at any place in it. With totalCreated
// lowered, GetInstance can make a replacement in a dynamic pool instead of growing it.
void Pool::DropDeadBusy() {
    totalCreated -= int(busyInstances.RemoveIf([](const engine::Ref<Poolable>& p) { return !p; }));
}

void Pool::HandleEmptyPool() {
    if (emptyBehavior == emptyPoolBehavior::CallBack) {
        while (!busyInstances.empty()) {
            engine::Ref<Poolable> oldest = busyInstances.Dequeue();
            if (Poolable* p = oldest.get()) {
                // The copy is already out of the busy queue, so the removal in ReturnInstance
                // finds nothing; the copy then joins the available queue, where GetInstance picks
                // it up.
                p->ReturnToPool();
                return;
            }
            --totalCreated;
        }
        return;
    }
    if (type == poolType::Dynamic) {
        // The limit rises together with the copy, for example from 20 to 21, so the next shortage
        // with every copy busy comes here again.
        poolAmount += 1;
        CreateOne();
    } else {
        ObjectPoolModule* registry = ObjectPoolModule::I();
        // The step is authored: a huge one must not try to build millions of copies at once.
        poolAmount += registry ? std::clamp(registry->poolExpansionStep, 1, kMaxPoolAmount) : 4;
        // The clamp bounds one step, not the total. Without a registry, a full pool of 20 gets a
        // limit of 24 and this loop makes four copies.
        while (totalCreated < poolAmount) {
            int before = totalCreated;
            CreateOne();
            if (totalCreated == before) break; // the template cannot be copied
        }
    }
    // Pools are sized when a level is built; growing later means copies made mid-run (allocations in
    // play), so it is worth a line when tuning pool amounts.
    const GameObject* original = templateObject.get();
    Log::Info(Str("Pool \"", original ? original->name : std::string("?"), "\": every copy was in use, grew to ",
                  poolAmount));
}

// A dynamic pool is filled on demand. With poolAmount 2, the first two spawns each create a copy
// if none has come back; a third finds totalCreated at 2 and goes to HandleEmptyPool, which
// recalls the oldest copy or grows the pool to 3, depending on emptyBehavior.
GameObject* Pool::GetInstance() {
    DropDeadAvailable();
    if (pool.empty()) {
        DropDeadBusy(); // only worth the scan when a copy would otherwise be made or recalled
        if (type == poolType::Dynamic && totalCreated < poolAmount)
            CreateOne();
        else if (totalCreated >= poolAmount)
            HandleEmptyPool();
        DropDeadAvailable();
    }
    if (pool.empty()) {
        // A static pool spawned before Initialize, or a recall pool with nothing to recall.
        Log::Warning(Str("Pool ", poolID, ": no copy available, nothing spawned"));
        return nullptr;
    }
    GameObject* copy = pool.Dequeue().get();
    auto* poolable = copy->GetComponent<Poolable>();
    busyInstances.Enqueue(engine::Ref<Poolable>(poolable));
    lastSpawnedObject = copy;
    ++spawnCount_;
    return copy;
}

// Runs last in each Spawn, so a copy gets its pose before OnSpawn activates it. A null copy passes
// through harmlessly, and a subclass that sets manualOnSpawnCall has to call OnSpawn itself.
void Pool::FinishSpawn(GameObject* copy) {
    if (!copy || manualOnSpawnCall) return;
    if (auto* p = copy->GetComponent<Poolable>()) p->OnSpawn();
}

void Pool::Spawn() {
    FinishSpawn(GetInstance());
}

void Pool::Spawn(const glm::vec3& spawnPosition, const glm::quat& spawnRotation) {
    GameObject* copy = GetInstance();
    if (copy) {
        copy->transform()->SetPosition(spawnPosition);
        copy->transform()->SetRotation(spawnRotation);
    }
    FinishSpawn(copy);
}

void Pool::Spawn(const glm::vec3& spawnPosition, const glm::quat& spawnRotation,
                 engine::Transform* parentObject) {
    GameObject* copy = GetInstance();
    if (copy) {
        copy->transform()->SetPosition(spawnPosition);
        copy->transform()->SetRotation(spawnRotation);
        // Takes the copy out from under poolParent until ReturnInstance puts it back.
        copy->transform()->SetParent(parentObject, true);
    }
    FinishSpawn(copy);
}

bool Pool::Spawn(const glm::vec3& rayOrigin, const glm::vec3& raycastDirection, float distance, int mask,
                 bool randomRotation) {
    PoolRayHit hit;
    if (!PoolPhysics::Raycast(rayOrigin, raycastDirection, distance, mask, hit)) return false;
    GameObject* copy = GetInstance();
    if (!copy) return false;
    const glm::vec3 up(0, 1, 0), fwd(0, 0, 1);
    glm::vec3 forward = up;
    if (randomRotation) {
        // Picks the axis less aligned with the normal, so the cross product cannot vanish. A floor
        // normal of (0, 1, 0) picks fwd and gives (-1, 0, 0); turning that about the normal keeps
        // forward in the plane of the surface.
        glm::vec3 axis = std::abs(glm::dot(hit.normal, up)) < std::abs(glm::dot(hit.normal, fwd)) ? up : fwd;
        float angle = engine::Random::Range(0.0f, 360.0f);
        forward = engine::AngleAxis(angle, glm::normalize(hit.normal)) * glm::cross(axis, hit.normal);
    }
    copy->transform()->SetPosition(hit.point);
    copy->transform()->SetRotation(engine::LookRotation(forward, hit.normal));
    FinishSpawn(copy);
    return true;
}

// A spawn that takes no copy leaves the previous one here, so a caller has to compare SpawnCount
// before and after to know whether the result is new.
GameObject* Pool::GetSpawnInstance() {
    return lastSpawnedObject.get();
}

void Pool::ReturnInstance(Poolable* instance) {
    if (!instance) return;
    instance->transform()->SetParent(poolParent.get(), true);
    busyInstances.Remove(instance);
    // Joining the back of the queue means the copy that has been available longest is the next one
    // out.
    pool.Enqueue(engine::Ref<GameObject>(instance->gameObject()));
}

void Pool::ResetPool() {
    // The count is fixed up front, so the loop ends even if returning a copy causes another spawn.
    size_t busy = busyInstances.Count();
    for (size_t i = 0; i < busy && !busyInstances.empty(); ++i) {
        engine::Ref<Poolable> oldest = busyInstances.Dequeue();
        if (Poolable* p = oldest.get())
            p->ReturnToPool();
        else
            --totalCreated;
    }
}

void Pool::DestroyPool() {
    for (auto& ref : instances) {
        GameObject* go = ref.get();
        if (!go || DiesWithAncestor(go)) continue;
        engine::DestroyImmediate(go);
    }
}

} // namespace stampede
