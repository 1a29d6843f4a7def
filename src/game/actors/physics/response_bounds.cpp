/*
 * Subtracts and adds each extent with checked arithmetic, reading just the first three components
 * of the centre.
 */
#include "response_bounds.h"

#include "checked_arithmetic.h"

namespace tovik {

namespace {

constexpr CheckedArithmetic ResponseBoundsK{"Actor response box: nonfinite arithmetic"};

}  // namespace

std::array<float, 6> response_bounds(const Float4& centre, const std::array<float, 3>& extents) {
    std::array<float, 6> box{};
    for (std::size_t i = 0; i < 3; ++i) {
        box[i] = ResponseBoundsK.sub(ResponseBoundsK(centre[i]), ResponseBoundsK(extents[i]));
        // A centre of 2 with extent 0.5 stores 1.5 at i and 2.5 at 3 + i.
        box[3 + i] = ResponseBoundsK.add(centre[i], extents[i]);
    }
    return box;
}

}  // namespace tovik
