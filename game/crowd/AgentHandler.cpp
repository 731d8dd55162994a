/*
 * Steps the crowd and steers the camera anchors around it. The anchors run on figures the members
 * leave behind as they move: CalculateCenterDistance may cull an agent or widen the framing, and
 * logged climb directions turn the view, so one step's movement shapes the anchors of the next.
 * Joins and losses wait in queues that UpdateAgents empties after its walk, while Forget and
 * NewLevelReset edit the lists at once. During that walk, distances are measured against one
 * stored view of the centre and camera.
 */
#include "game/crowd/AgentHandler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/math/MathTypes.h"
#include "engine/reflect/Reflect.h"
#include "game/camera/CamFollow.h"
#include "game/camera/CamTargetSender.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentProximity.h"
#include "game/crowd/ParkourAgent.h"
#include "game/ui/ProgressBarManager.h"
#include "game/ui/UIManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(AgentHandler);

namespace {

using engine::Vector3;

constexpr size_t kReservedMembers = 256;

// Direction and length blended separately, as a spherical interpolation of two vectors does.
Vector3 SlerpVectors(const Vector3& from, const Vector3& to, float t) {
    t = engine::Mathf::Clamp01(t);
    const float la = glm::length(from), lb = glm::length(to);
    // A vector of almost no length has no usable direction, so the blend falls back to a straight
    // line and the divisions below stay away from zero.
    if (la < 1e-6f || lb < 1e-6f) return from + (to - from) * t;
    const Vector3 a = from / la, b = to / lb;
    const float cosAngle = std::clamp(glm::dot(a, b), -1.0f, 1.0f);
    const float angle = std::acos(cosAngle);
    Vector3 dir;
    // For nearly equal directions sin(angle) is close to zero and the general formula below would
    // divide by it, so a normalized straight blend stands in.
    if (angle < 1e-4f) {
        dir = glm::normalize(a + (b - a) * t);
    } else if (angle > 3.14159f) {
        // Opposite directions: turn about any axis perpendicular to them.
        Vector3 axis =
            std::abs(a.x) < 0.9f ? glm::cross(a, Vector3(1, 0, 0)) : glm::cross(a, Vector3(0, 1, 0));
        axis = glm::normalize(axis);
        const float theta = angle * t;
        dir = a * std::cos(theta) + glm::cross(axis, a) * std::sin(theta);
    } else {
        const float s = std::sin(angle);
        dir = a * (std::sin((1.0f - t) * angle) / s) + b * (std::sin(t * angle) / s);
    }
    // Length blends apart from the turn: lengths 2 and 4 at t 0.5 give 3, where a straight blend
    // of two perpendicular vectors would come out shorter, about 2.24.
    return dir * (la + (lb - la) * t);
}

} // namespace

bool AgentHandler::Contains(const std::vector<ParkourAgent*>& list, const ParkourAgent* agent) {
    return std::find(list.begin(), list.end(), agent) != list.end();
}

void AgentHandler::Awake() {
    // Joins and deaths during a step only append; keep them from reallocating in play.
    agents.reserve(kReservedMembers);
    agentsToAdd.reserve(kReservedMembers);
    agentsToRemove.reserve(kReservedMembers);
}

// ---------------------------------------------------------------- physics step

void AgentHandler::FixedUpdate() {
    // Centre and anchors are placed before the CanPlay test, so the camera keeps settling while
    // play is stopped. The free anchors use the projection gathered by the previous update and
    // then clear it, so they must run before UpdateAgents gathers a new one.
    UpdateCenter();
    UpdateFreeFollowAnchors();
    UpdateGiantAnchors();
    if (!GameManager::CanPlay) return;
    UpdateAgents();
    // Replaces the average set at the start of the step, once the chosen agent has made its move.
    if (isGiantOverriding && overridenCenterAgent)
        if (auto* centre = centerTransform.get())
            centre->SetPosition(overridenCenterAgent->transform()->position());
}

void AgentHandler::UpdateCenter() {
    engine::Transform* centre = centerTransform.get();
    if (!centre || agents.empty()) return;
    Vector3 sum(0.0f);
    for (ParkourAgent* a : agents)
        sum += a->transform()->position();
    centre->SetPosition(sum / float(agents.size()));
}

