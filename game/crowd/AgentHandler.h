#pragma once
// The crowd: the runners that move together. Each physics step it places the crowd centre, moves the
// camera anchors, steps every member, then applies the joins and losses the step asked for (never
// while walking the list), publishes the crowd size and fails the level when nobody is left.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Transform.h"
#include "engine/math/AnimationCurve.h"
#include "engine/physics/LayerMask.h"
#include "game/crowd/CrowdSurroundings.h"
#include "game/core/Singleton.h"

namespace stampede {

class ParkourAgent;
class CamTargetSender;

class AgentHandler : public Singleton<AgentHandler> {
public:
    // Multicast list of callbacks taking the agent concerned. Listeners added while it is being
    // raised are called from the next raise on.
    class AgentDelegate {
    public:
        using Fn = std::function<void(ParkourAgent* agent)>;
        // Returns a token that Remove takes (0 when nothing was added).
        size_t Add(Fn f) {
            if (!f) return 0;
            targets_.emplace_back(++lastToken_, std::move(f));
            return lastToken_;
        }
        AgentDelegate& operator+=(Fn f) {
            Add(std::move(f));
            return *this;
        }
        void Remove(size_t token) {
            for (auto it = targets_.begin(); it != targets_.end(); ++it)
                if (it->first == token) {
                    targets_.erase(it);
                    return;
                }
        }
        void Clear() { targets_.clear(); }
        bool empty() const { return targets_.empty(); }
        explicit operator bool() const { return !targets_.empty(); }
        void operator()(ParkourAgent* agent) const {
            const size_t n = targets_.size();
            for (size_t k = 0; k < n && k < targets_.size(); ++k)
                targets_[k].second(agent);
        }
        void Invoke(ParkourAgent* agent) const { (*this)(agent); }

    private:
        std::vector<std::pair<size_t, Fn>> targets_;
        size_t lastToken_ = 0;
    };

    // Members in joining order. Plain pointers: a member that is destroyed takes itself out of every list.
    std::vector<ParkourAgent*> agents;
    std::vector<ParkourAgent*> agentsToAdd;
    std::vector<ParkourAgent*> agentsToRemove;

    engine::LayerMask groundMask;
    bool shouldSetSpeedMultiplierToNewAgents = true;
    engine::Ref<engine::Transform> centerTransform;
    engine::Ref<CamTargetSender> startCamTargetSender;
    engine::Ref<engine::Transform> closeAnchor;
    engine::Ref<engine::Transform> farAnchor;
    engine::Ref<engine::Transform> adjustableAnchor;
    engine::Ref<engine::Transform> camFocus;
    engine::Ref<engine::Transform> camAnchorParent;
    engine::Ref<engine::Transform> leftRotationFocus;
    engine::Ref<engine::Transform> rightRotationFocus;
    int maxEffectiveAgentCount = 20;
    float extraCamDistance = 4.0f;
    float camDistance = 10.0f;
    float targetCamPosLerpValue = 0.0f;
    float currentCamPosLerpValue = 0.0f;
    glm::vec3 adjustableAnchorDir{0.0f};
    glm::vec3 farthestProjectedAgentPosition{0.0f};
    float globalSpeedMultiplier = 1.0f;
    float collectiveClimbDirection = 0.0f;
    engine::Ref<engine::Transform> giant_watchTarget;
    engine::Ref<engine::Transform> giant_camCloseAnchor;
    engine::Ref<engine::Transform> giant_adjustableAnchor;
    glm::vec3 farthestAgentPosition{0.0f};
    float minRadius = 3.0f;
    float maxRadius = 8.0f;
    float killRadius = 40.0f;
    float killHeightDifference = 50.0f;
    float absoluteKillHeight = -10.0f;
    float agentPickupRadius = 2.0f;
    float proximityRadius = 2.0f;
    std::shared_ptr<engine::AnimationCurve> proximityRadiusCurve;
    float proximityAdjustmentMultiplier = 10.0f;
    float centerAdjustmentMultiplier = 2.0f;
    bool isGiantOverriding = false;
    bool anchorLock = false;
    ParkourAgent* overridenCenterAgent = nullptr;
    float agentPivotHeight = 1.0f;
    AgentDelegate onAgentAdded;
    AgentDelegate onAgentKilled;

