#pragma once
// The frame of an attach point on a skinned model: the point's own offset
// matrix carried by its node's placement. An optional correction moves the
// point along its node's axes before that.

#include <optional>

#include "console_matrix.h"

namespace tovik {

// point_offset x node_root (row vectors), with `offset`'s x, y and z added to
// the point offset's translation row first.
ConsoleMatrix build_attach_frame(const ConsoleMatrix& node_root, const ConsoleMatrix& point_offset,
                                 const std::optional<ConsoleVector>& offset);

}  // namespace tovik
