#pragma once
// The level's merge manager: turns the running crowd into one giant and back. On a merge the agent
// closest to the crowd centre becomes the giant and the others are pulled out of the crowd one after
// another (nearest first, the pause between pulls shrinking along an authored curve), flown into it
// and absorbed, each making it grow. On a dissolve the absorbed agents are dropped back around it.
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/math/AnimationCurve.h"
#include "engine/physics/LayerMask.h"
#include "engine/time/Routine.h"
#include "game/core/AuthoredListener.h"
#include "game/merge/MergeStateAgent.h"
#include "game/merge/MergeStateManager.h"

namespace stampede {

namespace engine {
class Collider;
}
class ParkourAgent;

class MergeManager : public engine::Component {
public:
    // Parameterless event with authored listeners (component + method name) and run-time ones.
    using MergeEvent = AuthoredEvent<>;
    using AgentRef = engine::Ref<ParkourAgent>;

    engine::LayerMask characterLayerMask;
    std::string pulledLayer = "Pulled";
    std::string firstLayer = "Agent";
    glm::vec2 mergeSpeedRange{0.4f, 0.2f};
    std::shared_ptr<engine::AnimationCurve> mergeAnimCurve;
    float mergeMaxToMinDur = 1.5f;
    float maxForceDistance = 50.0f;
    glm::vec2 forceConstantsInterval{1.0f, 5.0f};
    std::shared_ptr<engine::AnimationCurve> forceConstantsAnimCurve;
    glm::vec2 dissolveSpeedRange{0.4f, 0.2f};
    std::shared_ptr<engine::AnimationCurve> dissolveAnimCurve;
    float dissolveMaxToMinDur = 1.5f;
    MergeStateManager currentMergeState = MergeStateManager::Free;
    std::vector<AgentRef> agentList;
    std::vector<AgentRef> mergedAgents;
    std::vector<AgentRef> addedAgentsBuffer;
    std::vector<engine::Collider*> effectedColliders;
    std::vector<AgentRef> mergeQueue;
    std::vector<AgentRef> forceAppliedAgents;
    std::vector<AgentRef> dissolveQueue;
    AgentRef centerAgent;
    engine::RoutineHandle dissolveQueuerRoutine, mergeQueuerRoutine, mergeForceApplierRoutine,
        mergeAbsorberRoutine, fuckerRoutine;
    bool mQueue = false;
    bool mForce = false;
    MergeEvent onMergeStart, onMergeEnd, onDissolveStart, onDissolveEnd;
    int curIndex = 0;
    float destroyerSphereRadius = 0.05f;

    // Merges started on this level (read by the autoplay summary).
    int mergesStarted = 0;

    template <class V> void Reflect(V& v) {
        v("characterLayerMask", characterLayerMask);
        v("pulledLayer", pulledLayer);
        v("firstLayer", firstLayer);
        v("mergeSpeedRange", mergeSpeedRange);
        v("mergeAnimCurve", mergeAnimCurve);
        v("mergeMaxToMinDur", mergeMaxToMinDur);
        v("maxForceDistance", maxForceDistance);
        v("forceConstantsInterval", forceConstantsInterval);
        v("forceConstantsAnimCurve", forceConstantsAnimCurve);
        v("dissolveSpeedRange", dissolveSpeedRange);
        v("dissolveAnimCurve", dissolveAnimCurve);
        v("dissolveMaxToMinDur", dissolveMaxToMinDur);
        v("onMergeStart", onMergeStart);
        v("onMergeEnd", onMergeEnd);
        v("onDissolveStart", onDissolveStart);
        v("onDissolveEnd", onDissolveEnd);
    }

    void Start() override;

    void StartMerge(const std::vector<ParkourAgent*>& agents);
    void ForceMergeIfAny();
    void StartDissolve();
    void MergeTest();
    void DissolveTest();
    void TestMergeEnd();
    void TestDissolveEnd();
    void AgentAdded(ParkourAgent* agent);
    void AgentRemoved(ParkourAgent* agent);
    void MergeEnded();
    MergeStateManager GetMergeState() const { return currentMergeState; }
    void StopDissolveRoutines();
    void StopDissolve();

    // Sizes the absorption buffer for the current level (level count plus one).
    void AllocateColliderBuffer(int agentCount);

private:
    engine::Routine MergeQueuerRoutine();
    engine::Routine MergeForceApplierRoutine();
    engine::Routine MergeAbsorberRoutine();
    engine::Routine Droutine();
    engine::Routine DissolveQueuerRoutine();

    void StopMergeRoutines();
    void StopRoutineHandle(engine::RoutineHandle& handle);
    void Pull(ParkourAgent* agent);
    void Absorb(ParkourAgent* agent);
    void Release(ParkourAgent* agent, float maxDissolveAgentsRadius);
    void TakeAddedAgents();
    bool IsFree(const ParkourAgent* a) const;
    static bool Contains(const std::vector<AgentRef>& list, const ParkourAgent* agent);
    static void Remove(std::vector<AgentRef>& list, const ParkourAgent* agent);

    bool subscribed_ = false;
};

} // namespace stampede
