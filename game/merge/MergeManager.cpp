/*
 * Drives merge and dissolve as a cycle of states, Free, Merge, MergedGiant, Dissolve, with the
 * work spread over routines that run across frames. In a merge, agents move from mergeQueue to
 * forceAppliedAgents to mergedAgents: one routine pulls them, one flies them and one absorbs those
 * that reach the centre. The flags mQueue and mForce tell the absorber when nothing is left, and
 * it then ends the merge. A dissolve releases the agents in mergedAgents one by one and returns to
 * Free. Start has to run first, since it subscribes to crowd events and sizes the collider buffer.
 */
#include "game/merge/MergeManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/math/MathTypes.h"
#include "engine/math/Random.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/audio/GameSounds.h"
#include "game/core/GameControl.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(MergeManager);

namespace {

using engine::Vector3;

// t is clamped, so the result stays between a and b even when a curve overshoots 0..1.
float Lerp01(float a, float b, float t) {
    return a + (b - a) * engine::Mathf::Clamp01(t);
}

// The pause before the next pull or release: the ramp read at time / length.
float PauseLength(glm::vec2 range, const engine::AnimationCurve* curve, float rampLength, float time) {
    // A ramp length of zero or less reads the end of the ramp. With range (0.4, 0.2), length 1.5,
    // time 0.75 and no curve, x is 0.5 and the pause 0.3 s.
    const float x = rampLength > 0.0f ? engine::Mathf::Clamp01(time / rampLength) : 1.0f;
    return Lerp01(range.x, range.y, curve ? curve->Evaluate(x) : x);
}

// An unknown layer name gives a negative index, which falls back to layer 0 so that it can be
// assigned to an object.
int LayerOf(const std::string& name) {
    const int layer = engine::Layers::NameToLayer(name);
    return layer < 0 ? 0 : layer;
}

} // namespace

bool MergeManager::Contains(const std::vector<AgentRef>& list, const ParkourAgent* agent) {
    return std::any_of(list.begin(), list.end(), [agent](const AgentRef& r) { return r.get() == agent; });
}

void MergeManager::Remove(std::vector<AgentRef>& list, const ParkourAgent* agent) {
    std::erase_if(list, [agent](const AgentRef& r) { return r.get() == agent; });
}

// The centre is excluded because it is the target of the merge and must not be pulled into itself.
// Pulled and absorbed agents fail the state test, which keeps them from being taken twice.
bool MergeManager::IsFree(const ParkourAgent* a) const {
    return a && !a->isDead && a != centerAgent.get() && a->CurrentMergeStateAgent == MergeStateAgent::Free;
}

void MergeManager::Start() {
    // A second Start would register the handlers again and handle each crowd event twice.
    if (subscribed_) return;
    subscribed_ = true;
    // The handlers hold a reference rather than this, and test it on each call, because the events
    // can fire after the manager is gone.
    engine::Ref<MergeManager> self(this);
    if (auto* levels = LevelManager::Instance())
        levels->onLevelGenerated += [self] {
            MergeManager* m = self.get();
            if (!m) return;
            const LevelScript* level = LevelManager::_currentLevel.get();
            m->AllocateColliderBuffer(level ? level->totalAgentCount : 0);
        };
    if (auto* crowd = AgentHandler::I()) {
        crowd->onAgentAdded += [self](ParkourAgent* a) {
            if (MergeManager* m = self.get()) m->AgentAdded(a);
        };
        crowd->onAgentKilled += [self](ParkourAgent* a) {
            if (MergeManager* m = self.get()) m->AgentRemoved(a);
        };
    }
    // A level already generated before we started still needs its buffer.
    if (effectedColliders.empty()) {
        const LevelScript* level = LevelManager::_currentLevel.get();
        AllocateColliderBuffer(level ? level->totalAgentCount : 0);
    }
}

