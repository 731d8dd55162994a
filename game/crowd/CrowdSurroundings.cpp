/*
 * Rules out ray and box probes near the crowd without asking the physics world each time. Begin
 * wraps the characters in one region, Look runs a single overlap query over it and keeps a padded
 * box per collider, and SurelyEmpty and SurelyMisses test against those boxes. A true answer means
 * nothing is there; false only means the world must be asked. What Look found counts for the
 * current physics step alone, so Begin or BeginRegion has to run again after each step.
 */
#include "game/crowd/CrowdSurroundings.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/crowd/ParkourAgent.h"

namespace stampede {

namespace {

// Beyond the probes' own reach: the ledge probe looks ahead by a step's worth of velocity.
constexpr float kSlack = 1.5f;

float MarginFor(float a, float b) {
    return CrowdSurroundings::kMargin + 1e-5f * std::max(std::abs(a), std::abs(b));
}

} // namespace

void CrowdSurroundings::Begin(std::span<ParkourAgent* const> agents, int layerMask) {
    glm::vec3 lo(0.0f), hi(0.0f);
    bool any = false;
    for (const ParkourAgent* agent : agents) {
        const glm::vec3 p = agent->transform()->position();
        const float reach =
            std::max(agent->GetGrowRatio() * agent->wallCheckDistance, agent->groundCheckDistance) + kSlack;
        const glm::vec3 a = p - glm::vec3(reach), b = p + glm::vec3(reach);
        // The first character sets the box outright, so the zero start values never stretch it to
        // the world origin.
        lo = any ? glm::min(lo, a) : a;
        hi = any ? glm::max(hi, b) : b;
        any = true;
    }
    if (!any) {
        active_ = false;
        return;
    }
    BeginRegion(lo, hi, layerMask);
}

void CrowdSurroundings::BeginRegion(const glm::vec3& lo, const glm::vec3& hi, int layerMask) {
    active_ = false;
    trusted_ = false;
    count_ = 0;
    looks_ = 0;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(lo[i]) || !std::isfinite(hi[i]) || !(lo[i] <= hi[i])) return;
    askedLo_ = lo;
    askedHi_ = hi;
    mask_ = layerMask;
    for (int i = 0; i < 3; ++i) {
        const float m = MarginFor(lo[i], hi[i]);
        // The region shrinks while the collider boxes grow by the same kind of margin, so a
        // rounding error at either edge ends in asking the world.
        regionLo_[i] = lo[i] + m;
        regionHi_[i] = hi[i] - m;
    }
    active_ = true;
    Look();
}

void CrowdSurroundings::Look() {
    trusted_ = false;
    count_ = 0;
    ++looks_;
    engine::PhysicsWorld* world = engine::PhysicsWorld::Get();
    world_ = world;
    if (!world) return;
    // What changes the world's answers from here on makes us look again (or give up).
    worldColliders_ = world->colliderCount();
    worldBodies_ = world->bodyCount();
    disturbancesSeen_ = disturbances_;
    layerSerial_ = engine::GameObject::LayerSerial();
    triggers_ = engine::Physics::raycastsHitTriggers;
    const uint64_t step = world->stepCount();
    step_ = step;

    const auto q = triggers_ ? engine::QueryTriggerInteraction::Collide : engine::QueryTriggerInteraction::Ignore;
    const int n = engine::Physics::OverlapBoxNonAlloc((askedLo_ + askedHi_) * 0.5f, (askedHi_ - askedLo_) * 0.5f,
                                                      found_, glm::quat(1, 0, 0, 0), mask_, q);
    // Another world (or one started again) may put new colliders where old ones were: forget those.
    if (world != seenWorld_ || step < seenAtStep_) seenCount_ = 0;
    // A static collider is where its transform says when it has not moved since we last saw it and
    // either a physics step has passed since (the world takes static poses at its steps) or it was
    // where its transform said then.
    const bool stepped = step > seenAtStep_;
    // A full buffer may have cut colliders off, so exactly kMaxColliders hits already counts as
    // incomplete.
    bool trusted = n < kMaxColliders;
    std::array<Seen, kMaxColliders> now{};
    for (int k = 0; k < n; ++k) {
        const engine::Collider* c = found_[size_t(k)];
        Seen s{c, c->physicsId(), c->transform()->version(), false};
        // A collider first met at step 10 fails here, and fails again if Look repeats within step
        // 10; at step 11, with its id and transform version unchanged, it passes.
        const bool same = std::any_of(seen_.begin(), seen_.begin() + seenCount_, [&](const Seen& o) {
            return o.collider == s.collider && o.id == s.id && o.version == s.version && (stepped || o.trusted);
        });
        s.trusted = same && !c->attachedRigidbody();
        now[size_t(k)] = s;
        if (!s.trusted) {
            // One doubtful collider spoils the whole look, but the loop goes on so that the rest
            // are still recorded in seen_ for the next one.
            trusted = false;
            continue;
        }
        if (!trusted) continue;
        const engine::Bounds b = c->bounds();
        const glm::vec3 bl = b.min(), bh = b.max();
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(bl[i]) || !std::isfinite(bh[i])) trusted = false;
        loX_[size_t(k)] = bl.x - MarginFor(bl.x, bh.x);
        loY_[size_t(k)] = bl.y - MarginFor(bl.y, bh.y);
        loZ_[size_t(k)] = bl.z - MarginFor(bl.z, bh.z);
        hiX_[size_t(k)] = bh.x + MarginFor(bl.x, bh.x);
        hiY_[size_t(k)] = bh.y + MarginFor(bl.y, bh.y);
        hiZ_[size_t(k)] = bh.z + MarginFor(bl.z, bh.z);
    }
    seen_ = now;
    seenCount_ = std::min(n, kMaxColliders);
    seenAtStep_ = step;
    seenWorld_ = world;
    trusted_ = trusted;
    count_ = trusted ? n : 0;
}

