#pragma once
// Slide queries: a sphere moved along a requested motion through candidate
// triangles, stopped or slid along the surfaces it touches, with the last
// contact reported. Modes 4 and 5 differ only in the slide along an edge or
// corner: mode 5 slides again with the normal's vertical part scaled.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "collision_candidates.h"

namespace tovik {

using SlideVector = std::array<float, 3>;

struct SlideQuerySetup {
    SlideVector position{};
    SlideVector requested_motion{};
    float radius = 0.0f;
    float min_distance = 0.0f;
    float min_approach = 0.0f;
    float slide_approach = 0.0f;
    float max_end_distance = 0.0f;
    std::uint8_t required_flags = 0;
    std::uint8_t excluded_flags = 0;
};

struct SlideQuery : SlideQuerySetup {
    std::uint32_t mode = 4;
    float climb_scale = 0.0f;
    bool history_check = false;
    SlideVector motion{};
    SlideVector direction{};
    float motion_length_sq = 0.0f;
    std::array<float, 6> bounds{};  // minimum x, y, z, then maximum x, y, z
    SlideVector hit_normal{};
    SlideVector hit_point{};
    std::uint32_t hit_source = 0;
    std::uint32_t hit_kind = 0;  // 1 face interior, 2 edge, 3 corner
    bool has_hit = false;
    std::vector<SlideVector> history;
    std::uint64_t faces_examined = 0;
    std::uint64_t faces_flag_rejected = 0;
    std::uint64_t faces_in_bounds = 0;
};

SlideQuery start_slide_query(const SlideQuerySetup& setup, float climb_scale, bool history_check,
                             std::uint32_t mode);

// All or nothing: a failing run leaves the query and the triangles as they
// were. Two-sided triangles met from behind keep their turned normal.
void run_slide_query(SlideQuery& query, std::span<FaceCandidate> triangles);

}  // namespace tovik
