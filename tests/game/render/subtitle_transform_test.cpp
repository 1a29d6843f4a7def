#include "subtitle_transform.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

#include "../../support/error_text.h"
#include "level_load_memory.h"

namespace {

using namespace tovik::render;
using tovik::LevelLoadMemory;
using tovik::test::error_of;

std::uint32_t bits_of(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

TEST(SubtitleTransform, FirstComputationGivesTheMirrorsNumbers) {
    const SubtitleTransform t = compute_subtitle_transform();
    for (int k = 0; k < 16; ++k) {
        std::uint32_t expected = 0;
        if (k == 0) expected = 0x3A089112;
        if (k == 5) expected = 0x3A025BEE;
        if (k == 10) expected = bits_of(2.0f);
        if (k == 14) expected = bits_of(-1.0f);
        if (k == 15) expected = bits_of(1.0f);
        EXPECT_EQ(bits_of(t.matrix[k]), expected) << "element " << k;
    }
    EXPECT_EQ(t.x_scale, 30712.5f);
    EXPECT_EQ(t.y_scale, -30030.0f);
    EXPECT_EQ(t.x_offset, 32768.0f);
    EXPECT_EQ(t.y_offset, 32768.0f);
}
}  // namespace
