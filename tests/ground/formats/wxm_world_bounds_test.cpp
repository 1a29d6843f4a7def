/*
 * Checks how a box and an object transform combine into one world-space centre, and what comes
 * back when either input is absent, tiny or too large.
 */
#include "wxm_world_bounds.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;

TEST(WxmWorldBounds, CentreThroughTheTransform) {
    const ObjectTransform identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The translation sits in the last four floats and points multiply from the left, so x takes
    // -y and y takes x.
    const ObjectTransform moved{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
    const WxmBounds box{{0, 0, 0, 1}, {2, 4, 6, 1}, true};
    EXPECT_EQ(wxm_bounds_of(std::nullopt, box), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(wxm_bounds_of(moved, std::nullopt), (std::array<float, 4>{10, 20, 30, 1}));
    EXPECT_EQ(wxm_bounds_of(moved, WxmBounds{{}, {}, false}),
              (std::array<float, 4>{10, 20, 30, 1}));
    EXPECT_EQ(wxm_bounds_of(identity, box), (std::array<float, 4>{1, 2, 3, 1}));
    // Centre (1, 2, 3, 1): x = -2 + 10, y = 1 + 20, z = 6 + 30.
    EXPECT_EQ(wxm_bounds_of(moved, box), (std::array<float, 4>{8, 21, 36, 1}));
    EXPECT_EQ(transform_wxm_bounds(moved, box), wxm_bounds_of(moved, box));

    // A denormal centre flushes to zero before a large scale could bring it
    // back into range.
    const ObjectTransform scale{1e30f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The corners average to about -1e-38, under the smallest normal float of about 1.18e-38;
    // unflushed, the scale would turn that into about -1e-8.
    const WxmBounds tiny{{-3e-38f, 0, 0, 1}, {1e-38f, 0, 0, 1}, true};
    EXPECT_EQ(wxm_bounds_of(scale, tiny), (std::array<float, 4>{0, 0, 0, 1}));

    // 3e38 + 3e38 passes the float maximum of about 3.4e38.
    const WxmBounds huge{{3e38f, 0, 0, 1}, {3e38f, 1, 0, 1}, true};
    EXPECT_EQ(error_of([&] { wxm_bounds_of(identity, huge); }),
              "Object damage: nonfinite WX arithmetic");
}

}  // namespace
}  // namespace tovik
