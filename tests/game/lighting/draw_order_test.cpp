/*
 * Checks the codes that put draw items into buckets and the order in which a build lists those
 * items. A build follows a step sequence chosen by the mode and returns one flat index list, with
 * offsets that cut the list into steps; the helpers find a step by kind and bucket and copy out
 * its slice. Expected indices are positions in the test's own item vector, so the order of its
 * push_back calls matters.
 */
#include "draw_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

namespace tovik {
namespace draw_order_test {

std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// The && chain reaches nth-- on a full match alone, so nth counts matches: 0 gives the first, 1
// the second. A miss fails the test without stopping it and returns 0, so the caller goes on with
// step 0.
std::size_t step_of(const DrawOrder& order, std::uint8_t kind, int bucket, std::size_t nth = 0) {
    for (std::size_t i = 0; i < order.steps.size(); ++i)
        if (order.steps[i].kind == kind &&
            order.steps[i].bucket == static_cast<std::int16_t>(bucket) && nth-- == 0)
            return i;
    ADD_FAILURE() << "no step";
    return 0;
}

// A step owns the half-open range from its offset to the next one, so the last step needs the
// extra closing offset in step_starts.
std::vector<std::uint64_t> listed(const DrawOrder& order, std::size_t step) {
    return {order.indices.begin() + static_cast<std::ptrdiff_t>(order.step_starts[step]),
            order.indices.begin() + static_cast<std::ptrdiff_t>(order.step_starts[step + 1])};
}

TEST(DrawOrder, BucketCodesAndStepSequences) {
    EXPECT_EQ(light_mode_code(0x09), 0x4110);
    EXPECT_EQ(light_mode_code(0x03), 0x5120);
    EXPECT_EQ(light_mode_code(0x02), 0x6130);
    EXPECT_EQ(light_mode_code(0x00), static_cast<std::int16_t>(0x8150));
    EXPECT_EQ(figure_bucket_code(4, 8), 0x20F0);
    EXPECT_EQ(figure_bucket_code(6, 8), 0x3100);
    EXPECT_EQ(figure_bucket_code(5, 8), 0x4110);
    struct Case {
        int mode;
        std::size_t size;
        bool kind3_value1;
    };
    for (const Case& c : {Case{0, 23, false}, Case{1, 24, true}, Case{2, 25, true}}) {
        const std::vector<DrawStep> steps = draw_step_sequence(c.mode);
        EXPECT_EQ(steps.size(), c.size) << c.mode;
        EXPECT_EQ(std::find(steps.begin(), steps.end(), DrawStep{3, 0x3100, 1, 0}) != steps.end(),
                  c.kind3_value1)
            << c.mode;
    }
    const std::vector<DrawStep> two = draw_step_sequence(2);
    EXPECT_EQ(std::vector<DrawStep>(two.end() - 3, two.end()),
              (std::vector<DrawStep>{{4, 0, 0, 0x0037A1E0}, {1, 0x7140, 0, 0}, {0, 0x10E0, 0, 0}}));
    EXPECT_EQ(draw_step_sequence(0)[4], (DrawStep{1, 0x7140, 0, 0}));
}

TEST(DrawOrder, SortedBucketsCapsAndRepeats) {
    std::vector<DrawItem> items;
    for (int i = 0; i < 1030; ++i) items.push_back({0x10E0, 0, 0});
    const std::uint32_t denormal = 0x00000005u;
    // These become items 1030 to 1033. As floats they run -1.0, 0.0, denormal, 2.0; compared as
    // unsigned patterns, -1.0 (0xBF800000) would come last.
    for (std::uint32_t v : {bits(2.0f), bits(-1.0f), bits(0.0f), denormal})
        items.push_back({0x5120, v, 1});
    items.push_back({0x7140, bits(3.0f), 1});
    items.push_back({0x7140, bits(1.0f), 0});  // one unsortable item keeps item order
    const DrawOrder order = build_draw_order(0, items);
    // 1030 items against a cap of 1024 leave 6 over.
    EXPECT_EQ(order.overflow, 6);
    EXPECT_EQ(listed(order, step_of(order, 1, 0x5120)),
              (std::vector<std::uint64_t>{1031, 1032, 1033, 1030}));
    EXPECT_EQ(listed(order, step_of(order, 1, 0x7140)), (std::vector<std::uint64_t>{1034, 1035}));
    EXPECT_EQ(order.unsorted_buckets, (std::vector<std::int16_t>{0x7140}));
    EXPECT_EQ(listed(order, step_of(order, 0, 0x10E0)).size(), 1024u);
    EXPECT_EQ(order.step_starts.size(), order.steps.size() + 1);
    EXPECT_EQ(order.step_starts.back(), order.indices.size());

    // Mode 2 lists 0x10E0 once, after routine 0037A1E0 at the end.
    const DrawOrder two = build_draw_order(2, items);
    const std::size_t last = two.steps.size() - 1;
    EXPECT_EQ(listed(two, last).size(), 1024u);
    EXPECT_EQ(listed(two, last - 1), (std::vector<std::uint64_t>{1034, 1035}));
    EXPECT_EQ(two.indices.size(), 1024u + 4 + 2);
}

}  // namespace draw_order_test
}  // namespace tovik
