/*
 * Builds particle pools from authored tickets and serves them by key through static calls that do
 * nothing without a manager. Initialize must run first: until the tickets are used, TryGetPool
 * finds no entry and PlayOnce plays nothing. Each pool is held twice, in the map for lookup and in
 * the vector for resetting.
 */
#include "game/particles/ParticleManager.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/particles/ParticleSimulation.h"
#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(ParticleManager);

using engine::Log;
using engine::Str;

int ParticleManager::ParticlePlayerMenuTicket::UseTicket() {
    ParticleManager* manager = I();
    if (!manager || manager->particlePools.count(key)) return -1;
    ParticlePlayerPoolTicket ticket(key, objectToPool.get(), poolAmount, type, poolBehavior);
    auto pool = std::make_shared<ParticlePlayerPool>(ticket);
    // The pool is already owned by a shared_ptr here, which lets ObjectPoolModule::AddPool lock it
    // and share ownership rather than keep a bare reference.
    pool->Initialize();
    manager->particlePools[key] = pool;
    manager->createdPools.push_back(pool);
    return 0;
}

void ParticleManager::Awake() {
    const engine::Engine* e = engine::Engine::Get();
    if (!e || !e->headless()) return;
    if (engine::ParticleSimulation* sim = engine::ParticleSimulation::Get()) sim->skipUnseenMotion = true;
}

void ParticleManager::Initialize() {
    // Keys left from an earlier call would make UseTicket refuse the same tickets again.
    createdPools.clear();
    particlePools.clear();
    UseTickets();
}

void ParticleManager::UseTickets() {
    int count = 0;
    for (ParticlePlayerMenuTicket& ticket : MenuTickets) {
        // With two tickets for one key, the first builds the pool and the second gets -1, so count
        // ends at 1.
        if (ticket.UseTicket() == 0)
            ++count;
        else
            Log::Warning(Str("There are multiple particle player pool tickets with key: ",
                             ParticleTypeName(ticket.key)));
    }
    Log::Info(Str("Total of ", count, " particle player pools has been created"));
}

bool ParticleManager::TryGetPool(ParticleType key, ParticlePlayerPool*& particlePool) {
    particlePool = nullptr;
    ParticleManager* manager = I();
    if (!manager) return false;
    auto it = manager->particlePools.find(key);
    if (it == manager->particlePools.end()) return false;
    particlePool = it->second.get();
    return true;
}

void ParticleManager::PlayOnce(ParticleType key, const glm::vec3& position, const glm::quat& rotation) {
    ParticlePlayerPool* pool = nullptr;
    if (TryGetPool(key, pool)) pool->Spawn(position, rotation);
}

void ParticleManager::ResetPools() {
    ParticleManager* manager = I();
    if (!manager) return;
    for (auto& pool : manager->createdPools)
        pool->ResetPool();
}

} // namespace stampede