void AgentHandler::UpdateAgents() {
    // Fills the neighbour tables from the places agents hold before anyone in the crowd moves.
    AgentProximity::Rebuild();
    // Members only queue joins and deaths here; the list is changed after everyone has moved.
    const size_t count = agents.size();
    surroundings.Begin(agents, groundMask);
    // Read once for the whole walk. The flag must drop again afterwards, or later calls to
    // CalculateCenterDistance would measure against an old centre.
    stepView_ = LiveCentreView();
    stepViewValid_ = true;
    // The second bound matters because Forget can shorten the list during the walk; the first
    // keeps the walk to the members present at its start.
    for (size_t k = 0; k < count && k < agents.size(); ++k)
        agents[k]->UpdateAgent();
    stepViewValid_ = false;
    surroundings.End();

    // Losses go first, so the empty-crowd test in RemoveAgents does not count agents still waiting
    // to join.
    RemoveAgents();
    AddAgents();

    // The curve is read at the crowd's share of the effective maximum: 10 agents of 20 read it at
    // 0.5, and 30 read it at 1.5, since nothing clamps the share here.
    if (proximityRadiusCurve && maxEffectiveAgentCount != 0)
        proximityRadius =
            proximityRadiusCurve->Evaluate(float(agents.size()) / float(maxEffectiveAgentCount));
}

void AgentHandler::RemoveAgents() {
    for (ParkourAgent* agent : agentsToRemove) {
        auto it = std::find(agents.begin(), agents.end(), agent);
        // DequeueAgent may queue the same agent twice in one step; the second entry finds nothing
        // and is skipped.
        if (it == agents.end()) continue;
        agents.erase(it);
        agent->speedMultiplier = 1.0f;
    }
    agentsToRemove.clear();
    PublishAgentCount();
    // Tested on every update, not just after a loss, so an update that begins with an empty crowd
    // also reports failure.
    if (agents.empty())
        if (auto* gm = GameManager::I()) gm->Fail();
}

void AgentHandler::AddAgents() {
    // Index walk: a listener may ask for another join, which then waits for the next step.
    const size_t count = agentsToAdd.size();
    for (size_t k = 0; k < count; ++k) {
        ParkourAgent* agent = agentsToAdd[k];
        agents.push_back(agent);
        onAgentAdded(agent);
    }
    agentsToAdd.erase(agentsToAdd.begin(),
                      agentsToAdd.begin() + std::ptrdiff_t(std::min(count, agentsToAdd.size())));
    PublishAgentCount();
}

void AgentHandler::PublishAgentCount() {
    const int n = int(agents.size());
    if (auto* bar = ProgressBarManager::Instance()) bar->currentAgentCount = n;
    if (auto* ui = UIManager::Instance()) ui->ChangeAgentCountUI(n);
}

// ---------------------------------------------------------------- membership

void AgentHandler::OnStart() {
    ActivateAgents();
}

void AgentHandler::ActivateAgents() {
    for (ParkourAgent* a : agents)
        a->ActivateAgent(true);
}

void AgentHandler::EnqueueAgent(ParkourAgent* newAgent, bool toRUn) {
    // Being a member or already waiting both count as joined, which keeps an agent from being
    // stepped twice per update.
    if (!newAgent || Contains(agents, newAgent) || Contains(agentsToAdd, newAgent)) return;
    agentsToAdd.push_back(newAgent);
    // Activation and speed take effect now, although the agent is stepped as a member only after
    // AddAgents has moved it over.
    newAgent->ActivateAgent(toRUn);
    if (shouldSetSpeedMultiplierToNewAgents)
        newAgent->SetSpeedMultiplier(globalSpeedMultiplier);
    else
        newAgent->speedMultiplier = 1.0f;
}

void AgentHandler::DequeueAgent(ParkourAgent* agent) {
    if (Contains(agents, agent)) agentsToRemove.push_back(agent);
}

// Works at once instead of queueing, because the lists hold plain pointers that would outlive the
// agent.
void AgentHandler::Forget(ParkourAgent* agent) {
    auto drop = [agent](std::vector<ParkourAgent*>& list) { std::erase(list, agent); };
    drop(agents);
    drop(agentsToAdd);
    drop(agentsToRemove);
    if (overridenCenterAgent == agent) overridenCenterAgent = nullptr;
}

void AgentHandler::NewLevelReset() {
    stepViewValid_ = false; // the centre moves below
    agents.clear();
    agentsToAdd.clear();
    agentsToRemove.clear();
    overridenCenterAgent = nullptr;
    isGiantOverriding = false;
    const engine::Transform* close = closeAnchor.get();
    const engine::Transform* focus = camFocus.get();
    if (close && focus) adjustableAnchorDir = close->position() - focus->position();
    collectiveClimbDirection = 0.0f;
    farthestProjectedAgentPosition = Vector3(0.0f);
    if (auto* centre = centerTransform.get()) centre->SetPosition(Vector3(0.0f));
    // Starting at the full length of the close anchor's offset puts the camera at its resting
    // distance without easing in from the last level.
    camDistance = glm::length(adjustableAnchorDir);
    anchorLock = false;
}

