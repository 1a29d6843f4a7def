#pragma once
// The world position of a placed object: the centre of its WXM model's box
// carried through the object's 4x4 transform (row-major, the position in the
// last row, points as row vectors). Every step follows the console's
// single-precision rule: a denormal result becomes a zero of its sign, and a
// non-finite one fails with "Object damage: nonfinite WX arithmetic".

#include <array>
#include <optional>

namespace tovik {

struct WxmBounds {
    std::array<float, 4> min{};
    std::array<float, 4> max{};
    bool valid = false;
    bool operator==(const WxmBounds&) const = default;
};

using ObjectTransform = std::array<float, 16>;

// Without a transform (0, 0, 0, 1); without valid bounds the transform's last
// row; otherwise the box centre times the transform.
std::array<float, 4> transform_wxm_bounds(const std::optional<ObjectTransform>& transform,
                                          const std::optional<WxmBounds>& bounds);

// The same position, as other systems ask for it.
std::array<float, 4> wxm_bounds_of(const std::optional<ObjectTransform>& transform,
                                   const std::optional<WxmBounds>& bounds);

}  // namespace tovik
