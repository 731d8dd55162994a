#pragma once
// The two in-place list shuffles of level code, drawing from the shared random generator.
#include <utility>
#include <vector>

#include "engine/math/Random.h"

namespace stampede {

// for i in 0..count-2: swap(i, random in [i, count)).
template <class T> void Shuffle(std::vector<T>& ts) {
    const int count = int(ts.size());
    for (int i = 0; i + 1 < count; ++i) {
        int j = engine::Random::Range(i, count);
        std::swap(ts[size_t(i)], ts[size_t(j)]);
    }
}

// for i in 0..count-1 (the last step swaps the last item with itself); returns the same list.
template <class T> std::vector<T>& Suffle(std::vector<T>& list) {
    const int count = int(list.size());
    for (int i = 0; i < count; ++i) {
        int j = engine::Random::Range(i, count);
        std::swap(list[size_t(i)], list[size_t(j)]);
    }
    return list;
}

} // namespace stampede
