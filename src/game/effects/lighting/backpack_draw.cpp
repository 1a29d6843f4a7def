/*
 * Decides whether a backpack is drawn, with which alpha and transform. backpack_visibility packs
 * the zone and owner state into a context, runs the draw tests on it and converts the entry for
 * the gear drawing. A test whose input was not supplied raises an error, while a backpack that
 * fails a test comes back as a default entry with drawn still 0.
 */
#include "backpack_draw.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

constexpr std::string_view kWhere = "00253fe0";

constexpr std::size_t kRegion = 0x2F8;
constexpr std::size_t kOwner = 0x300;
constexpr std::size_t kOwnerId = 0x304;
constexpr std::size_t kHoldFlag = 0x2E4;
constexpr std::size_t kHoldCount = 0x2E8;
constexpr std::size_t kFirstPart = 0x130;
constexpr std::size_t kPartStride = 0xD4;
constexpr std::size_t kAge = 0x314;

// 255 before the fade starts; then ((3 - age) / 3) x 127 truncated, of which
// the low byte is kept (an age past 3 wraps to values near 255).
std::uint8_t fade_alpha(float age) {
    if (!std::isfinite(age)) raise_draw_error(kWhere, "a non-finite age +314");
    if (age <= 0.0f) return 255;
    // An age of 1.5 gives 63.5, kept as 63; an age of 4 gives -42, whose low byte is 214. The
    // first step past age 0 drops from 255 to about 127.
    const float v = ((3.0f - age) / 3.0f) * 127.0f;
    // Converting a float outside the int32 range is undefined in C++, so such a value raises
    // before the cast.
    if (!(v > -2147483648.0f && v < 2147483648.0f))
        raise_draw_error(kWhere, "the fade outside cvt.w.s's range");
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) & 0xFFu);
}

}  // namespace

void raise_draw_error(std::string_view where, std::string_view what) {
    throw std::runtime_error(std::string(where) + ": " + std::string(what));
}

BackpackDrawEntry backpack_draw_entry_of(const BackpackRecord& backpack, std::uint32_t clip,
                                         const BackpackDrawContext& context) {
    BackpackDrawEntry entry;
    // Comes before the context checks, so a backpack without a region needs no supplied root
    // bytes.
    if (backpack_field_u32(backpack, kRegion) == 0) return entry;
    if (context.root_bytes_supplied == 0)
        raise_draw_error(kWhere, "the root bytes of the region +2f8 are not supplied");
    if (context.region_visible == 0 || context.region_known == 0 || context.region_cancelled != 0) return entry;
    if (backpack_field_u32(backpack, kOwner) != 0) {
        if (context.owner_view_present == 0) raise_draw_error(kWhere, "the owner +300's view is not supplied");
        // The owner's own view does not show the backpack while that owner is enabled, present and
        // not retired.
        if (context.viewer_id == backpack_field_u32(backpack, kOwnerId) && context.viewer_b != 0 &&
            context.viewer_a != 0 && context.viewer_c == 0)
            return entry;
    }
    // Hidden only if the hold flag or a positive count is lacking and the three part words at
    // 0x130, 0x204 and 0x2D8 are all zero; one non-zero part is enough to draw it.
    bool hidden = backpack_field_u32(backpack, kHoldFlag) == 0 ||
                  static_cast<std::int32_t>(backpack_field_u32(backpack, kHoldCount)) <= 0;
    for (std::size_t k = 0; hidden && k < 3; ++k)
        if (backpack_field_u32(backpack, kFirstPart + kPartStride * k) != 0) hidden = false;
    if (hidden) return entry;
    const std::uint8_t alpha = fade_alpha(std::bit_cast<float>(backpack_field_u32(backpack, kAge)));

    backpack_transform_u32(backpack, 0x50);  // refuses a component too short for the draw
    for (std::size_t i = 0; i < 4; ++i) entry.position[i] = backpack_transform_u32(backpack, 0x40 + 4 * i);
    for (std::size_t i = 0; i < 16; ++i) entry.matrix[i] = backpack_transform_u32(backpack, 0x10 + 4 * i);
    entry.alpha = alpha;
    entry.clip = clip;
    entry.drawn = 1;
    return entry;
}

BackpackDrawContext backpack_draw_context(ZoneState zone, const BackpackOwnerView& owner) {
    BackpackDrawContext context;
    context.region_known = zone.present ? 1 : 0;
    context.region_visible = zone.present && zone.active ? 1 : 0;
    context.region_cancelled = 0;
    context.root_bytes_supplied = zone.present ? 1 : 0;
    context.owner_view_present = owner.supplied ? 1 : 0;
    // Without an owner view the viewer fields stay zero, and the draw test raises if the backpack
    // names an owner.
    if (owner.supplied) {
        context.viewer_id = static_cast<std::uint32_t>(owner.value);
        context.viewer_a = static_cast<std::uint8_t>(owner.value >> 32);
        context.viewer_b = static_cast<std::uint8_t>(owner.value >> 40);
        context.viewer_c = static_cast<std::uint8_t>(owner.value >> 48);
    }
    return context;
}

BackpackVisibility backpack_visibility(const BackpackRecord& backpack, const ConsoleMatrix& world,
                                       std::uint64_t box_test, ZoneState zone,
                                       const BackpackOwnerView& owner) {
    // The upper half holds the depth as raw float bits; they pass through the entry's clip word
    // unchanged and become a float again below.
    const std::uint32_t depth = static_cast<std::uint32_t>(box_test >> 32);
    const BackpackDrawEntry entry =
        backpack_draw_entry_of(backpack, depth, backpack_draw_context(zone, owner));
    BackpackVisibility visibility;
    if (entry.drawn == 0) return visibility;
    visibility.fade = static_cast<std::int8_t>(entry.alpha);
    visibility.value = std::bit_cast<float>(entry.clip);
    visibility.palette.fill(world);
    visibility.drawn = true;
    return visibility;
}

}  // namespace tovik
