/*
 * Finds a box's midpoint and carries it through a matrix, holding each intermediate float to one
 * rule.
 */
#include "wxm_world_bounds.h"

#include <cmath>
#include <stdexcept>

namespace tovik {

namespace {

float wx_rule(float value) {
    if (!std::isfinite(value)) throw std::runtime_error("Object damage: nonfinite WX arithmetic");
    if (std::fpclassify(value) == FP_SUBNORMAL) return std::copysign(0.0f, value);
    return value;
}

}  // namespace

std::array<float, 4> transform_wxm_bounds(const std::optional<ObjectTransform>& transform,
                                          const std::optional<WxmBounds>& bounds) {
    if (!transform) return {0, 0, 0, 1};
    const ObjectTransform& m = *transform;
    if (!bounds || !bounds->valid) return {m[12], m[13], m[14], m[15]};
    std::array<float, 4> centre{};
    for (int k = 0; k < 4; ++k) {
        // The sum is checked before it is halved, so two corners at 3e38 throw although their
        // midpoint would fit.
        centre[k] = wx_rule(wx_rule(bounds->max[k] + bounds->min[k]) * 0.5f);
    }
    std::array<float, 4> out{};
    for (int k = 0; k < 4; ++k) {
        float t = wx_rule(centre[0] * m[k]);
        // The last row is weighted by centre[3]: corners whose fourth component is 1 give the full
        // translation, and zeros give none.
        for (int row = 1; row < 4; ++row) t = wx_rule(centre[row] * m[4 * row + k] + t);
        out[k] = t;
    }
    return out;
}

std::array<float, 4> wxm_bounds_of(const std::optional<ObjectTransform>& transform,
                                   const std::optional<WxmBounds>& bounds) {
    return transform_wxm_bounds(transform, bounds);
}

}  // namespace tovik
