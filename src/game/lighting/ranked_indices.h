#pragma once
// Light ranking: the order of equal scores is that of the console's C
// library quicksort, and which lights win depends on it, so the sort is
// that algorithm and not the standard library's.

#include <cstdint>
#include <span>
#include <vector>

namespace tovik {

struct KeyedPair {
    std::uint64_t index = 0;
    float key = 0.0f;
};

// Ascending key with the BSD engineered quicksort (not stable).
void sort_keyed_pairs(std::span<KeyedPair> pairs);

// The indices of `values` in ascending order of value, into `out`. The pair
// array is the calling thread's own and keeps its capacity.
void ranked_indices(std::span<const float> values, std::vector<std::uint64_t>& out);
std::vector<std::uint64_t> ranked_indices(std::span<const float> values);

}  // namespace tovik
