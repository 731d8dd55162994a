#pragma once
// Which characters' capsules overlap a sphere: the crowd's pickup and spacing query. The crowd asks
// it once per member per physics step, so instead of a physics-world overlap it keeps every live
// character in small sorted tables rebuilt once per step, and tests the capsules exactly.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

namespace stampede {

class ParkourAgent;

class AgentProximity {
public:
    static constexpr int kMaxResults = 64;

    // Characters enter when enabled and leave when disabled or destroyed.
    static void Register(ParkourAgent* agent);
    static void Unregister(ParkourAgent* agent);
    static int RegisteredCount();

    // Rebuilds the grid from the characters' current poses (also done lazily once per physics step).
    static void Rebuild();
    // The crowd's pickup and spacing query: of the characters whose enabled collider is on
    // `layerMask` and touches the sphere of `pickupRadius` around `center` (`self` excluded),
    // `spacing` gets those whose position lies within `spacingRadius` (the only ones that push) and
    // `waiting` those still inactive (to be woken). The members between the two radii do neither and
    // are never walked, which is most of a dense crowd. Writes at most each span's size; returns the
    // two counts. `spacingPlaces`, when given, gets each spacing member's position as of the rebuild
    // (the same place its transform reports during the step), so the caller need not read it again.
    struct Split {
        int spacing = 0;
        int waiting = 0;
    };
    static Split Neighbours(const glm::vec3& center, float pickupRadius, float spacingRadius, int layerMask,
                            const ParkourAgent* self, std::span<ParkourAgent*> spacing,
                            std::span<ParkourAgent*> waiting, std::span<glm::vec3> spacingPlaces = {});
    // The same query, with the spacing members summed into the push that keeps runners apart instead
    // of listed: each of the first kMaxResults of them, in the order Neighbours lists them, adds
    // -n * c * 0.5, n being the level direction towards it and c = clamp(spacingRadius - distance,
    // 0, spacingRadius) * strength. Exactly the numbers that summing Neighbours' list gives.
    static Split SpacingPush(const glm::vec3& center, float pickupRadius, float spacingRadius, int layerMask,
                             const ParkourAgent* self, float strength, std::span<ParkourAgent*> waiting,
                             glm::vec3& push);

private:
    struct Entry {
        // What a spacing hit reads first, together at the front.
        ParkourAgent* agent = nullptr;
        glm::vec3 p{0.0f}; // the character's position (its transform)
        float radius = 0.0f;
        float placeToAxis = 0.0f; // the position's distance from the capsule's segment
        int layer = 0;
        int bin = 0;
        float extent = 0.0f; // centre to farthest surface point
        glm::vec3 a{0.0f};   // capsule segment end points
        glm::vec3 b{0.0f};
        glm::vec3 c{0.0f}; // capsule centre
    };
    // Entries are kept sorted into a grid of 2 m cells over x and z (row by row along z), so a query
    // reads one short, contiguous run of entries per row it touches, not the road's whole width.
    static constexpr float kBinSize = 2.0f;
    static constexpr int kMaxBins = 4096;
    static constexpr int kLanes = 4;

    // One table: entries binned by a chosen point of theirs.
    struct Grid {
        std::vector<Entry> entries; // sorted by bin
        // The entries' positions, one array per axis and padded by kLanes - 1: the spacing query tests
        // kLanes entries at a time against its radius and touches an entry only when it is near. Most
        // of what a query reads is beyond the radius.
        std::vector<float> xs, ys, zs;
        // The rest of what the spacing push reads of a near entry, in the same order: its capsule's
        // radius, its position's distance from the capsule's axis, its layer as a mask bit.
        std::vector<float> radii, toAxis;
        std::vector<int> layerBits;
        std::vector<const ParkourAgent*> agents;
        std::vector<int> binStart; // entries of bin k: [binStart[k], binStart[k + 1])
        float minX = 0.0f;
        float minZ = 0.0f;
        int columns = 1;
        int rows = 1;

        // `markSlots`: tell each character where its entry went.
        void Build(std::vector<Entry>& from, glm::vec3 Entry::*key, bool markSlots);
        // Calls visit(first, end) for each row's run of entries binned within `reach` of `center` (x and
        // z), row by row; stops when visit returns false.
        template <class Visit> void Near(const glm::vec3& center, float reach, Visit&& visit) const;
    };

    // A character's entry as last worked out, with what it was worked out from: a character standing
    // still (one waiting to be picked up) needs no new one.
    struct Kept {
        const void* collider = nullptr;
        uint32_t colliderVersion = 0;
        uint32_t agentVersion = 0;
        glm::vec3 center{0.0f};
        float radius = 0.0f;
        float height = 0.0f;
        bool valid = false;
        // The capsule's world size, and the scale it was worked out at.
        glm::vec3 scale{0.0f};
        float worldRadius = 0.0f;
        float halfSegment = 0.0f;
        Entry entry;
    };
    static bool SameEntry(const Entry& x, const Entry& y);

    struct State {
        std::vector<ParkourAgent*> registered;
        std::vector<Kept> kept; // one for each registered character, in the same order
        std::vector<Entry> scratch;
        std::vector<Entry> waitingScratch;
        Grid byPlace;  // every entry, binned by position
        Grid waiting;  // inactive characters only, binned by capsule centre
        std::vector<Entry> waitingBuiltFrom; // what `waiting` was last built from
        bool waitingBuiltDirty = true;
        float maxExtent = 0.0f;
        uint64_t builtAtStep = ~uint64_t(0);
        bool dirty = true;
    };
    static State& S();
    static void EnsureBuilt();
    // Both queries: spacing(entry, distance) for each spacing member, up to spacingCap of them.
    template <class Spacing>
    static Split Query(const glm::vec3& center, float pickupRadius, float spacingRadius, int layerMask,
                       const ParkourAgent* self, int spacingCap, Spacing&& spacing, std::span<ParkourAgent*> waiting);
};

} // namespace stampede
