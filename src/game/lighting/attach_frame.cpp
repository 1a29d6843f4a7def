/*
 * Shifts elements 12 to 14 of a copy of the point matrix before the product, so the node's matrix
 * transforms the shift too.
 */
#include "attach_frame.h"

namespace tovik {

ConsoleMatrix build_attach_frame(const ConsoleMatrix& node_root, const ConsoleMatrix& point_offset,
                                 const std::optional<ConsoleVector>& offset) {
    ConsoleMatrix point = point_offset;
    if (offset)
        for (int k = 0; k < 3; ++k) point[12 + k] += (*offset)[k];
    return multiply_matrices(point, node_root);
}

}  // namespace tovik