void MergeManager::AllocateColliderBuffer(int agentCount) {
    // One slot more than the agent count: 20 agents give 21 slots, and zero or a negative count
    // gives one. The buffer is therefore not empty afterwards, which the absorber checks before it
    // searches.
    effectedColliders.assign(size_t(std::max(agentCount, 0) + 1), nullptr);
    // Lists grow to at most the level's agents; reserve once so a merge does not reallocate in play.
    const size_t n = effectedColliders.size();
    for (auto* list :
         {&agentList, &mergedAgents, &addedAgentsBuffer, &mergeQueue, &forceAppliedAgents, &dissolveQueue})
        list->reserve(n);
    colliderToAgent.reserve(n);
}

// A collider seen before is pointed at the new agent instead of being added again, so AgentOf can
// return the first match. An agent without a collider gets no entry, and the absorber cannot find
// it.
void MergeManager::MapCollider(ParkourAgent* agent) {
    const engine::Collider* col = agent->agentCollider.get();
    if (!col) return;
    for (auto& [c, a] : colliderToAgent)
        if (c == col) {
            a.Reset(agent);
            return;
        }
    colliderToAgent.emplace_back(col, AgentRef(agent));
}

// Returns null for a collider that was not mapped; the absorber skips those hits.
ParkourAgent* MergeManager::AgentOf(const engine::Collider* col) const {
    for (const auto& [c, a] : colliderToAgent)
        if (c == col) return a.get();
    return nullptr;
}

void MergeManager::StopRoutineHandle(engine::RoutineHandle& handle) {
    if (handle) StopRoutine(handle);
}

// The pull, flight and velocity routines loop without an exit of their own, so this is what ends
// them. The dissolve routine is not included; callers stop it separately.
void MergeManager::StopMergeRoutines() {
    StopRoutineHandle(mergeQueuerRoutine);
    StopRoutineHandle(mergeForceApplierRoutine);
    StopRoutineHandle(mergeAbsorberRoutine);
    StopRoutineHandle(fuckerRoutine);
}

// ---------------------------------------------------------------- merge

void MergeManager::StartMerge(const std::vector<ParkourAgent*>& agents) {
    // A request during a running merge or dissolve is ignored, since the code below clears lists
    // that those routines still use.
    if (currentMergeState != MergeStateManager::Free) return;
    currentMergeState = MergeStateManager::Merge;
    ++mergesStarted;
    GameSounds::Play(GameSounds::Sounds::mergePull);
    agentList.clear();
    AgentHandler* crowd = AgentHandler::I();
    // The override is started before overridenCenterAgent is read below. Without a crowd the
    // centre stays empty.
    if (crowd) crowd->StartOverridingCenterT();
    for (ParkourAgent* a : agents) {
        // The centre may be among these agents; it stays in agentList and is filtered out later by
        // IsFree.
        if (!a || a->isDead) continue;
        agentList.emplace_back(a);
        MapCollider(a);
    }
    centerAgent.Reset(crowd ? crowd->overridenCenterAgent : nullptr);
    if (ParkourAgent* c = centerAgent.get()) {
        c->StartStopMergeOrDissolve(true, true);
        c->SpawnParticles(ObjectPooler::ObjectType::GiantMergeStart);
    }
    if (auto* control = GameControl::I()) control->AbsorbStart();
    onMergeStart.Invoke();

    // Routines of an earlier run are stopped before the lists are cleared, because they keep
    // positions in those lists while suspended.
    StopRoutineHandle(dissolveQueuerRoutine);
    StopMergeRoutines();
    addedAgentsBuffer.clear();
    mergeQueue.clear();
    forceAppliedAgents.clear();
    mergedAgents.clear();

    mergeQueuerRoutine = StartRoutine(MergeQueuerRoutine());
    mergeForceApplierRoutine = StartRoutine(MergeForceApplierRoutine());
    mergeAbsorberRoutine = StartRoutine(MergeAbsorberRoutine());
    fuckerRoutine = StartRoutine(Droutine());
}

// Latecomers join at the end of the queue, unsorted. An agent that is not free is dropped with the
// buffer, and if the centre gets in here the queue routine passes over it.
void MergeManager::TakeAddedAgents() {
    for (const AgentRef& r : addedAgentsBuffer) {
        ParkourAgent* a = r.get();
        if (a && a->CurrentMergeStateAgent == MergeStateAgent::Free && !Contains(mergeQueue, a))
            mergeQueue.push_back(r);
    }
    addedAgentsBuffer.clear();
}

