#include "level_vision_draw.h"

#include <gtest/gtest.h>

#include <bit>
#include <sstream>

#include "level_vision.h"

namespace {

// Without a drawn hook the report reads the vision mode's quad: a flair
// brings it up (printed once while it stays), its end takes it away again;
// a quad the hook drew this frame is the one reported.
TEST(LevelVisionDraw, TheFlairReportPrintsTheFramesQuadWhenItChanges) {
    tovik::VisionState state;
    tovik::play::LevelVision vision;
    vision.state = &state;
    std::unique_ptr<tovik::play::LevelVisionDraw> draw = tovik::play::make_level_vision_draw(vision, nullptr);
    std::ostringstream out;
    tovik::play::report_level_vision_flair(*draw, 1, out);
    EXPECT_EQ(out.str(), "") << "no quad, as before the first frame";
    state.flair_value = 1.0f;
    tovik::play::report_level_vision_flair(*draw, 2, out);
    tovik::play::report_level_vision_flair(*draw, 3, out);
    EXPECT_EQ(out.str(), "Vision flair at frame 2: +24 0, +28 1, quad (249, 249, 249, 128) (0025f930)\n");
    out.str("");
    draw->drawn = true;
    draw->drawn_frame = 4;
    draw->drawn_quad = std::array<std::int32_t, 4>{249, 249, 249, 64};
    tovik::play::report_level_vision_flair(*draw, 4, out);
    EXPECT_EQ(out.str(), "Vision flair at frame 4: +24 0, +28 1, quad (249, 249, 249, 64) (0025f930)\n");
    out.str("");
    state.flair_value = 0.0f;
    tovik::play::report_level_vision_flair(*draw, 5, out);
    EXPECT_EQ(out.str(), "Vision flair at frame 5: +24 0, +28 0, no quad\n");
}

// The noise texture set is valid with the level's decoded noise, whose
// animation frames come along.
TEST(LevelVisionDraw, TheNoiseTextureSetHoldsTheNoiseAndItsFrames) {
    tovik::play::LevelVision vision;
    tovik::Texture noise;
    noise.width = noise.height = 16;
    noise.frame_count = 3;
    noise.frames.resize(2);
    const auto with = tovik::play::make_level_vision_draw(vision, &noise);
    EXPECT_TRUE(with->layers.textures.valid);
    EXPECT_EQ(with->layers.textures.frames.size(), 2u);
    EXPECT_EQ(with->layers.textures.base.width, 16u);
    EXPECT_FALSE(tovik::play::make_level_vision_draw(vision, nullptr)->layers.textures.valid);
}

}  // namespace