// ---------------------------------------------------------------- giant override

bool AgentHandler::StartOverridingCenterT() {
    isGiantOverriding = true;
    overridenCenterAgent = GetAgentClosestToCenter();
    if (overridenCenterAgent) engine::Log::Info(overridenCenterAgent->gameObject()->name);
    // The override is switched on either way; the result only tells whether the crowd has more
    // than one member.
    return agents.size() > 1;
}

void AgentHandler::StopOverridingCenterT() {
    isGiantOverriding = false;
    overridenCenterAgent = nullptr;
}

// Without a centre the earliest member is chosen, and on equal distances the earlier one wins. An
// empty crowd gives null.
ParkourAgent* AgentHandler::GetAgentClosestToCenter() const {
    const engine::Transform* centre = centerTransform.get();
    if (agents.empty()) return nullptr;
    if (!centre) return agents.front();
    const Vector3 c = centre->position();
    ParkourAgent* best = nullptr;
    float bestDist = 0.0f;
    for (ParkourAgent* a : agents) {
        const float d = glm::distance(a->transform()->position(), c);
        if (!best || d < bestDist) {
            best = a;
            bestDist = d;
        }
    }
    return best;
}

// ---------------------------------------------------------------- speed

void AgentHandler::SetSpeedMultiplier(float newSpeedMultiplier) {
    // Negative values become 0. The stored value is also what EnqueueAgent hands to later joiners.
    globalSpeedMultiplier = std::max(0.0f, newSpeedMultiplier);
    for (ParkourAgent* a : agents)
        a->SetSpeedMultiplier(globalSpeedMultiplier);
}

void AgentHandler::ResetSpeedMultiplier() {
    SetSpeedMultiplier(1.0f);
    for (ParkourAgent* a : agents)
        a->ResetSpeedMultiplier();
}

// ---------------------------------------------------------------- straggler culling

glm::vec3 AgentHandler::CalculateCenterDistance(engine::Transform* agent) {
    return CalculateCenterDistance(agent, agent->position());
}

AgentHandler::CentreView AgentHandler::LiveCentreView() const {
    CentreView v;
    if (const engine::Transform* centre = centerTransform.get()) v.centre = centre->position();
    if (const engine::Transform* focus = camFocus.get())
        if (const CamFollow* follow = CamFollow::I()) {
            v.focus = focus->position();
            v.toCamPlane = follow->ToCamPlane();
            v.projects = true;
        }
    return v;
}

glm::vec3 AgentHandler::CalculateCenterDistance(engine::Transform* agent, const glm::vec3& pos) {
    CentreView live;
    // Inside UpdateAgents the stored view is used; at other times the transforms are read afresh.
    const CentreView& view = stepViewValid_ ? stepView_ : (live = LiveCentreView());
    const Vector3 d = view.centre - pos;
    // Keeps the longest offset from an agent to the centre, not a world position. Squared lengths
    // give the same order without a square root.
    if (glm::dot(d, d) > glm::dot(farthestAgentPosition, farthestAgentPosition)) farthestAgentPosition = d;

    const float planar = std::sqrt(d.x * d.x + d.z * d.z);
    // The planar test ignores height: offsets of 30 and 40 make 50, beyond a radius of 40. As d
    // runs from agent to centre, a negative d.y means the agent is above the centre.
    const bool straggler = planar > killRadius || d.y < -killHeightDifference || pos.y < absoluteKillHeight;
    if (straggler) {
        // Leaving here keeps a culled agent out of the projection below, so it does not pull the
        // camera back.
        if (auto* pa = agent->gameObject()->GetComponent<ParkourAgent>()) pa->KillAgent(DeathState::Default);
        return d;
    }
    if (view.projects) {
        const Vector3 p = view.toCamPlane * (view.focus - pos);
        if (std::max(p.x, p.y) > std::max(farthestProjectedAgentPosition.x, farthestProjectedAgentPosition.y))
            farthestProjectedAgentPosition = p;
    }
    return d;
}

