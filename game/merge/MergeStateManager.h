#pragma once
// Where the level's merge manager is: no giant, merging, dissolving, or merged into the giant.
#include <cstdint>

namespace stampede {

enum class MergeStateManager : int32_t { Free = 0, Merge = 1, Dissolve = 2, MergedGiant = 3 };

} // namespace stampede
