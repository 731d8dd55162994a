#include "game/crowd/AgentProximity.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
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

// Positions that no query reaches: the padding after the last entry.
constexpr float kFarAway = 1e18f;

// Four lanes of the squared-distance test, in the compiler's portable vector types (SSE on x86, NEON on
// ARM). Lane for lane the same operations as glm::dot of the difference, so the same bits.
typedef float Lanes __attribute__((vector_size(16)));
typedef int LaneMask __attribute__((vector_size(16)));

Lanes LoadLanes(const float* from) {
    Lanes v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

unsigned MaskBits(LaneMask m) {
#if defined(__SSE__)
    return unsigned(_mm_movemask_ps(__m128(m)));
#else
    return unsigned(m[0] & 1) | unsigned(m[1] & 2) | unsigned(m[2] & 4) | unsigned(m[3] & 8);
#endif
}

// Bit k set when lane k of a is below lane k of b.
unsigned InsideMask(Lanes a, Lanes b) {
    return MaskBits(a < b);
}

LaneMask LoadMaskLanes(const int* from) {
    LaneMask v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

// Correctly rounded in every lane, as std::sqrt is.
Lanes SqrtLanes(Lanes v) {
#if defined(__SSE__)
    return Lanes(_mm_sqrt_ps(__m128(v)));
#else
    return Lanes{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

Lanes Splat(float v) {
    return Lanes{v, v, v, v};
}

} // namespace

AgentProximity::State& AgentProximity::S() {
    static State s;
    return s;
}

void AgentProximity::Register(ParkourAgent* agent) {
    State& s = S();
    if (std::find(s.registered.begin(), s.registered.end(), agent) == s.registered.end()) {
        s.registered.push_back(agent);
        s.kept.reserve(s.registered.capacity());
        s.kept.emplace_back();
    }
    // Sized here, when characters appear, so the per-step rebuild never allocates.
    const size_t cap = s.registered.capacity();
    s.scratch.reserve(cap);
    s.waitingScratch.reserve(cap);
    s.waitingBuiltFrom.reserve(cap);
    for (Grid* g : {&s.byPlace, &s.waiting}) {
        g->entries.reserve(cap);
        for (auto* axis : {&g->xs, &g->ys, &g->zs, &g->radii, &g->toAxis}) axis->reserve(cap + size_t(kLanes));
        g->layerBits.reserve(cap + size_t(kLanes));
        g->agents.reserve(cap + size_t(kLanes));
        g->binStart.reserve(size_t(kMaxBins) + 1);
    }
    s.dirty = true;
}

void AgentProximity::Unregister(ParkourAgent* agent) {
    State& s = S();
    auto it = std::find(s.registered.begin(), s.registered.end(), agent);
    if (it != s.registered.end()) {
        const size_t at = size_t(it - s.registered.begin());
        *it = s.registered.back();
        s.registered.pop_back();
        s.kept[at] = s.kept.back();
        s.kept.pop_back();
    }
    s.dirty = true;
}

int AgentProximity::RegisteredCount() {
    return int(S().registered.size());
}

void AgentProximity::Grid::Build(std::vector<Entry>& from, glm::vec3 Entry::*key, bool markSlots) {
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
    const size_t padded = from.size() + size_t(kLanes - 1);
    for (auto* axis : {&xs, &ys, &zs}) axis->assign(padded, kFarAway);
    for (auto* v : {&radii, &toAxis}) v->assign(padded, 0.0f);
    layerBits.assign(padded, 0);
    agents.assign(padded, nullptr);
    for (const Entry& e : from) {
        const size_t at = size_t(binStart[size_t(e.bin)]++);
        entries[at] = e;
        xs[at] = e.p.x;
        ys[at] = e.p.y;
        zs[at] = e.p.z;
        radii[at] = e.radius;
        toAxis[at] = e.placeToAxis;
        layerBits[at] = int(1u << unsigned(e.layer & 31));
        agents[at] = e.agent;
        if (markSlots) e.agent->proximitySlot_ = int(at);
    }
    // The fill moved every start to the next bin's; shift back.
    for (int k = bins; k > 0; --k)
        binStart[size_t(k)] = binStart[size_t(k) - 1];
    binStart[0] = 0;
}

template <class Visit> void AgentProximity::Grid::Near(const glm::vec3& center, float reach, Visit&& visit) const {
    if (entries.empty()) return;
    if (center.z + reach < minZ || center.x + reach < minX) return;
    // Truncation, not floor: below the grid both clamp to its first cell, and floor costs a call here.
    auto cell = [](float v, float lo, int n) { return std::clamp(int((v - lo) / kBinSize), 0, n - 1); };
    const int c0 = cell(center.x - reach, minX, columns), c1 = cell(center.x + reach, minX, columns);
    const int r0 = cell(center.z - reach, minZ, rows), r1 = cell(center.z + reach, minZ, rows);
    for (int row = r0; row <= r1; ++row) {
        const int first = row * columns;
        const int begin = binStart[size_t(first + c0)], end = binStart[size_t(first + c1) + 1];
        if (begin < end && !visit(begin, end)) return;
    }
}

namespace {
template <class T> bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
} // namespace

bool AgentProximity::SameEntry(const Entry& x, const Entry& y) {
    return x.agent == y.agent && x.layer == y.layer && SameBits(x.p, y.p) && SameBits(x.c, y.c) &&
           SameBits(x.a, y.a) && SameBits(x.b, y.b) && SameBits(x.radius, y.radius) &&
           SameBits(x.extent, y.extent) && SameBits(x.placeToAxis, y.placeToAxis);
}

void AgentProximity::Rebuild() {
    State& s = S();
    s.scratch.clear();
    s.waitingScratch.clear();
    s.maxExtent = 0.0f;
    for (size_t i = 0; i < s.registered.size(); ++i) {
        ParkourAgent* agent = s.registered[i];
        Kept& kept = s.kept[i];
        const engine::CapsuleCollider* col = agent->agentCollider.get();
        if (!col || !col->isActiveAndEnabled()) {
            kept.valid = false;
            continue;
        }
        const engine::Transform* colT = col->transform();
        const engine::Transform* agentT = agent->transform();
        const uint32_t colV = colT->version(), agentV = agentT == colT ? colV : agentT->version();
        Entry& e = kept.entry;
        const bool sameShape = kept.valid && kept.collider == col && kept.center == col->center() &&
                               kept.radius == col->radius() && kept.height == col->height();
        if (!sameShape || kept.colliderVersion != colV || kept.agentVersion != agentV) {
            // A running character moves every step, but its capsule's size follows only its own
            // dimensions and its scale.
            const glm::vec3 scale = colT->lossyScale();
            if (!sameShape || !SameBits(kept.scale, scale)) {
                const engine::ColliderDims dims = col->WorldDims();
                kept.scale = scale;
                kept.worldRadius = dims.radius;
                kept.halfSegment = dims.halfSegment;
            }
            // A root transform's point is its pose applied by hand, without working out its world
            // matrix, which nothing else needs this step.
            e.c = colT->parent() ? col->WorldCenter()
                                 : colT->position() + colT->rotation() * (colT->localScale() * col->center());
            e.p = agentT->position();
            const glm::vec3 axis = col->WorldRotation() * glm::vec3(0.0f, kept.halfSegment, 0.0f);
            e.a = e.c - axis;
            e.b = e.c + axis;
            e.radius = kept.worldRadius;
            e.extent = kept.worldRadius + kept.halfSegment;
            e.placeToAxis = std::sqrt(SegmentDistanceSq(e.p, e.a, e.b));
            kept.collider = col;
            kept.colliderVersion = colV;
            kept.agentVersion = agentV;
            kept.center = col->center();
            kept.radius = col->radius();
            kept.height = col->height();
            kept.valid = true;
        }
        e.agent = agent;
        e.layer = col->gameObject()->layer;
        s.maxExtent = std::max(s.maxExtent, e.extent);
        s.scratch.push_back(e);
        if (agent->currentMoveState == ParkourAgent::moveState::inactive) s.waitingScratch.push_back(e);
    }
    s.byPlace.Build(s.scratch, &Entry::p, true);
    // Characters waiting to be picked up stand still: the same ones in the same places make the same
    // table, so it is kept.
    const bool sameWaiting =
        !s.waitingBuiltDirty && s.waitingScratch.size() == s.waitingBuiltFrom.size() &&
        std::equal(s.waitingScratch.begin(), s.waitingScratch.end(), s.waitingBuiltFrom.begin(), SameEntry);
    if (!sameWaiting) {
        s.waitingBuiltFrom.assign(s.waitingScratch.begin(), s.waitingScratch.end());
        s.waiting.Build(s.waitingScratch, &Entry::c, false);
        s.waitingBuiltDirty = false;
    }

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

template <class Spacing>
AgentProximity::Split AgentProximity::Query(const glm::vec3& center, float pickupRadius, float spacingRadius,
                                            int layerMask, const ParkourAgent* self, int spacingCap,
                                            Spacing&& spacing, std::span<ParkourAgent*> waiting) {
    EnsureBuilt();
    const State& s = S();
    Split n;
    if (pickupRadius < 0.0f) return n;
    if (spacingCap > 0 && spacingRadius > 0.0f) {
        const float r2 = spacingRadius * spacingRadius;
        const Grid& g = s.byPlace;
        const Lanes cx = {center.x, center.x, center.x, center.x};
        const Lanes cy = {center.y, center.y, center.y, center.y};
        const Lanes cz = {center.z, center.z, center.z, center.z};
        const Lanes reach2 = {r2, r2, r2, r2};
        g.Near(center, spacingRadius, [&](int begin, int end) {
            for (int k = begin; k < end; k += kLanes) {
                const Lanes dx = LoadLanes(&g.xs[size_t(k)]) - cx;
                const Lanes dy = LoadLanes(&g.ys[size_t(k)]) - cy;
                const Lanes dz = LoadLanes(&g.zs[size_t(k)]) - cz;
                const Lanes d2s = dx * dx + dy * dy + dz * dz;
                unsigned mask = InsideMask(d2s, reach2);
                if (end - k < kLanes) mask &= (1u << unsigned(end - k)) - 1u; // lanes of the next row
                for (; mask != 0; mask &= mask - 1u) {
                    const int lane = std::countr_zero(mask);
                    const Entry& e = g.entries[size_t(k + lane)];
                    if (e.agent == self) continue;
                    const float d = std::sqrt(d2s[lane]);
                    // Close enough that the capsule surely touches the pickup sphere (with room for
                    // rounding): only the layer is left to test. The usual case inside a crowd.
                    const bool surely = d + e.placeToAxis + 1e-3f <= pickupRadius + e.radius;
                    if (surely ? ((unsigned(layerMask) >> unsigned(e.layer)) & 1u) == 0
                               : !Touches(e, center, pickupRadius, layerMask))
                        continue;
                    spacing(e, d);
                    if (++n.spacing == spacingCap) return false;
                }
            }
            return true;
        });
    }
    if (!waiting.empty()) {
        const Grid& g = s.waiting;
        g.Near(center, pickupRadius + s.maxExtent, [&](int begin, int end) {
            for (int k = begin; k < end; ++k) {
                const Entry& e = g.entries[size_t(k)];
                if (e.agent == self || e.agent->currentMoveState != ParkourAgent::moveState::inactive ||
                    !Touches(e, center, pickupRadius, layerMask))
                    continue;
                waiting[size_t(n.waiting++)] = e.agent;
                if (n.waiting == int(waiting.size())) return false;
            }
            return true;
        });
    }
    return n;
}

AgentProximity::Split AgentProximity::Neighbours(const glm::vec3& center, float pickupRadius, float spacingRadius,
                                                 int layerMask, const ParkourAgent* self,
                                                 std::span<ParkourAgent*> spacing, std::span<ParkourAgent*> waiting,
                                                 std::span<glm::vec3> spacingPlaces) {
    const bool places = spacingPlaces.size() >= spacing.size();
    int k = 0;
    return Query(center, pickupRadius, spacingRadius, layerMask, self, int(spacing.size()),
                 [&](const Entry& e, float) {
                     if (places) spacingPlaces[size_t(k)] = e.p;
                     spacing[size_t(k++)] = e.agent;
                 },
                 waiting);
}

AgentProximity::Split AgentProximity::SpacingPush(const glm::vec3& center, float pickupRadius, float spacingRadius,
                                                  int layerMask, const ParkourAgent* self, float strength,
                                                  std::span<ParkourAgent*> waiting, glm::vec3& push) {
    EnsureBuilt();
    const State& s = S();
    // Written per axis: the level direction's y is zero, so each term adds -0 there and the sum's y stays
    // +0; a neighbour straight above or below adds -0 on every axis, which changes no sum either.
    float sumX = 0.0f, sumZ = 0.0f;
    Split n;
    if (pickupRadius < 0.0f) {
        push = glm::vec3(0.0f);
        return n;
    }
    if (spacingRadius > 0.0f) {
        // Neighbours' spacing test and push, four entries at a time with the same operations lane for
        // lane (so the same bits), summed in the same order: only the choice of which lanes count is
        // left to do one by one.
        const Grid& g = s.byPlace;
        const Lanes cx = Splat(center.x), cy = Splat(center.y), cz = Splat(center.z);
        const Lanes reach2 = Splat(spacingRadius * spacingRadius);
        const Lanes pickup = Splat(pickupRadius), radius = Splat(spacingRadius), zero = Splat(0.0f);
        const Lanes half = Splat(0.5f), roomy = Splat(1e-3f), tiny = Splat(1e-6f), force = Splat(strength);
        const LaneMask wanted = {layerMask, layerMask, layerMask, layerMask};
        const LaneMask none = {0, 0, 0, 0};
        // Our own entry, if we have one in this table.
        int selfAt = -1;
        if (self && self->proximitySlot_ >= 0 && size_t(self->proximitySlot_) < g.entries.size() &&
            g.agents[size_t(self->proximitySlot_)] == self)
            selfAt = self->proximitySlot_;
        g.Near(center, spacingRadius, [&](int begin, int end) {
            for (int k = begin; k < end; k += kLanes) {
                const size_t at = size_t(k);
                const Lanes dx = LoadLanes(&g.xs[at]) - cx;
                const Lanes dy = LoadLanes(&g.ys[at]) - cy;
                const Lanes dz = LoadLanes(&g.zs[at]) - cz;
                const Lanes d2s = dx * dx + dy * dy + dz * dz;
                unsigned mask = InsideMask(d2s, reach2);
                if (end - k < kLanes) mask &= (1u << unsigned(end - k)) - 1u; // lanes of the next row
                if (mask == 0) continue;
                const Lanes d = SqrtLanes(d2s);
                // Close enough that the capsule surely touches the pickup sphere: only the layer is left.
                const unsigned surely = MaskBits((d + LoadLanes(&g.toAxis[at])) + roomy <= pickup + LoadLanes(&g.radii[at]));
                const unsigned onMask = MaskBits((LoadMaskLanes(&g.layerBits[at]) & wanted) != none);
                const Lanes len = SqrtLanes(dx * dx + dz * dz);
                const LaneMask level = len > tiny;
                Lanes c = radius - d;
                c = c < zero ? zero : c;
                c = radius < c ? radius : c;
                c = c * force;
                // A neighbour straight above or below has no level direction and adds nothing: its lane
                // adds +0, which changes no sum (a sum that starts at +0 never becomes -0).
                const Lanes px = Lanes(LaneMask(-(dx / len) * c * half) & level);
                const Lanes pz = Lanes(LaneMask(-(dz / len) * c * half) & level);
                // The lanes that count: near enough, on the layer mask, touching, and not ourselves. Up to
                // the cap, a whole group's lanes are summed at once.
                unsigned take = mask & surely & onMask;
                for (unsigned slow = mask & ~surely; slow != 0; slow &= slow - 1u) {
                    const int lane = std::countr_zero(slow);
                    if (Touches(g.entries[at + size_t(lane)], center, pickupRadius, layerMask))
                        take |= 1u << unsigned(lane);
                }
                if (unsigned(selfAt - k) < unsigned(kLanes)) take &= ~(1u << unsigned(selfAt - k));
                if (n.spacing <= kMaxResults - kLanes) {
                    for (; take != 0; take &= take - 1u) {
                        const int lane = std::countr_zero(take);
                        sumX += px[lane];
                        sumZ += pz[lane];
                        ++n.spacing;
                    }
                    if (n.spacing == kMaxResults) return false;
                    continue;
                }
                for (; take != 0; take &= take - 1u) {
                    const int lane = std::countr_zero(take);
                    sumX += px[lane];
                    sumZ += pz[lane];
                    if (++n.spacing == kMaxResults) return false;
                }
            }
            return true;
        });
    }
    push = glm::vec3(sumX, 0.0f, sumZ);
    if (waiting.empty() || s.waiting.entries.empty()) return n;
    // The waiting list as Neighbours fills it.
    const Split w = Query(center, pickupRadius, spacingRadius, layerMask, self, 0, [](const Entry&, float) {}, waiting);
    n.waiting = w.waiting;
    return n;
}

} // namespace stampede