// Hands the agent from the crowd's physics to the force routine. A kinematic body without gravity
// does not work against the transform moves, and as a trigger the capsule can pass through others.
// The new state stops a second pull and is what the absorber looks for.
void MergeManager::Pull(ParkourAgent* agent) {
    if (engine::Rigidbody* body = agent->rb.get()) {
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
        body->SetVelocity(Vector3(0.0f));
    }
    if (engine::CapsuleCollider* col = agent->agentCollider.get()) col->SetIsTrigger(true);
    agent->CurrentMergeStateAgent = MergeStateAgent::ForceBeingApplied;
    agent->gameObject()->layer = LayerOf(pulledLayer);
    if (!Contains(forceAppliedAgents, agent)) forceAppliedAgents.emplace_back(agent);
}

// Setting the state first means that a further hit on the same agent no longer qualifies. The
// agent is hidden, not destroyed: it waits in mergedAgents for the dissolve, and leaving
// forceAppliedAgents is what lets mForce drop.
void MergeManager::Absorb(ParkourAgent* agent) {
    agent->CurrentMergeStateAgent = MergeStateAgent::Merged;
    GameSounds::Play(GameSounds::Sounds::mergeAbsorb);
    if (auto* control = GameControl::I()) control->CharacterAbsorbed();
    if (!Contains(mergedAgents, agent)) mergedAgents.emplace_back(agent);
    if (auto* crowd = AgentHandler::I()) crowd->DequeueAgent(agent);
    Remove(forceAppliedAgents, agent);
    agent->ChangeState(ParkourAgent::moveState::inactive);
    // The body was flown by moving its transform; made dynamic again it would keep that speed and
    // drift off hidden (into a kill volume, out of the merge's lists). It waits where it was taken in.
    if (engine::Rigidbody* body = agent->rb.get()) body->SetVelocity(Vector3(0.0f));
    agent->Deactivate();
}

// Pulls nearest agents first with shortening pauses. With the default range and length, no curve
// and very short frames, the first pauses are about 0.4, 0.35 and 0.3 s, since the elapsed time is
// fed back into the ramp.
engine::Routine MergeManager::MergeQueuerRoutine() {
    mergeQueue.clear();
    for (const AgentRef& r : agentList)
        if (IsFree(r.get())) mergeQueue.push_back(r);
    if (AgentHandler* crowd = AgentHandler::I()) {
        // Distances first, then one sort on them (the distance call also culls stragglers). Ties keep
        // the list's order through the index: a stable sort would take a heap buffer every merge.
        struct Keyed {
            float d;
            size_t order;
            AgentRef a;
        };
        // Kept between merges for its capacity. Nothing suspends between filling and reading it,
        // so another routine on this thread cannot change it midway.
        static thread_local std::vector<Keyed> keyed;
        keyed.clear();
        keyed.reserve(mergeQueue.capacity());
        for (const AgentRef& r : mergeQueue)
            keyed.push_back({glm::length(crowd->CalculateCenterDistance(r->transform())), keyed.size(), r});
        std::sort(keyed.begin(), keyed.end(),
                  [](const Keyed& x, const Keyed& y) { return x.d < y.d || (x.d == y.d && x.order < y.order); });
        // An agent culled by the distance call still has its place here; the IsFree test below
        // passes over it once it is dead.
        for (size_t k = 0; k < keyed.size(); ++k)
            mergeQueue[k] = keyed[k].a;
    }
    curIndex = 0;
    float time = 0.0f;
    mQueue = true;
    for (;;) {
        TakeAddedAgents();
        // Agents can die or be pulled by other means while they wait, so each one is tested again
        // right before its turn.
        while (curIndex < int(mergeQueue.size()) && !IsFree(mergeQueue[size_t(curIndex)].get()))
            ++curIndex;
        // An empty queue does not end the routine: it looks again next frame for added agents.
        // Resetting time makes the pauses for such latecomers start from the beginning of the
        // ramp.
        if (curIndex >= int(mergeQueue.size())) {
            mQueue = false;
            co_await engine::NextFrame{};
            time = 0.0f;
            continue;
        }
        Pull(mergeQueue[size_t(curIndex)].get());
        ++curIndex;
        // Turns false as soon as the last queued agent is pulled, not after its pause. From then
        // on mForce keeps the merge open until that agent is absorbed.
        mQueue = curIndex < int(mergeQueue.size());

        const float temp = PauseLength(mergeSpeedRange, mergeAnimCurve.get(), mergeMaxToMinDur, time);
        float tester = 0.0f;
        // A pause of zero skips the wait, so the next agent is pulled in the same frame. The time
        // actually spent, overshoot included, is what advances the ramp.
        while (tester < temp) {
            co_await engine::WaitForEndOfFrame{};
            tester += engine::Time::deltaTime;
        }
        time += tester;
    }
}

