/*
 * Checks that response_bounds gives centre minus extent, then centre plus extent, and throws on
 * nonfinite arithmetic.
 */
#include <gtest/gtest.h>

#include <limits>

#include "error_text.h"
#include "response_bounds.h"

namespace response_bounds_test {

using tovik::response_bounds;

TEST(ResponseBounds, TheBoxWidensTheCentreByOneExtentPerAxis) {
    EXPECT_EQ(response_bounds({1, 2, 3, 1}, {22, 12, 5}),
              (std::array<float, 6>{-21, -10, -2, 23, 14, 8}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(tovik::test::error_of([&] { response_bounds({nan, 0, 0, 1}, {22, 12, 5}); }),
              "Actor response box: nonfinite arithmetic");
    // Both inputs are finite, but their sum of 6e38 exceeds the float range, so results need
    // checking too.
    EXPECT_EQ(tovik::test::error_of([&] {
                  response_bounds({3.0e38f, 0, 0, 1}, {3.0e38f, 12, 5});
              }),
              "Actor response box: nonfinite arithmetic");
}

}  // namespace response_bounds_test
