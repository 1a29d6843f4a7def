/*
 * Checks how subtitle layout points become packed position words and draw-list vertices, and the
 * viewport arithmetic, word conversion and host services around that. In the viewport tests,
 * neutral_viewport writes renderer and viewport fields into a LevelLoadMemory at fixed offsets,
 * the routine under test stores its results in the same record, and get reads them back. Expected
 * values are exact, many to the bit, so a change in rounding, order of operations or denormal
 * flushing shows as a failure.
 */
#include "subtitle_transform.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "../../support/error_text.h"
#include "level_load_memory.h"
#include "render_addresses.h"
#include "subtitle_draw.h"

namespace {

using namespace tovik::render;
using tovik::LevelLoadMemory;
using tovik::test::error_of;

// Comparing words tells 0 from -0, which are equal as floats, so a zero element with the wrong
// sign fails.
std::uint32_t bits_of(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

constexpr std::uint32_t kR = kRenderer;

// Memory holds words, so a float is stored by its bit pattern; passing the value itself would turn
// 20.0f into the integer 20.
void put(LevelLoadMemory& memory, std::uint32_t address, float value) {
    memory.write(address, 4, bits_of(value));
}

float get(LevelLoadMemory& memory, std::uint32_t address) {
    return std::bit_cast<float>(memory.read(address, 4));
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
    // x_scale times element 0 is 16, so one layout unit across is 16 steps of 1/16 pixel. Down,
    // 30030 times element 5 is about 14.93, that is 16 x 448 / 480.
    EXPECT_EQ(t.x_scale, 30712.5f);
    EXPECT_EQ(t.y_scale, -30030.0f);
    EXPECT_EQ(t.x_offset, 32768.0f);
    EXPECT_EQ(t.y_offset, 32768.0f);
}

TEST(SubtitleTransform, IsComputedOnceAndKept) {
    const SubtitleTransform& first = subtitle_transform();
    const SubtitleTransform& second = subtitle_transform();
    EXPECT_EQ(&first, &second);
    const SubtitleTransform fresh = compute_subtitle_transform();
    EXPECT_EQ(std::memcmp(&first, &fresh, sizeof fresh), 0);
}

TEST(SubtitleTransform, LayoutPointsLandOnTheDrawListFrame) {
    struct Case {
        float x, y;
        std::uint64_t word_x, word_y;
        float vertex_x, vertex_y;
    };
    // For x = 300 the word is 32768 + 300 x 16 = 37568, which gives 300 back. For y = 220 it is
    // 32768 - 3285.33, cut to 29482, and (32768 - 29482) / 16 = 205.375, not 205.333: the cut to a
    // whole word is part of the expected vertex.
    const Case cases[] = {
        {300.0f, 220.0f, 37568, 29482, 300.0f, 205.375f},
        {0.0f, 0.0f, 32768, 32768, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SubtitlePacket packet;
        // Four blank records come ahead of the vertices and each append adds three: 4 + 2 x 3 =
        // 10. The first vertex takes records 4 to 6, with its position in record 6.
        packet.records.assign(4, PacketRecord{0, 0});
        append_subtitle_vertex(packet, subtitle_transform(), {1.0f, 1.0f, 1.0f, 1.0f}, c.x, c.y,
                               0.0f, 0.0f);
        append_subtitle_vertex(packet, subtitle_transform(), {1.0f, 1.0f, 1.0f, 1.0f}, c.x, c.y,
                               0.0f, 0.0f);
        ASSERT_EQ(packet.records.size(), 10u);
        EXPECT_EQ(packet.records[6].data, c.word_x | c.word_y << 16);
        const tovik::GuiBatch batch = subtitle_packet_to_batch(packet, 1, 256, 256);
        ASSERT_EQ(batch.vertices.size(), 2u);
        EXPECT_EQ(batch.vertices[0].x, c.vertex_x);
        EXPECT_EQ(batch.vertices[0].y, c.vertex_y);
    }
}

// A viewport record on a renderer whose mode word is not -1 (neutral
// factors), with the output scales of the 640 x 448 set-up.
std::uint32_t neutral_viewport(LevelLoadMemory& memory, bool follows_screen, float near,
                               float far) {
    memory.write(kR + 4196, 4, 0);
    put(memory, kR + 56, 65535.0f);
    put(memory, kR + 104, 6.3984375f);
    put(memory, kR + 120, 9.140625f);
    const std::uint32_t v = kR + 496 + 272;
    put(memory, v + 0, 20.0f);
    put(memory, v + 4, 20.0f);
    put(memory, v + 8, 600.0f);
    put(memory, v + 12, 440.0f);
    put(memory, v + 240, near);
    put(memory, v + 248, far);
    memory.write(v + 260, 1, 1);
    memory.write(v + 261, 1, follows_screen ? 1 : 0);
    memory.write(v + 262, 1, 1);
    return v;
}

TEST(SubtitleViewport, NeutralFactorsUseTheViewportsOwnSize) {
    LevelLoadMemory memory;
    const std::uint32_t v = neutral_viewport(memory, false, 0.0f, 1.0f);
    update_viewport(memory, v);
    EXPECT_EQ(get(memory, v + 144), 300.0f * 6.3984375f * 16.0f);
    EXPECT_EQ(get(memory, v + 148), -220.0f * 9.140625f * 16.0f);
    // Both origins are 20, so both offsets come to 32768 - 20 x 16 = 32448.
    EXPECT_EQ(get(memory, v + 160), 32448.0f);
    EXPECT_EQ(get(memory, v + 164), 32448.0f);
    EXPECT_EQ(get(memory, v + 168), 32767.5f * 16.0f);
    // Scissor: left 20, right 620 - 1, top 20, bottom 460 - 1.
    const std::uint64_t scissor =
        memory.read(v + 264, 4) | static_cast<std::uint64_t>(memory.read(v + 268, 4)) << 32;
    EXPECT_EQ(scissor, 20u | 619u << 16 | 20ull << 32 | 459ull << 48);
    EXPECT_EQ(memory.read(v + 262, 1), 0u);
    EXPECT_EQ(get(memory, v + 16), 2.0f / 600.0f);  // projection scale 2 when neutral
    // A clean viewport is left alone.
    put(memory, v + 0, 100.0f);
    // The first update cleared the byte at +262, so this call ignores the new left edge and the
    // offset stays as it was.
    update_viewport(memory, v);
    EXPECT_EQ(get(memory, v + 160), 32448.0f);
}

// far - near is 0 here, and dividing by it saturates to the largest float instead of giving
// infinity. Elements 10 and 14 of the matrix at +16 take that value with opposite signs.
TEST(SubtitleViewport, EqualNearAndFarGiveTheLargestFloat) {
    LevelLoadMemory memory;
    const std::uint32_t v = neutral_viewport(memory, false, 0.5f, 0.5f);
    update_viewport(memory, v);
    EXPECT_EQ(get(memory, v + 16 + 40), std::numeric_limits<float>::max());
    EXPECT_EQ(get(memory, v + 16 + 56), -std::numeric_limits<float>::max());
}

TEST(SubtitleViewport, NanScissorIsReportedAsTheViewportRoutines) {
    LevelLoadMemory memory;
    const std::uint32_t v = neutral_viewport(memory, false, 0.0f, 1.0f);
    put(memory, v + 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(error_of([&] { update_viewport(memory, v); }),
              "corona draw 00374df0: cvt.w.s of NaN");
}

TEST(SubtitleViewport, PerspectiveProjectionUsesTheRendererAspect) {
    LevelLoadMemory memory;
    const std::uint32_t v = neutral_viewport(memory, false, 0.0f, 1.0f);
    put(memory, kR + 3988, 2.0f);
    // The perspective range is a pair of its own at +244 and +252, apart from the +240 and +248
    // that neutral_viewport fills.
    put(memory, v + 244, 1.0f);
    put(memory, v + 252, 3.0f);
    put(memory, v + 256, 0.0f);  // tan 0 = 0: the reciprocals saturate
    perspective_projection(memory, v);
    EXPECT_EQ(get(memory, v + 80), std::numeric_limits<float>::max());
    EXPECT_EQ(get(memory, v + 80 + 40), 2.0f);  // (3 + 1) / (3 - 1)
    EXPECT_EQ(get(memory, v + 80 + 44), 1.0f);
    EXPECT_EQ(get(memory, v + 80 + 56), -3.0f);  // -(2 * 3 * 1) / 2
    EXPECT_EQ(get(memory, v + 216), -1.0f);
    EXPECT_EQ(get(memory, v + 220), 1.0f);
    EXPECT_EQ(get(memory, v + 232), 3.0f);
    EXPECT_EQ(get(memory, v + 236), 1.0f / 3.0f);
}

TEST(SubtitleTransformArithmetic, OnlyTheFirstProductAndTheSumsAreFlushed) {
    const float tiny = std::ldexp(1.0f, -127);  // a denormal
    const float small = std::ldexp(1.0f, -125);
    // With m[0] and m[4] at 1 and the rest 0, result 0 is x + y, so each expectation shows which
    // step was flushed. In the last case 2^-126 - 1.5 x 2^-127 leaves 2^-128, a denormal, hence 0;
    // had the second product been flushed, 2^-126 would remain.
    Matrix4 m{};
    m[0] = 1.0f;
    m[4] = 1.0f;
    // First product denormal: flushed before the sum.
    EXPECT_EQ(transform(m, {tiny, small, 0.0f, 0.0f})[0], small);
    // A later denormal product is kept: 2^-125 - 2^-127.
    EXPECT_EQ(transform(m, {small, -tiny, 0.0f, 0.0f})[0], 1.5f * std::ldexp(1.0f, -126));
    // A denormal partial sum becomes a zero.
    EXPECT_EQ(transform(m, {std::ldexp(1.0f, -126), -std::ldexp(1.0f, -127) * 1.5f, 0, 0})[0],
              0.0f);
}

TEST(SubtitleTransformArithmetic, WordConversionSaturatesAndRefusesNan) {
    struct Case {
        float value;
        std::int32_t expected;
    };
    // The fraction is cut toward zero, so -2.9 gives -2. 2147483647.0f rounds to 2^31, one past
    // the largest word, and saturates. The smallest word is written as a subtraction because
    // 2147483648 does not fit an int.
    const Case cases[] = {{2.9f, 2},
                          {-2.9f, -2},
                          {2147483647.0f, 2147483647},
                          {1e20f, 2147483647},
                          {-2147483648.0f, -2147483647 - 1},
                          {-1e20f, -2147483647 - 1}};
    for (const Case& c : cases) EXPECT_EQ(movie_cvt_w_s(c.value, 0x190E50), c.expected);
    EXPECT_EQ(error_of([] { movie_cvt_w_s(std::nanf(""), 0x190E50); }),
              "movie subtitles 00190e50: cvt.w.s of NaN");
}

TEST(SubtitleInitHost, AllocatesIn256ByteStepsAndRefusesOtherServices) {
    LevelLoadMemory memory;
    InitHost host;
    struct Case {
        std::uint32_t size;
        std::uint32_t block;
    };
    // One host serves all the cases, so their order matters: size 1 takes 0x100 bytes, 256 takes
    // 0x100, 257 takes 0x200 and 0 takes none, which leaves the next free block at 0x0C000400.
    const Case cases[] = {{1, 0x0C000000}, {256, 0x0C000100}, {257, 0x0C000200}, {0, 0x0C000400}};
    for (const Case& c : cases)
        EXPECT_EQ(tovik::host_call(host, memory, 0x36B180, 0, c.size, 0x4BC200, 1), c.block);
    EXPECT_EQ(host.next_free(), 0x0C000400u);
    // The first of these services hands back its first argument; the next two answer 1 and 0. An
    // address the host does not serve throws, and the message names it.
    EXPECT_EQ(tovik::host_call(host, memory, 0x3831D0, 0x1234, 5, 6), 0x1234u);
    EXPECT_EQ(tovik::host_call(host, memory, 0x103710, 0), 1u);
    EXPECT_EQ(tovik::host_call(host, memory, 0x3BB1C0, 1, 2, 3, 4, 5, 6), 0u);
    EXPECT_EQ(error_of([&] { tovik::host_call(host, memory, 0x37E320, kR); }),
              "movie subtitles 00412600: the renderer mirror reached 0037e320");
}

}  // namespace