// Moves each pulled agent towards where the centre will be one frame later. The centre's speed is
// part of the step, so the gap shrinks by the extra speed e even when the giant runs away from the
// agent.
engine::Routine MergeManager::MergeForceApplierRoutine() {
    for (;;) {
        ParkourAgent* centre = centerAgent.get();
        const engine::Rigidbody* centreBody = centre ? centre->rb.get() : nullptr;
        if (centre) {
            const float dt = engine::Time::deltaTime;
            const Vector3 v = centreBody ? centreBody->velocity() : Vector3(0.0f);
            const Vector3 centrePos = centreBody ? centreBody->position() : centre->transform()->position();
            const Vector3 target = centre->transform()->position() + v * dt;
            // Dead or destroyed agents are no longer flown.
            std::erase_if(forceAppliedAgents, [](const AgentRef& r) { return !r || r->isDead; });
            for (const AgentRef& r : forceAppliedAgents) {
                ParkourAgent* a = r.get();
                engine::Rigidbody* body = a->rb.get();
                if (body) {
                    body->SetIsKinematic(true);
                    body->SetVelocity(Vector3(0.0f));
                }
                const Vector3 pos = body ? body->position() : a->transform()->position();
                const float d = glm::distance(pos, centrePos);
                const float x = maxForceDistance > 0.0f ? engine::Mathf::Clamp01(d / maxForceDistance) : 1.0f;
                const float curve = forceConstantsAnimCurve ? forceConstantsAnimCurve->Evaluate(x) : x;
                // The interval is read from y to x, so curve value 0 gives the larger default.
                // With (1, 5), a distance of 25 out of 50 and no curve, e is 5 + (1 - 5) * 0.5 =
                // 3; a centre moving at 10 with dt 0.02 then gives a step of 0.02 * 13 = 0.26.
                const float e = Lerp01(forceConstantsInterval.y, forceConstantsInterval.x, curve);
                const float step = dt * (glm::length(v) + e);
                engine::Transform* t = a->transform();
                const Vector3 from = t->position();
                const Vector3 to = target - from;
                const float len = glm::length(to);
                // An agent closer than one step lands exactly on the target instead of
                // overshooting it. The second test avoids dividing by a length near zero.
                t->SetPosition(len <= step || len < 1e-6f ? target : from + to * (step / len));
            }
        }
        mForce = !forceAppliedAgents.empty();
        co_await engine::WaitForEndOfFrame{};
    }
}

engine::Routine MergeManager::MergeAbsorberRoutine() {
    destroyerSphereRadius = 0.05f;
    // Waits once before the first check, so that the other routines of this merge can set mQueue
    // and mForce before they are judged.
    co_await engine::WaitForEndOfFrame{};
    for (;;) {
        ParkourAgent* centre = centerAgent.get();
        if (centre && !effectedColliders.empty()) {
            const engine::Rigidbody* body = centre->rb.get();
            const Vector3 p = body ? body->position() : centre->transform()->position();
            // Pulled capsules are triggers, so the query has to include triggers to find them.
            // Just the first n slots belong to this call; later ones may hold older hits.
            const int n = engine::Physics::OverlapSphereNonAlloc(p, destroyerSphereRadius, effectedColliders,
                                                                 int(characterLayerMask),
                                                                 engine::QueryTriggerInteraction::Collide);
            const engine::Collider* centreCol = centre->agentCollider.get();
            for (int k = 0; k < n; ++k) {
                const engine::Collider* col = effectedColliders[size_t(k)];
                // The sphere sits at the giant's own position, so its collider is expected among
                // the hits and must be left out.
                if (!col || !col->isActiveAndEnabled() || col == centreCol) continue;
                ParkourAgent* a = AgentOf(col);
                // Free runners that touch the sphere are not taken; an agent has to be pulled
                // first.
                if (a && a->CurrentMergeStateAgent == MergeStateAgent::ForceBeingApplied) Absorb(a);
            }
        }
        // Both flags are needed: mQueue covers agents still waiting, mForce those in flight.
        // Absorbing the last one does not clear mForce itself; the force routine does so on its
        // next pass, and the merge ends after that.
        if (!mQueue && !mForce) {
            MergeEnded(); // stops this routine too
            co_return;
        }
        co_await engine::WaitForEndOfFrame{};
    }
}

