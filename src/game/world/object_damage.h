#pragma once
// What host objects (event objects, sound objects and the other level objects
// that take part in combat without being actors) share: the arithmetic rules
// their health follows, the damage state derived from a health value, a level
// object's transform, the bounds in a WXM model's header and the world
// position of an object as the centre of those bounds carried through its
// transform. Failures read "Object damage: " and a sentence.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "zh_rotation.h"

namespace tovik {

// The corners of a model's box, as its WXM header stores them.
struct WxmBounds {
    ZhVector min{};
    ZhVector max{};
    bool valid = false;
    bool operator==(const WxmBounds&) const = default;
};

// The size of the WXM header part read here.
inline constexpr std::size_t kWxmHeaderSize = 0x68;

// A NaN or infinity raises "Object damage: nonfinite arithmetic"; a denormal
// becomes a zero of its sign; anything else passes.
float object_flush(float x);

// object_flush, then truncation toward zero; a magnitude of 2^31 or more
// raises "Object damage: value outside the integer range".
std::int32_t zh_damage_float_to_int(float x);

// 3 (destroyed) when the health truncates to 0, else 0.
std::uint8_t object_damage_state(float health);

// Rows 0..2 the basis rows with w 0, row 3 (position, 1).
ZhMatrix object_transform(const std::array<float, 3>& position, const std::array<float, 9>& basis);

// The box of a WXM file's header; with the w flag byte clear both w
// components are 1. Fewer than 104 bytes raise "Object damage: a WXM file
// shorter than its header".
WxmBounds read_wxm_header(std::span<const std::uint8_t> bytes);

// Without a transform (0, 0, 0, 1); without valid bounds the transform's
// row 3; otherwise the box centre times the transform, every step flushed
// ("Object damage: nonfinite WX arithmetic" for a NaN or infinity).
ZhVector transform_wxm_bounds(const std::optional<ZhMatrix>& transform,
                              const std::optional<WxmBounds>& bounds);

// The world position of an object with this transform and model bounds.
ZhVector wxm_bounds_of(const std::optional<ZhMatrix>& transform,
                       const std::optional<WxmBounds>& bounds);

}  // namespace tovik
