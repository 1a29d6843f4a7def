/*
 * Checks how a field of weather drops becomes a batch of screen sprites. quad and frame build a
 * fixed projection with known screen numbers, drop builds one vertex, and each test fills a
 * WeatherPrimitive and passes it to weather_sprite_batch. The returned batch is then compared
 * field by field, including the count of drops left out because they fall outside the view.
 */
#include "weather_field.h"

#include <gtest/gtest.h>

#include <cstring>

#include "error_text.h"

namespace weather_field_test {
using namespace tovik;
using particle::Wx1Quad;
using test::error_of;

// An identity to compare, with no object behind it: the batch has to carry the pointer through
// without reading what it points to.
const auto* const kRain = reinterpret_cast<const particle::ParticleDefinition*>(0x30);

Wx1Quad quad(float x, float y, float z, float w) {
    const float values[4] = {x, y, z, w};
    Wx1Quad out{};
    // Copies the float bits as they are. A Wx1Quad holds 32-bit words, so plain assignment would
    // convert 1.0f to the integer 1.
    std::memcpy(out.data(), values, sizeof out);
    return out;
}

// Identity projection onto a 640 x 480 screen in 1/16 pixel.
WeatherFrameConstants frame() {
    return {quad(1, 0, 0, 0),
            quad(0, 1, 0, 0),
            quad(0, 0, 1, 0),
            quad(0, 0, 0, 1),
            quad(5120, -3840, 8388608, 0),
            quad(5120, 3840, 8388608, 0),
            quad(0.5f, 0.5f, 1, 1),
            quad(0.5f, -0.5f, 1, 1),
            quad(0.5f, 0.5f, 1, 1)};
}

PieceVertex drop(float x, float colour) {
    PieceVertex d;
    d.position = {x, 0.0f, 0.5f, 0.1f};
    d.colour = {colour, 1.0f, 0.5f, 0.0f};
    return d;
}

TEST(WeatherSpriteBatch, DropsBecomeSpritesWithTheirColoursSaturated) {
    struct Case {
        float colour;
        std::uint8_t red;
    };
    // x 128 in double precision, truncated toward zero, saturated at the
    // 32-bit limits; the rasterizer keeps the low byte.
    const Case cases[] = {{1.0f, 0x80},  {0.999f, 0x7F}, {-0.01f, 0xFF},
                          {1e20f, 0xFF}, {-1e20f, 0x00}, {2.0f, 0x00}};
    WeatherPrimitive primitive;
    primitive.definition = kRain;
    primitive.alpha_1 = 0x8000000048;
    primitive.sprite_field = true;
    for (const Case& c : cases) primitive.pieces.push_back(drop(0.0f, c.colour));
    primitive.pieces.push_back(drop(100.0f, 1.0f));  // far outside the view

    const particle::ParticleSpriteBatch batch = weather_sprite_batch(primitive, frame());
    EXPECT_EQ(batch.definition, kRain);
    EXPECT_EQ(batch.program, 0x5E0u);
    EXPECT_EQ(batch.blend, 0x8000000048u);
    EXPECT_EQ(batch.clip, 2);
    EXPECT_EQ(batch.skipped, 1u);
    EXPECT_EQ(batch.damaged, 0u);
    ASSERT_EQ(batch.sprites.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const particle::ParticleSprite& s = batch.sprites[i];
        EXPECT_EQ(s.colour[0], cases[i].red) << i;
        EXPECT_EQ(s.colour[1], 0x80) << i;
        EXPECT_EQ(s.colour[2], 0x40) << i;
        EXPECT_EQ(s.colour[3], 0x00) << i;
        // Centred on the screen's middle, the first corner above and left.
        EXPECT_LT(s.xy0[0], 5120) << i;
        EXPECT_GT(s.xy1[0], 5120) << i;
        // The corners lie evenly about x = 320 pixels x 16 = 5120, so the check needs no sprite
        // width.
        EXPECT_EQ(s.xy0[0] + s.xy1[0], 2 * 5120) << i;
        EXPECT_EQ(s.uv0, (std::array<float, 2>{0.0f, 0.0f})) << i;
    }
}

TEST(WeatherSpriteBatch, ATriangleDrawAndAnEmptyFieldAreKeptApart) {
    WeatherPrimitive pieces;
    // sprite_field keeps its default here, and that flag, not the number of pieces, tells the two
    // kinds of draw apart.
    pieces.pieces.push_back(drop(0.0f, 1.0f));
    EXPECT_EQ(error_of([&] { weather_sprite_batch(pieces, frame()); }),
              "weather_sprite_batch: a triangle flush (00371200)");
    WeatherPrimitive empty;
    empty.sprite_field = true;
    const particle::ParticleSpriteBatch batch = weather_sprite_batch(empty, frame());
    EXPECT_TRUE(batch.sprites.empty());
    EXPECT_EQ(batch.skipped, 0u);
    EXPECT_EQ(batch.program, 0x5E0u);
}

}  // namespace weather_field_test
