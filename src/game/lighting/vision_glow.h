#pragma once
// The goggle views' glow lists and the ghost helpers of the characters'
// night look. The play session builds the two glow lists once per frame from
// the world's display-list records, after the lists are filed; the scene's
// glow pass draws them. The characters' thermal look takes its texture
// projection from the character draw's own thermal projection.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tovik {

// The fields of a display-list record the glow lists read.
struct GlowSourceRecord {
    std::uint32_t kind = 0;  // 0x80: skipped
    std::uint8_t record_class = 0;
    std::uint32_t variant = 0;
    std::array<std::uint8_t, 2> visible{};
    std::uint32_t owner_id = 0;
    std::int16_t reference = 0;
    std::uint16_t reference_absent = 0;
    std::uint8_t ranged = 0;
    float range_low = 0.0f;
    float range_high = 0.0f;
    std::array<float, 4> position{};
};

struct GlowItem {
    std::uint64_t record_index = 0;
    std::array<float, 4> position{};
    std::array<float, 4> colour{};
    std::int32_t tag = 0;
    std::uint8_t tagged = 0;
    std::uint32_t goggle = 0;
    std::uint32_t one = 1;
    float size = 0.0f;
    bool operator==(const GlowItem&) const = default;
};

using GhostHistory5 = std::array<std::uint32_t, 5>;  // newest first

std::vector<GlowItem> build_glow_list_a(std::int32_t vision_mode,
                                        std::span<const GlowSourceRecord> records,
                                        std::uint32_t owner_filter, std::int32_t tag);
std::vector<GlowItem> build_glow_list_b(std::int32_t vision_mode,
                                        std::span<const GlowSourceRecord> records,
                                        std::int32_t tag);

// stamp >= frame - age - 1 in unsigned arithmetic, so near frame 0 the bound
// wraps and only very large stamps pass.
bool ghost_slot_fresh(std::uint32_t stamp, std::uint32_t frame, std::uint32_t age);
// truncate(float((5 - age) * alpha) * 0.1) as an unsigned word.
std::uint32_t ghost_alpha(std::uint32_t age, std::uint32_t alpha);
// The stamps move one place older and `stamp` becomes the newest.
void push_ghost_stamp(GhostHistory5& history, std::uint32_t stamp);
// 0x302E4000, or 0x303E4000 with flag 0x80.
std::uint32_t ghost_tag_word(std::uint32_t flags);

}  // namespace tovik