    template <class V> void Reflect(V& v) {
        v("groundMask", groundMask);
        v("shouldSetSpeedMultiplierToNewAgents", shouldSetSpeedMultiplierToNewAgents);
        v("centerTransform", centerTransform);
        v("startCamTargetSender", startCamTargetSender);
        v("closeAnchor", closeAnchor);
        v("farAnchor", farAnchor);
        v("adjustableAnchor", adjustableAnchor);
        v("camFocus", camFocus);
        v("camAnchorParent", camAnchorParent);
        v("leftRotationFocus", leftRotationFocus);
        v("rightRotationFocus", rightRotationFocus);
        v("maxEffectiveAgentCount", maxEffectiveAgentCount);
        v("extraCamDistance", extraCamDistance);
        v("camDistance", camDistance);
        v("giant_watchTarget", giant_watchTarget);
        v("giant_camCloseAnchor", giant_camCloseAnchor);
        v("giant_adjustableAnchor", giant_adjustableAnchor);
        v("minRadius", minRadius);
        v("maxRadius", maxRadius);
        v("killRadius", killRadius);
        v("killHeightDifference", killHeightDifference);
        v("absoluteKillHeight", absoluteKillHeight);
        v("agentPickupRadius", agentPickupRadius);
        v("proximityRadius", proximityRadius);
        v("proximityRadiusCurve", proximityRadiusCurve);
        v("proximityAdjustmentMultiplier", proximityAdjustmentMultiplier);
        v("centerAdjustmentMultiplier", centerAdjustmentMultiplier);
        v("agentPivotHeight", agentPivotHeight);
    }

    void Awake() override;
    void FixedUpdate() override;

    // Membership and stepping.
    void OnStart();
    void ActivateAgents();
    void EnqueueAgent(ParkourAgent* newAgent, bool toRUn);
    void DequeueAgent(ParkourAgent* agent);
    void UpdateAgents();
    void NewLevelReset();

    // Giant override.
    bool StartOverridingCenterT();
    void StopOverridingCenterT();
    ParkourAgent* GetAgentClosestToCenter() const;

    // Speed.
    void SetSpeedMultiplier(float newSpeedMultiplier);
    void ResetSpeedMultiplier();

    // Services to the agents.
    glm::vec3 CalculateCenterDistance(engine::Transform* agent);
    // The same, for an agent that already knows where it is this step.
    glm::vec3 CalculateCenterDistance(engine::Transform* agent, const glm::vec3& agentPosition);
    void LogClimbDirection(int climbDir) { collectiveClimbDirection += float(climbDir); }
    // What lies around the crowd, asked once per update for the members' probes.
    CrowdSurroundings surroundings;

    // Camera anchors.
    void UpdateCamAnchors();
    void LockAnchor(bool lockState) { anchorLock = lockState; }
    bool CompareCamProjectionVector(const glm::vec3& vecToCompare) const;
    glm::vec3 GetFarthestAgentPosition() const { return farthestAgentPosition; }

    // Places the centre on the members' average position (no move when the crowd is empty).
    void UpdateCenter();
    // A destroyed agent leaves every list and the giant slot.
    void Forget(ParkourAgent* agent);

private:
    // Where the centre, the camera focus and the camera stand: the same for every member within one
    // update, so it is read once per update and live otherwise.
    struct CentreView {
        glm::vec3 centre{0.0f};
        glm::vec3 focus{0.0f};
        glm::quat toCamPlane{1.0f, 0.0f, 0.0f, 0.0f};
        bool projects = false; // a focus and a camera to project onto
    };
    CentreView LiveCentreView() const;
    CentreView stepView_;
    bool stepViewValid_ = false;

    void RemoveAgents();
    void AddAgents();
    void PublishAgentCount();
    void UpdateFreeFollowAnchors();
    void UpdateGiantAnchors();
    static bool Contains(const std::vector<ParkourAgent*>& list, const ParkourAgent* agent);
};

} // namespace stampede
