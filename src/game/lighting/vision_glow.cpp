/*
 * Turns display-list records into glow items through one shared filter and one shared item
 * builder, and does the integer work behind ghost ages and stamps. List A is built in any mode and
 * may take an item's tag from its record; list B is empty outside modes 1 and 2 and keeps the
 * caller's tag. Nothing is stored between calls.
 */
#include "vision_glow.h"

#include <cmath>

namespace tovik {

namespace {

constexpr std::uint32_t kSkippedKind = 0x80;
constexpr std::uint8_t kGlowClass = 15;
constexpr std::array<float, 4> kGlowColour{0.6f, 0.6f, 0.6f, 0.77f};
constexpr float kGlowSize = 2.5f;

bool goggle_mode(std::int32_t mode) {
    return mode == 1 || mode == 2;
}

bool glows(const GlowSourceRecord& r) {
    return r.kind != kSkippedKind && r.record_class == kGlowClass &&
           (r.variant == 4 || r.variant == 6) && r.visible[0] != 0 && r.visible[1] != 0;
}

GlowItem glow_item(std::int32_t mode, std::size_t index, const GlowSourceRecord& r,
                   std::int32_t tag) {
    GlowItem item;
    item.record_index = index;
    item.position = r.position;
    item.colour = kGlowColour;
    item.tag = tag;
    item.goggle = goggle_mode(mode) ? 1 : 0;
    // Half the span whichever bound is larger: 2 and 8 give 3, and so do 8 and 2.
    item.size = r.ranged ? std::fabs(r.range_high - r.range_low) * 0.5f : kGlowSize;
    return item;
}

}  // namespace

std::vector<GlowItem> build_glow_list_a(std::int32_t mode,
                                        std::span<const GlowSourceRecord> records,
                                        std::uint32_t owner_filter, std::int32_t tag) {
    std::vector<GlowItem> out;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const GlowSourceRecord& r = records[i];
        if (!glows(r)) continue;
        GlowItem item = glow_item(mode, i, r, tag);
        if (owner_filter == 0 && r.reference_absent == 0) {
            // An owner id of 0 gives tag -1, yet the item still counts as tagged; otherwise the
            // signed 16-bit reference is widened with its sign.
            item.tag = r.owner_id == 0 ? -1 : static_cast<std::int32_t>(r.reference);
            item.tagged = 1;
        }
        out.push_back(item);
    }
    return out;
}

std::vector<GlowItem> build_glow_list_b(std::int32_t mode,
                                        std::span<const GlowSourceRecord> records,
                                        std::int32_t tag) {
    std::vector<GlowItem> out;
    if (!goggle_mode(mode)) return out;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (glows(records[i])) out.push_back(glow_item(mode, i, records[i], tag));
    }
    return out;
}

bool ghost_slot_fresh(std::uint32_t stamp, std::uint32_t frame, std::uint32_t age) {
    // With frame 100 and age 2 the bound is 97, so stamp 97 passes and 96 fails.
    return stamp >= frame - age - 1u;
}

std::uint32_t ghost_alpha(std::uint32_t age, std::uint32_t alpha) {
    // An age above 5 wraps and turns negative here: age 6 with alpha 128 gives -128, then -12
    // after the scaling.
    const std::int32_t product = static_cast<std::int32_t>((5u - age) * alpha);
    const float value = static_cast<float>(product) * 0.1f;
    // Truncation into a signed word; the sign bit stays as the top bit.
    if (std::isnan(value) || value <= -2147483648.0f) return 0x80000000u;
    if (value >= 4294967296.0f) return 0xFFFFFFFFu;
    if (value >= 2147483648.0f) return static_cast<std::uint32_t>(value);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}

void push_ghost_stamp(GhostHistory5& history, std::uint32_t stamp) {
    // Runs from the oldest place down so that no stamp is overwritten before it is copied; the
    // oldest one drops out.
    for (std::size_t k = history.size() - 1; k > 0; --k) history[k] = history[k - 1];
    history[0] = stamp;
}

std::uint32_t ghost_tag_word(std::uint32_t flags) {
    return ((flags & 0x80u) | 0x18172u) << 13;
}

}  // namespace tovik
