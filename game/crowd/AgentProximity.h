#pragma once
// Which characters' capsules overlap a sphere: the crowd's pickup and spacing query. The crowd asks
// it about a hundred times per physics step, so instead of a physics-world overlap it keeps every
// live character in a small sorted table rebuilt once per step, and tests the capsules exactly.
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
    // Characters whose enabled collider is on `layerMask` and touches the sphere, `self` excluded.
    // Writes at most results.size(); returns how many.
    static int Overlap(const glm::vec3& center, float radius, int layerMask, const ParkourAgent* self,
                       std::span<ParkourAgent*> results);

private:
    struct Entry {
        ParkourAgent* agent = nullptr;
        glm::vec3 a{0.0f}; // capsule segment end points
        glm::vec3 b{0.0f};
        glm::vec3 c{0.0f}; // capsule centre
        float radius = 0.0f;
        float extent = 0.0f; // centre to farthest surface point
        int layer = 0;
        int bin = 0;
    };
    // Entries are kept sorted into a grid of 2 m cells over x and z (row by row along z), so a query
    // reads one short, contiguous run of entries per row it touches, not the road's whole width.
    static constexpr float kBinSize = 2.0f;
    static constexpr int kMaxBins = 4096;

    struct State {
        std::vector<ParkourAgent*> registered;
        std::vector<Entry> scratch;
        std::vector<Entry> entries; // sorted by bin
        std::vector<int> binStart;  // entries of bin k: [binStart[k], binStart[k + 1])
        float minX = 0.0f;
        float minZ = 0.0f;
        int columns = 1;
        int rows = 1;
        float maxExtent = 0.0f;
        uint64_t builtAtStep = ~uint64_t(0);
        bool dirty = true;
    };
    static State& S();
    static void EnsureBuilt();
};

} // namespace stampede
