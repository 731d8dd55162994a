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
    s.scratch.reserve(s.registered.capacity());
    s.entries.reserve(s.registered.capacity());
    s.binStart.reserve(size_t(kMaxBins) + 1);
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

void AgentProximity::Rebuild() {
    State& s = S();
    s.scratch.clear();
    s.maxExtent = 0.0f;
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    for (ParkourAgent* agent : s.registered) {
        const engine::CapsuleCollider* col = agent->agentCollider.get();
        if (!col || !col->isActiveAndEnabled()) continue;
        const engine::ColliderDims dims = col->WorldDims();
        Entry e;
        e.agent = agent;
        e.c = col->WorldCenter();
        const glm::vec3 axis = col->WorldRotation() * glm::vec3(0.0f, dims.halfSegment, 0.0f);
        e.a = e.c - axis;
        e.b = e.c + axis;
        e.radius = dims.radius;
        e.extent = dims.radius + dims.halfSegment;
        e.layer = col->gameObject()->layer;
        if (s.scratch.empty()) {
            minX = maxX = e.c.x;
            minZ = maxZ = e.c.z;
        }
        minX = std::min(minX, e.c.x);
        maxX = std::max(maxX, e.c.x);
        minZ = std::min(minZ, e.c.z);
        maxZ = std::max(maxZ, e.c.z);
        s.maxExtent = std::max(s.maxExtent, e.extent);
        s.scratch.push_back(e);
    }
    // Very wide or long spans share the last cells: still correct, only less selective.
    const int columns = std::clamp(int((maxX - minX) / kBinSize) + 1, 1, 64);
    const int rows = std::clamp(int((maxZ - minZ) / kBinSize) + 1, 1, kMaxBins / columns);
    const int bins = columns * rows;
    s.minX = minX;
    s.minZ = minZ;
    s.columns = columns;
    s.rows = rows;
    s.binStart.assign(size_t(bins) + 1, 0);
    for (Entry& e : s.scratch) {
        const int col = std::min(int((e.c.x - minX) / kBinSize), columns - 1);
        const int row = std::min(int((e.c.z - minZ) / kBinSize), rows - 1);
        e.bin = row * columns + col;
        ++s.binStart[size_t(e.bin) + 1];
    }
    for (int k = 0; k < bins; ++k)
        s.binStart[size_t(k) + 1] += s.binStart[size_t(k)];
    s.entries.resize(s.scratch.size());
    for (const Entry& e : s.scratch)
        s.entries[size_t(s.binStart[size_t(e.bin)]++)] = e;
    // The fill moved every start to the next bin's; shift back.
    for (int k = bins; k > 0; --k)
        s.binStart[size_t(k)] = s.binStart[size_t(k) - 1];
    s.binStart[0] = 0;

    s.builtAtStep = engine::Time::fixedStepCount;
    s.dirty = false;
}

void AgentProximity::EnsureBuilt() {
    const State& s = S();
    if (s.dirty || s.builtAtStep != engine::Time::fixedStepCount) Rebuild();
}

int AgentProximity::Overlap(const glm::vec3& center, float radius, int layerMask, const ParkourAgent* self,
                            std::span<ParkourAgent*> results) {
    EnsureBuilt();
    const State& s = S();
    if (radius < 0.0f || results.empty() || s.entries.empty()) return 0;
    const float reach = radius + s.maxExtent;
    if (center.z + reach < s.minZ || center.x + reach < s.minX) return 0;
    auto cell = [](float v, float lo, int n) { return std::clamp(int(std::floor((v - lo) / kBinSize)), 0, n - 1); };
    const int c0 = cell(center.x - reach, s.minX, s.columns), c1 = cell(center.x + reach, s.minX, s.columns);
    const int r0 = cell(center.z - reach, s.minZ, s.rows), r1 = cell(center.z + reach, s.minZ, s.rows);
    int count = 0;
    for (int row = r0; row <= r1; ++row) {
        const int first = row * s.columns;
        for (int k = s.binStart[size_t(first + c0)], end = s.binStart[size_t(first + c1) + 1]; k < end; ++k) {
            const Entry& e = s.entries[size_t(k)];
            const glm::vec3 d = center - e.c;
            const float near = radius + e.extent;
            // Beyond the capsule's bounding sphere: cannot touch.
            if (glm::dot(d, d) > near * near) continue;
            if (e.agent == self || ((unsigned(layerMask) >> unsigned(e.layer)) & 1u) == 0) continue;
            const float r = radius + e.radius;
            if (SegmentDistanceSq(center, e.a, e.b) > r * r) continue;
            results[size_t(count++)] = e.agent;
            if (count == int(results.size())) return count;
        }
    }
    return count;
}

} // namespace stampede