bool CrowdSurroundings::Ready(int layerMask, bool triggers) {
    if (!active_ || !enabled || layerMask != mask_) return false;
    const engine::PhysicsWorld* world = engine::PhysicsWorld::Get();
    if (!world || world != world_ || world->stepCount() != step_) return false;
    if (disturbances_ != disturbancesSeen_ || world->colliderCount() != worldColliders_ ||
        world->bodyCount() != worldBodies_ ||
        engine::GameObject::LayerSerial() != layerSerial_ || triggers != triggers_) {
        // Look takes the trigger setting from the global flag, so when the caller's differs from
        // it another look could not match.
        if (looks_ >= kMaxLooks || triggers != engine::Physics::raycastsHitTriggers) return false;
        Look();
    }
    return trusted_;
}

// Call only after Ready has returned true: a rejected look also leaves count_ at 0, which would
// read as empty here.
bool CrowdSurroundings::Meets(const glm::vec3& lo, const glm::vec3& hi) const {
    // Written so that a NaN anywhere reads as "not inside the region" and so goes to the world.
    if (!(lo.x >= regionLo_.x && lo.y >= regionLo_.y && lo.z >= regionLo_.z && hi.x <= regionHi_.x &&
          hi.y <= regionHi_.y && hi.z <= regionHi_.z))
        return true;
    bool meets = false;
    for (int k = 0; k < count_; ++k) {
        const size_t i = size_t(k);
        meets |= (lo.x <= hiX_[i]) & (hi.x >= loX_[i]) & (lo.y <= hiY_[i]) & (hi.y >= loY_[i]) & (lo.z <= hiZ_[i]) &
                 (hi.z >= loZ_[i]);
    }
    return meets;
}

bool CrowdSurroundings::SurelyEmpty(const glm::vec3& lo, const glm::vec3& hi, int layerMask, bool triggers) {
    return Ready(layerMask, triggers) && !Meets(lo, hi);
}

bool CrowdSurroundings::SurelyMisses(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                     int layerMask, bool triggers) {
    if (!Ready(layerMask, triggers)) return false;
    const float len = glm::length(direction);
    if (!(len > 1e-6f) || !(maxDistance >= 0.0f) || !std::isfinite(maxDistance)) return false;
    // Dividing by the length lets direction be any length: (0, 0, 2) with maxDistance 3 ends 3
    // units along z.
    const glm::vec3 end = origin + direction * (maxDistance / len);
    // The box round a slanted ray covers more than the ray itself, so a near miss may still return
    // false.
    return !Meets(glm::min(origin, end), glm::max(origin, end));
}

} // namespace stampede
