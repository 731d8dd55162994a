#pragma once
// Where one running character is in a merge.
#include <cstdint>

namespace stampede {

enum class MergeStateAgent : int32_t { Free = 0, ForceBeingApplied = 1, Merged = 2 };

} // namespace stampede