// Ranks by the larger signed component, as CalculateCenterDistance does; the two must agree.
bool AgentHandler::CompareCamProjectionVector(const glm::vec3& vecToCompare) const {
    return std::max(vecToCompare.x, vecToCompare.y) >
           std::max(farthestProjectedAgentPosition.x, farthestProjectedAgentPosition.y);
}

// ---------------------------------------------------------------- camera anchors

void AgentHandler::UpdateCamAnchors() {
    UpdateFreeFollowAnchors();
    UpdateGiantAnchors();
}

void AgentHandler::UpdateFreeFollowAnchors() {
    const engine::Transform* focus = camFocus.get();
    // A lock freezes the direction and distance, but the anchor still follows the focus at the
    // end.
    if (!anchorLock) {
        // One runner gives 0 and 20 of 20 give 1. The giant counts as a full crowd, 20 / 19, and
        // the excess is clamped where the anchors are blended.
        const float n = isGiantOverriding ? float(maxEffectiveAgentCount) : float(agents.size()) - 1.0f;
        const float denom = float(maxEffectiveAgentCount - 1);
        targetCamPosLerpValue = denom != 0.0f ? n / denom : 0.0f;
        // Closes an eighth of the gap per call: from 0 toward 1 it goes to 0.125, then about
        // 0.234.
        currentCamPosLerpValue += (targetCamPosLerpValue - currentCamPosLerpValue) * 0.125f;

        // With nobody in the crowd there is no climb average; the look direction stays as it was.
        if (!agents.empty()) {
            // Maps the average climb direction from -1..1 to 0..1: -1 looks to the right focus, 0
            // halfway, 1 to the left.
            const float f = (collectiveClimbDirection / float(agents.size()) + 1.0f) * 0.5f;
            const engine::Transform* right = rightRotationFocus.get();
            const engine::Transform* left = leftRotationFocus.get();
            engine::Transform* parent = camAnchorParent.get();
            if (right && left && parent) {
                const Vector3 r = SlerpVectors(right->localPosition(), left->localPosition(), f);
                if (glm::dot(r, r) > 1e-12f) parent->LookAt(parent->position() + r, Vector3(0, 1, 0));
            }
        }
        collectiveClimbDirection = 0.0f;

        const engine::Transform* close = closeAnchor.get();
        const engine::Transform* far = farAnchor.get();
        if (close && far && focus) {
            const Vector3 cp = close->position();
            adjustableAnchorDir =
                (cp + (far->position() - cp) * engine::Mathf::Clamp01(currentCamPosLerpValue)) -
                focus->position();
        }

        float fit = 0.0f;
        if (const CamFollow* follow = CamFollow::I())
            fit = follow->CalculateRequiredDistance(farthestProjectedAgentPosition);
        const float distance = extraCamDistance + fit;
        // Closes a tenth of the gap, so 10 toward 20 becomes 11. The blended anchor's own length
        // is the least distance aimed for, however tight the crowd.
        camDistance += (std::max(distance, glm::length(adjustableAnchorDir)) - camDistance) * 0.1f;
    }
    // Cleared even under a lock, so the next update starts a new maximum.
    farthestProjectedAgentPosition = Vector3(0.0f);
    if (engine::Transform* anchor = adjustableAnchor.get(); anchor && focus) {
        const float len = glm::length(adjustableAnchorDir);
        const Vector3 unit = len > 1e-6f ? adjustableAnchorDir / len : Vector3(0.0f);
        anchor->SetPosition(focus->position() + unit * camDistance);
    }
}

void AgentHandler::UpdateGiantAnchors() {
    if (!isGiantOverriding || !overridenCenterAgent) return;
    const float g = overridenCenterAgent->GetGrowRatio();
    engine::Transform* watch = giant_watchTarget.get();
    const engine::Transform* close = giant_camCloseAnchor.get();
    engine::Transform* adjustable = giant_adjustableAnchor.get();
    if (!watch) return;
    // The watch target rises with the growth ratio and must move first, since the camera offset
    // below is measured from its new place.
    watch->SetLocalPosition(Vector3(0.0f, 1.0f, 0.0f) * g);
    if (!close || !adjustable) return;
    const Vector3 w = watch->position();
    const Vector3 toClose = close->position() - w;
    const float len = glm::length(toClose);
    const Vector3 unit = len > 1e-6f ? toClose / len : Vector3(0.0f);
    // Backs away along the close anchor's line by the growth ratio: 5 units off at ratio 2 becomes
    // 7.
    adjustable->SetPosition(w + unit * (len + g));
}

} // namespace stampede
