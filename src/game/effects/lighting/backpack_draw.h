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

// Whether a backpack is drawn and its entry. The console also cleared the
// transform's changed byte (+0x50) of a drawn backpack; nothing reads that
// byte, so the draw holds the backpack read-only.
BackpackDrawEntry backpack_draw_entry_of(const BackpackRecord& backpack, std::uint32_t clip,
                                         const BackpackDrawContext& context);

// The draw context of a backpack from the gear drawing's inputs. The zone
// state gives the region's bytes (the tracker's root bytes are there
// exactly when the zone is present). The viewer is the owner's view: its
// first eight bytes are the owner's identity (low word) and its enabled,
// present and retired bytes (bytes 4, 5 and 6), which are viewer bytes A,
// B and C.
BackpackDrawContext backpack_draw_context(ZoneState zone, const BackpackOwnerView& owner);

// The gear drawing's backpack visibility slot: the draw entry of a backpack
// that passed the box test, with the box test's depth word as the clip
// value. The fade is the entry's alpha as a signed byte (255 before the fade
// starts reads -1, not fading), the value is that depth, and every matrix of
// the palette is the backpack's world matrix. The transform's byte 0x50 is
// left as it is: the slot sees the backpack read-only.
BackpackVisibility backpack_visibility(const BackpackRecord& backpack, const ConsoleMatrix& world,
                                       std::uint64_t box_test, ZoneState zone,
                                       const BackpackOwnerView& owner);

// A runtime error "<where>: <what>"; the gear drawing raises its own in this
// form too.
[[noreturn]] void raise_draw_error(std::string_view where, std::string_view what);

}  // namespace tovik
