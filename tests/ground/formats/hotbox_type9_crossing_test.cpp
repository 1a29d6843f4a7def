#include "hotbox_registry.h"

#include <gtest/gtest.h>

namespace hotbox_type9_crossing_test {
namespace {

using tovik::Hotbox;
using tovik::HotboxPoint;
using tovik::HotboxRegistry;

Hotbox box_of(std::int32_t type, std::array<float, 3> min, std::array<float, 3> max) {
    Hotbox box;
    box.type = type;
    box.bounds_min = min;
    box.bounds_max = max;
    return box;
}

TEST(HotboxType9Crossing, ARunOfOneOrMoreInsideABoxHoldingNeitherEndBlocks) {
    HotboxRegistry registry;
    // A slab 1.5 deep across x from 4 to 5.5, and a thin one 0.5 deep at 10.
    registry.boxes.push_back(box_of(9, {4, -5, 0}, {5.5f, 5, 3}));
    registry.boxes.push_back(box_of(9, {10, -5, 0}, {10.5f, 5, 3}));
    registry.boxes.push_back(box_of(8, {20, -5, 0}, {25, 5, 3}));  // not type 9
    struct Case {
        HotboxPoint from;
        HotboxPoint to;
        bool crosses;
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, {8, 0, 0, 1}, true},     // through the deep slab
        {{7, 0, 0, 1}, {13, 0, 0, 1}, false},   // only 0.5 inside the thin one
        {{4.5f, 0, 0, 1}, {8, 0, 0, 1}, false},  // starts inside: that box does not count
        {{18, 0, 0, 1}, {30, 0, 0, 1}, false},  // a box of another type
        {{0, 0, 5, 1}, {8, 0, 5, 1}, false},    // above the slab
        {{0, 0, 2.6f, 1}, {8, 0, 2.6f, 1}, false},  // raised by 0.5: above its top
        {{3, 0, 0, 1}, {3, 0, 0, 1}, false},    // no length
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry.segment_crosses_type9_box(c.from, c.to), c.crosses)
            << c.from[0] << " -> " << c.to[0] << " at " << c.from[2];
    }
    registry.boxes[0].removed = 1;
    EXPECT_FALSE(registry.segment_crosses_type9_box({0, 0, 0, 1}, {8, 0, 0, 1}));
}

}  // namespace
}  // namespace hotbox_type9_crossing_test
