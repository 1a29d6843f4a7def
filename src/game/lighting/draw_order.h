#pragma once
// The frame's draw sequence: the bucket codes models get from their draw
// flags, the fixed step sequence of each vision mode (console drawing
// routines and model buckets), and the draw order built from it once per
// level: item positions grouped by step, depth-sorted where a bucket asks
// for it, at most 1024 items a bucket.

#include <cstdint>
#include <span>
#include <vector>

namespace tovik {

inline constexpr std::size_t kBucketCapacity = 1024;

struct DrawItem {
    std::int16_t bucket = 0;
    std::uint32_t sort_value = 0;  // a float's bit pattern
    std::uint8_t sortable = 0;     // 1: the sort value is a depth
};

// Kinds: 0 and 2 a bucket in item order, 1 a bucket sorted when every item
// is sortable, 3 one of two fixed routines by the value, 4 the routine.
struct DrawStep {
    std::uint8_t kind = 0;
    std::int16_t bucket = 0;
    std::int32_t value = 0;
    std::uint32_t routine = 0;
    bool operator==(const DrawStep&) const = default;
};

struct DrawOrder {
    std::vector<std::uint64_t> indices;
    std::vector<std::int16_t> unsorted_buckets;
    std::int64_t overflow = 0;
    std::vector<DrawStep> steps;
    std::vector<std::uint64_t> step_starts;  // one per step and a final one
};

std::int16_t light_mode_code(std::uint8_t draw_flags);
std::int16_t figure_bucket_code(std::uint32_t model_type, std::uint8_t draw_flags);
std::vector<DrawStep> draw_step_sequence(int vision_mode);
// Positions 0 to n - 1, ordered by value when `sort` is set (stable; all
// zeros and denormals equal).
std::vector<std::uint64_t> float_key_order(std::span<const std::uint32_t> values, bool sort);
DrawOrder build_draw_order(int vision_mode, std::span<const DrawItem> items);

}  // namespace tovik
