#pragma once
// The loop both interpreters run: per iteration an integer step, one call of
// a one-argument helper and a float step that stays bounded.
//   i = i + 1; sum = helper(sum + i); f = f * 0.5 + 1.0

#include <cstdint>

namespace tovik::bench {

inline constexpr std::int64_t kLoopIterations = 100000;

}  // namespace tovik::bench
