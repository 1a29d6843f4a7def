#pragma once
// The value ladders that rows of the port settings page step through: the
// stored value need not be a rung, so a row finds the nearest rung first and
// steps from there, wrapping around at the ends.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tovik {

// The index of the rung nearest to value: equal distances keep the lower
// index, and a value that is not a number gives 0.
template <std::size_t N>
std::size_t nearest_choice(const std::array<float, N>& ladder, float value) {
    static_assert(N > 0, "a ladder has at least one rung");
    std::size_t best = 0;
    for (std::size_t i = 1; i < N; ++i) {
        if (std::fabs(ladder[i] - value) < std::fabs(ladder[best] - value)) {
            best = i;
        }
    }
    return best;
}

// The next (forward) or previous rung's index in a ladder of N rungs,
// wrapping around.
template <std::uint64_t N>
std::uint64_t step_choice(std::uint64_t index, bool forward) {
    static_assert(N > 0, "a ladder has at least one rung");
    return forward ? (index + 1) % N : (index + N - 1) % N;
}

}  // namespace tovik
