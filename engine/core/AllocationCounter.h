#pragma once
// Counts heap allocations made through operator new (every thread), so play can be checked to allocate
// nothing per frame. The count costs one relaxed atomic add per allocation. C allocations (malloc in
// the GL driver, SDL, SQLite) are not seen here.
#include <cstdint>

namespace stampede::engine {

class AllocationCounter {
public:
    // operator new calls since the program started (0 forever when a sanitizer owns the allocator).
    static uint64_t Count();
    // False when a sanitizer owns the allocator and nothing can be counted.
    static bool Available();
};

// What the engine saw in its last frame: allocations over the whole frame and inside rendering (where
// the GL driver compiles shaders and may allocate on its own).
struct FrameAllocations {
    uint64_t frame = 0;
    uint64_t render = 0;
};

} // namespace stampede::engine
