#pragma once
// A second, small effect catalogue: pools of particle players keyed by a particle type, played once at
// a position and rotation.
#include <map>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/GameObject.h"
#include "game/core/Singleton.h"
#include "game/particles/ParticlePlayerPool.h"
#include "game/particles/ParticleType.h"

namespace stampede {

class ParticleManager : public Singleton<ParticleManager> {
public:
    using ParticleType = ::stampede::ParticleType;

    struct ParticlePlayerMenuTicket {
        ParticleType key = ParticleType::test;
        engine::Ref<engine::GameObject> objectToPool;
        Pool::poolType type = Pool::poolType::Dynamic;
        int poolAmount = 20;
        Pool::emptyPoolBehavior poolBehavior = Pool::emptyPoolBehavior::Expand;

        // -1 when the manager already has a pool for the key; otherwise builds it and answers 0.
        int UseTicket();

        template <class V> void Reflect(V& v) {
            v("key", key);
            v("objectToPool", objectToPool);
            v("type", type);
            v("poolAmount", poolAmount);
            v("poolBehavior", poolBehavior);
        }
    };

    std::vector<ParticlePlayerMenuTicket> MenuTickets;
    std::map<ParticleType, std::shared_ptr<ParticlePlayerPool>> particlePools;
    std::vector<std::shared_ptr<Pool>> createdPools;

    template <class V> void Reflect(V& v) { v("MenuTickets", MenuTickets); }

    // In a headless game nothing draws particles: their motion is skipped (see
    // ParticleSimulation::skipUnseenMotion).
    void Awake() override;
    void Initialize();
    void UseTickets();
    static bool TryGetPool(ParticleType key, ParticlePlayerPool*& particlePool);
    static void PlayOnce(ParticleType key, const glm::vec3& position, const glm::quat& rotation);
    static void ResetPools();
};

} // namespace stampede