// Gives agents still waiting for their pull the centre's velocity, so they keep pace with the
// giant instead of falling behind or running ahead.
engine::Routine MergeManager::Droutine() {
    for (;;) {
        ParkourAgent* centre = centerAgent.get();
        if (const engine::Rigidbody* centreBody = centre ? centre->rb.get() : nullptr) {
            const Vector3 v = centreBody->velocity();
            for (const AgentRef& r : agentList)
                if (ParkourAgent* a = r.get(); IsFree(a))
                    if (engine::Rigidbody* body = a->rb.get()) body->SetVelocity(v);
        }
        co_await engine::WaitForEndOfFrame{};
    }
}

// The state changes and the routines stop before onMergeEnd fires, so a listener already sees
// MergedGiant and may start the dissolve.
void MergeManager::MergeEnded() {
    currentMergeState = MergeStateManager::MergedGiant;
    if (ParkourAgent* c = centerAgent.get()) {
        c->StartStopMergeOrDissolve(false, true);
        c->SpawnParticles(ObjectPooler::ObjectType::GiantMergeEnd);
    }
    StopMergeRoutines();
    StopRoutineHandle(dissolveQueuerRoutine);
    if (auto* control = GameControl::I()) control->ResetAbsorbRoutine();
    onMergeEnd.Invoke();
}

// Finishes a running merge at once, without pauses or flight: whoever is still free is pulled,
// then those in forceAppliedAgents are absorbed directly.
void MergeManager::ForceMergeIfAny() {
    if (currentMergeState != MergeStateManager::Merge) return;
    TakeAddedAgents();
    mQueue = false;
    // Marks the queue as used up, so the remaining agents are handled here and not by the queue
    // routine.
    curIndex = int(mergeQueue.size());
    for (const AgentRef& r : mergeQueue)
        if (ParkourAgent* a = r.get(); IsFree(a)) Pull(a);
    const ParkourAgent* centre = centerAgent.get();
    const engine::Collider* centreCol = centre ? centre->agentCollider.get() : nullptr;
    // Absorb takes the agent out of forceAppliedAgents: walk a copy.
    static thread_local std::vector<AgentRef> flying;
    flying = forceAppliedAgents;
    for (const AgentRef& r : flying) {
        ParkourAgent* a = r.get();
        if (!a || a->isDead) continue;
        const engine::Collider* col = a->agentCollider.get();
        if (!col || !col->enabled() || col == centreCol) continue;
        Absorb(a);
    }
    // Drops the references but keeps the capacity for the next call.
    flying.clear();
    mForce = false;
    MergeEnded();
}

// The agent is only buffered here; the queue routine or ForceMergeIfAny takes it over during a
// merge. What was buffered before a merge is discarded by StartMerge, which gets its agents as an
// argument.
void MergeManager::AgentAdded(ParkourAgent* agent) {
    if (!agent) return;
    if (!Contains(addedAgentsBuffer, agent)) addedAgentsBuffer.emplace_back(agent);
    MapCollider(agent);
}

// mergeQueue is left alone, so its positions stay valid while the queue routine walks it; a dead
// agent there is skipped by IsFree.
void MergeManager::AgentRemoved(ParkourAgent* agent) {
    Remove(forceAppliedAgents, agent);
    Remove(mergedAgents, agent);
}

// ---------------------------------------------------------------- dissolve

