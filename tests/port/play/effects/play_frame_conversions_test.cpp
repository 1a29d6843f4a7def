/*
 * Checks two colour conversions for exact equality: an arc vertex divides its colour bytes by 128,
 * so 64 gives 0.5, and keeps its position.
 */
#include "play_frame_conversions.h"

#include <gtest/gtest.h>

namespace play_frame_conversions_test {
namespace {

using namespace tovik;

TEST(PlayFrameConversions, ArcVertexTakesTheConsoleColourScales) {
    // The ribbon's own colour, (38, 76, 38) of 128, is (0.3, 0.6, 0.3).
    const ArcVertex in{{1.5f, -2.0f, 3.0f, 0.5f}, 128, 38, 76, 64};
    const PieceVertex out = play::arc_piece_vertex(in);
    EXPECT_EQ(out.position, (std::array<float, 4>{1.5f, -2.0f, 3.0f, 0.5f}));
    EXPECT_EQ(out.colour, (std::array<float, 4>{1.0f, 38.0f / 128.0f, 76.0f / 128.0f, 0.5f}));
    EXPECT_EQ(out.u, 2048.0f);
    EXPECT_EQ(out.v, 2048.0f);
    EXPECT_EQ(out.extra, (std::array<float, 2>{1.0f, 0.0f}));
}

// Fog bytes divide by 255, not 128: 51 gives 0.2 and 255 gives 1.
TEST(PlayFrameConversions, FogColourBytesToFloats) {
    EXPECT_EQ(play::fog_colour_floats({255, 0, 51}), (std::array<float, 3>{1.0f, 0.0f, 0.2f}));
}

}  // namespace
}  // namespace play_frame_conversions_test
