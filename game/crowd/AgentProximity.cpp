#include "game/crowd/AgentProximity.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/time/Time.h"
#include "game/crowd/ParkourAgent.h"

namespace stampede {

namespace {

float SegmentDistanceSq(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    float t = len2 > 0.0f ? glm::dot(p - a, ab) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const glm::vec3 d = p - (a + ab * t);
    return glm::dot(d, d);
}

} // namespace

AgentProximity::State& AgentProximity::S() {
    static State s;
    return s;
}

void AgentProximity::Register(ParkourAgent* agent) {
    State& s = S();
    if (std::find(s.registered.begin(), s.registered.end(), agent) == s.registered.end())
        s.registered.push_back(agent);
    // Sized here, when characters appear, so the per-step rebuild never allocates.
    const size_t cap = s.registered.capacity();
    s.scratch.reserve(cap);
    s.waitingScratch.reserve(cap);
    for (Grid* g : {&s.byPlace, &s.waiting}) {
        g->entries.reserve(cap);
        g->binStart.reserve(size_t(kMaxBins) + 1);
    }
    s.dirty = true;
}

void AgentProximity::Unregister(ParkourAgent* agent) {
    State& s = S();
    auto it = std::find(s.registered.begin(), s.registered.end(), agent);
    if (it != s.registered.end()) {
        *it = s.registered.back();
        s.registered.pop_back();
    }
    s.dirty = true;
}

int AgentProximity::RegisteredCount() {
    return int(S().registered.size());
}

void AgentProximity::Grid::Build(std::vector<Entry>& from, glm::vec3 Entry::*key) {
    float lowX = 0.0f, highX = 0.0f, lowZ = 0.0f, highZ = 0.0f;
    for (size_t k = 0; k < from.size(); ++k) {
        const glm::vec3& v = from[k].*key;
        if (k == 0) {
            lowX = highX = v.x;
            lowZ = highZ = v.z;
        }
        lowX = std::min(lowX, v.x);
        highX = std::max(highX, v.x);
        lowZ = std::min(lowZ, v.z);
        highZ = std::max(highZ, v.z);
    }
    // Very wide or long spans share the last cells: still correct, only less selective.
    columns = std::clamp(int((highX - lowX) / kBinSize) + 1, 1, 64);
    rows = std::clamp(int((highZ - lowZ) / kBinSize) + 1, 1, kMaxBins / columns);
    const int bins = columns * rows;
    minX = lowX;
    minZ = lowZ;
    binStart.assign(size_t(bins) + 1, 0);
    for (Entry& e : from) {
        const glm::vec3& v = e.*key;
        const int col = std::min(int((v.x - minX) / kBinSize), columns - 1);
        const int row = std::min(int((v.z - minZ) / kBinSize), rows - 1);
        e.bin = row * columns + col;
        ++binStart[size_t(e.bin) + 1];
    }
    for (int k = 0; k < bins; ++k)
        binStart[size_t(k) + 1] += binStart[size_t(k)];
    entries.resize(from.size());
    for (const Entry& e : from)
        entries[size_t(binStart[size_t(e.bin)]++)] = e;
    // The fill moved every start to the next bin's; shift back.
    for (int k = bins; k > 0; --k)
        binStart[size_t(k)] = binStart[size_t(k) - 1];
    binStart[0] = 0;
}

template <class Visit> void AgentProximity::Grid::Near(const glm::vec3& center, float reach, Visit&& visit) const {
    if (entries.empty()) return;
    if (center.z + reach < minZ || center.x + reach < minX) return;
    auto cell = [](float v, float lo, int n) { return std::clamp(int(std::floor((v - lo) / kBinSize)), 0, n - 1); };
    const int c0 = cell(center.x - reach, minX, columns), c1 = cell(center.x + reach, minX, columns);
    const int r0 = cell(center.z - reach, minZ, rows), r1 = cell(center.z + reach, minZ, rows);
    for (int row = r0; row <= r1; ++row) {
        const int first = row * columns;
        for (int k = binStart[size_t(first + c0)], end = binStart[size_t(first + c1) + 1]; k < end; ++k)
            if (!visit(entries[size_t(k)])) return;
    }
}

void AgentProximity::Rebuild() {
    State& s = S();
    s.scratch.clear();
    s.waitingScratch.clear();
    s.maxExtent = 0.0f;
    for (ParkourAgent* agent : s.registered) {
        const engine::CapsuleCollider* col = agent->agentCollider.get();
        if (!col || !col->isActiveAndEnabled()) continue;
        const engine::ColliderDims dims = col->WorldDims();
        Entry e;
        e.agent = agent;
        e.c = col->WorldCenter();
        e.p = agent->transform()->position();
        const glm::vec3 axis = col->WorldRotation() * glm::vec3(0.0f, dims.halfSegment, 0.0f);
        e.a = e.c - axis;
        e.b = e.c + axis;
        e.radius = dims.radius;
        e.extent = dims.radius + dims.halfSegment;
        e.placeToAxis = std::sqrt(SegmentDistanceSq(e.p, e.a, e.b));
        e.layer = col->gameObject()->layer;
        s.maxExtent = std::max(s.maxExtent, e.extent);
        s.scratch.push_back(e);
        if (agent->currentMoveState == ParkourAgent::moveState::inactive) s.waitingScratch.push_back(e);
    }
    s.byPlace.Build(s.scratch, &Entry::p);
    s.waiting.Build(s.waitingScratch, &Entry::c);

    s.builtAtStep = engine::Time::fixedStepCount;
    s.dirty = false;
}

void AgentProximity::EnsureBuilt() {
    const State& s = S();
    if (s.dirty || s.builtAtStep != engine::Time::fixedStepCount) Rebuild();
}

namespace {
// The exact overlap test: layer, then the capsule against the sphere.
template <class E> bool Touches(const E& e, const glm::vec3& center, float radius, int layerMask) {
    const glm::vec3 d = center - e.c;
    const float near = radius + e.extent;
    // Beyond the capsule's bounding sphere: cannot touch.
    if (glm::dot(d, d) > near * near) return false;
    if (((unsigned(layerMask) >> unsigned(e.layer)) & 1u) == 0) return false;
    const float r = radius + e.radius;
    return SegmentDistanceSq(center, e.a, e.b) <= r * r;
}
} // namespace

AgentProximity::Split AgentProximity::Neighbours(const glm::vec3& center, float pickupRadius, float spacingRadius,
                                                 int layerMask, const ParkourAgent* self,
                                                 std::span<ParkourAgent*> spacing, std::span<ParkourAgent*> waiting,
                                                 std::span<glm::vec3> spacingPlaces) {
    EnsureBuilt();
    const State& s = S();
    Split n;
    if (pickupRadius < 0.0f) return n;
    if (!spacing.empty() && spacingRadius > 0.0f) {
        const bool places = spacingPlaces.size() >= spacing.size();
        const float r2 = spacingRadius * spacingRadius;
        s.byPlace.Near(center, spacingRadius, [&](const Entry& e) {
            const glm::vec3 d = e.p - center;
            const float d2 = glm::dot(d, d);
            if (e.agent == self || d2 >= r2) return true;
            // Close enough that the capsule surely touches the pickup sphere (with room for rounding):
            // only the layer is left to test. The usual case inside a crowd.
            const bool surely = std::sqrt(d2) + e.placeToAxis + 1e-3f <= pickupRadius + e.radius;
            if (surely ? ((unsigned(layerMask) >> unsigned(e.layer)) & 1u) == 0
                       : !Touches(e, center, pickupRadius, layerMask))
                return true;
            if (places) spacingPlaces[size_t(n.spacing)] = e.p;
            spacing[size_t(n.spacing++)] = e.agent;
            return n.spacing < int(spacing.size());
        });
    }
    if (!waiting.empty()) {
        s.waiting.Near(center, pickupRadius + s.maxExtent, [&](const Entry& e) {
            if (e.agent == self || e.agent->currentMoveState != ParkourAgent::moveState::inactive ||
                !Touches(e, center, pickupRadius, layerMask))
                return true;
            waiting[size_t(n.waiting++)] = e.agent;
            return n.waiting < int(waiting.size());
        });
    }
    return n;
}

} // namespace stampede