void MergeManager::StartDissolve() {
    if (currentMergeState != MergeStateManager::MergedGiant) return;
    currentMergeState = MergeStateManager::Dissolve;
    GameSounds::Play(GameSounds::Sounds::mergePull);
    // From here agentList holds the agents to release rather than those to merge, and
    // TestDissolveEnd reads it in that sense.
    agentList.clear();
    for (const AgentRef& r : mergedAgents) {
        ParkourAgent* a = r.get();
        if (a && !a->isDead && a != centerAgent.get() && !Contains(agentList, a)) agentList.push_back(r);
    }
    if (ParkourAgent* c = centerAgent.get()) {
        c->StartStopMergeOrDissolve(true, false);
        c->SpawnParticles(ObjectPooler::ObjectType::GiantDissolveStart);
    }
    if (auto* control = GameControl::I()) control->DissolveStart();
    onDissolveStart.Invoke();
    StopMergeRoutines();
    StopRoutineHandle(dissolveQueuerRoutine);
    dissolveQueuerRoutine = StartRoutine(DissolveQueuerRoutine());
}

// Releases the agents one after another with the same kind of pause as the merge, and skips those
// that died while waiting.
engine::Routine MergeManager::DissolveQueuerRoutine() {
    dissolveQueue.clear();
    for (const AgentRef& r : agentList) {
        ParkourAgent* a = r.get();
        if (a && !a->isDead && a->CurrentMergeStateAgent == MergeStateAgent::Merged &&
            !Contains(dissolveQueue, a))
            dissolveQueue.push_back(r);
    }
    size_t index = 0;
    // The game clock, not zero: past the first seconds of play the ramp is read at its end at once.
    float time = float(engine::Time::time);
    mQueue = true;
    const GameControl* control = GameControl::I();
    const float maxRadius = control ? control->maxDissolveAgentsRadius : 5.0f;
    while (mQueue) {
        while (index < dissolveQueue.size()) {
            const ParkourAgent* a = dissolveQueue[index].get();
            if (a && !a->isDead && a->CurrentMergeStateAgent == MergeStateAgent::Merged) break;
            ++index;
        }
        if (index >= dissolveQueue.size()) {
            mQueue = false;
            co_await engine::NextFrame{};
            break;
        }
        Release(dissolveQueue[index].get(), maxRadius);
        ++index;
        mQueue = true;
        const float temp =
            PauseLength(dissolveSpeedRange, dissolveAnimCurve.get(), dissolveMaxToMinDur, time);
        float tester = 0.0f;
        while (tester < temp) {
            co_await engine::WaitForEndOfFrame{};
            tester += engine::Time::deltaTime;
        }
        time += tester;
    }
    // Has to stay the last statement, because it stops the routine it is called from.
    StopDissolve();
}

// Undoes what Pull and Absorb changed and drops the agent at a random spot around the giant. The
// body is placed before Activate, so the agent does not reappear where it was absorbed.
void MergeManager::Release(ParkourAgent* agent, float maxDissolveAgentsRadius) {
    agent->gameObject()->layer = LayerOf(firstLayer);
    engine::Rigidbody* body = agent->rb.get();
    if (body) {
        body->SetIsKinematic(false);
        body->SetUseGravity(true);
        body->SetVelocity(Vector3(0.0f));
    }
    const ParkourAgent* centre = centerAgent.get();
    if (centre && body) {
        const engine::CapsuleCollider* cap = centre->agentCollider.get();
        const float r = cap ? cap->radius() : 0.4f;
        const glm::vec2 u = engine::Random::insideUnitCircle();
        // Keeps the scale positive when the allowed radius is hardly larger than the giant. Radius
        // 5 and r 0.4 give 4.6; radius 0.5 gives max(0.1, 0.2) = 0.2.
        const float c = std::max(maxDissolveAgentsRadius - r, r * 0.5f);
        glm::vec2 p = u * c;
        const float len = glm::length(p);
        // Pushes the point outwards by the giant's radius, so the agent's position is not inside
        // its capsule. With scale 4.6, a random point at length 0.5 lies at 2.3 and ends at 2.7. A
        // point exactly at zero has no direction and stays.
        if (len > 0.0f) p += r * (p / len);
        const engine::Rigidbody* centreBody = centre->rb.get();
        // Adds one frame of the giant's movement, so the agent lands around where the giant is
        // about to be.
        const Vector3 base = centreBody
                                 ? centreBody->position() + centreBody->velocity() * engine::Time::deltaTime
                                 : centre->transform()->position();
        body->SetPosition(base + Vector3(1, 0, 0) * p.x + Vector3(0, 0, 1) * p.y);
    }
    agent->Activate();
    if (engine::CapsuleCollider* col = agent->agentCollider.get()) col->SetIsTrigger(false);
    // Free again, so a later merge can pull this agent.
    agent->CurrentMergeStateAgent = MergeStateAgent::Free;
    agent->ChangeState(ParkourAgent::moveState::inactive);
    agent->ChangeState(ParkourAgent::moveState::onAir);
    if (auto* crowd = AgentHandler::I()) crowd->EnqueueAgent(agent, false);
    if (auto* control = GameControl::I()) control->CharacterDissolved();
}

