#pragma once
// Random lights and reference points from make_gather_cases.py with the
// lights a brute-force numpy ranking gathers. Float fields are bit patterns.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

struct GatherCaseLight {
    std::uint8_t pool;
    std::uint32_t slot;
    std::uint8_t type;
    std::uint32_t position[3];
    std::uint32_t range;
    std::uint32_t colour[3];
    std::uint32_t inverse_intensity;
    std::uint32_t direction[3];
    std::uint32_t cosine_inner;
    std::uint32_t cosine_outer;
};
extern const GatherCaseLight kGatherLights[];
extern const std::size_t kGatherLightCount;

// The point's gathered lights are kGatherPicks[first .. first + count),
// indices into kGatherLights, in ranked order.
struct GatherCasePoint {
    std::uint32_t point[3];
    std::size_t first;
    std::size_t count;
};
extern const GatherCasePoint kGatherPoints[];
extern const std::size_t kGatherPointCount;
extern const std::uint32_t kGatherPicks[];
extern const std::size_t kGatherPickCount;

}  // namespace tovik::test
