#pragma once
// Weapon backpacks lying in the world (console 00253fe0): whether one that
// passed the view clip test is drawn this frame, with which alpha (a fade
// over three seconds of its age), and its transform packed for the draw.

#include <array>
#include <cstdint>
#include <string_view>

#include "gun_model_draw.h"

namespace tovik {

// Built by the caller from the zone tracker and the viewer.
struct BackpackDrawContext {
    std::uint8_t region_known = 0;
    std::uint8_t region_visible = 0;
    std::uint8_t region_cancelled = 0;
    std::uint8_t root_bytes_supplied = 0;
    std::uint32_t viewer_id = 0;
    std::uint8_t viewer_a = 0;
    std::uint8_t viewer_b = 0;
    std::uint8_t viewer_c = 0;
    std::uint8_t owner_view_present = 0;
};

struct BackpackDrawEntry {
    std::uint8_t alpha = 0;
    std::array<std::uint32_t, 4> position{};  // transform words 0x40..0x4c
    std::array<std::uint32_t, 16> matrix{};   // transform words 0x10..0x4f
    std::uint32_t clip = 0;
    std::uint8_t drawn = 0;
};

// Clears byte 0x50 of a drawn backpack's transform component.
BackpackDrawEntry backpack_draw_entry(BackpackRecord& backpack, std::uint32_t clip,
                                      const BackpackDrawContext& context);

// A runtime error "<where>: <what>"; the gear drawing raises its own in this
// form too.
[[noreturn]] void raise_draw_error(std::string_view where, std::string_view what);

}  // namespace tovik