// Ends a dissolve, either from the routine after the last release or from outside. The state is
// already Free when onDissolveEnd fires.
void MergeManager::StopDissolve() {
    StopMergeRoutines();
    StopRoutineHandle(dissolveQueuerRoutine);
    if (auto* crowd = AgentHandler::I()) crowd->StopOverridingCenterT();
    currentMergeState = MergeStateManager::Free;
    onDissolveEnd.Invoke();
    if (auto* control = GameControl::I()) control->ResetAbsorbRoutine();
    if (auto* crowd = AgentHandler::I()) crowd->ResetSpeedMultiplier();
    if (ParkourAgent* c = centerAgent.get()) {
        c->StartStopMergeOrDissolve(false, false);
        c->SpawnParticles(ObjectPooler::ObjectType::GiantDissolveEnd);
    }
    // Cleared last, because the giant's own end-of-dissolve steps above still need it.
    centerAgent.Reset();
}

// Halts further releases and nothing else: the state, the centre and the crowd's override stay as
// they are until StopDissolve.
void MergeManager::StopDissolveRoutines() {
    StopRoutineHandle(dissolveQueuerRoutine);
}

// ---------------------------------------------------------------- zone entries

void MergeManager::MergeTest() {
    if (currentMergeState != MergeStateManager::Free) {
        engine::Log::Info("not fucking free to merge");
        return;
    }
    AgentHandler* crowd = AgentHandler::I();
    // A lone agent has nobody to absorb, so no merge is started.
    if (!crowd || crowd->agents.size() <= 1) return;
    static thread_local std::vector<ParkourAgent*> copy;
    // StartMerge gets a copy, so changes to the crowd's own list do not disturb the one it walks.
    copy = crowd->agents;
    // Clearing first keeps repeated merges from stacking up listeners, and the new one is in place
    // before the merge can end.
    onMergeEnd.RemoveAllListeners();
    engine::Ref<MergeManager> self(this);
    onMergeEnd.AddListener([self] {
        if (MergeManager* m = self.get()) m->TestMergeEnd();
    });
    StartMerge(copy);
}

void MergeManager::DissolveTest() {
    if (currentMergeState != MergeStateManager::MergedGiant) {
        engine::Log::Info("not fucking free to dissolve");
        return;
    }
    // The absorbed agents get normal input before any of them is released; TestDissolveEnd repeats
    // this once the dissolve is over.
    for (const AgentRef& r : mergedAgents)
        if (ParkourAgent* a = r.get()) a->ChangeInputState(ParkourAgent::InputState::normal);
    onDissolveEnd.RemoveAllListeners();
    engine::Ref<MergeManager> self(this);
    onDissolveEnd.AddListener([self] {
        if (MergeManager* m = self.get()) m->TestDissolveEnd();
    });
    StartDissolve();
}

void MergeManager::TestMergeEnd() {
    if (auto* crowd = AgentHandler::I()) crowd->UpdateAgents();
}

void MergeManager::TestDissolveEnd() {
    for (const AgentRef& r : agentList)
        if (ParkourAgent* a = r.get()) a->ChangeInputState(ParkourAgent::InputState::normal);
}

} // namespace stampede
