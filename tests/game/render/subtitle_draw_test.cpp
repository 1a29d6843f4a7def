/*
 * Follows movie subtitles from cue to draw batch. A request with lines, limits and flags is laid
 * out by build_subtitle_packet into register records, four for the header and six per glyph, and
 * subtitle_packet_to_batch turns those into sprite vertices. Most layout tests use a synthetic
 * font and a transform that makes batch coordinates equal layout coordinates, so expected
 * positions can be worked out by hand. Later tests cover the filter bits, the parsing of the
 * colour setting and the whole path from a subtitle player to a draw list.
 */
#include "subtitle_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../support/error_text.h"
#include "gui_font.h"
#include "movie_subtitles.h"

namespace {

using namespace tovik::render;
using tovik::GuiBatch;
using tovik::GuiFont;
using tovik::test::error_of;

constexpr std::uint32_t kTextureWidth = 256;
constexpr std::uint32_t kTextureHeight = 128;
// The same value that draw mode 4 gives: 4 << 6 | 32 = 288 = 0x120.
constexpr std::uint64_t kFilter = 0x120;

std::size_t kerning_index(int first, int second) {
    // Rows are the first character and columns the second, both counted from '!' (33). (A, V) is
    // 32 * 94 + 53 = 3061. A space as second character gives column -1, which lands in the last
    // cell of the row before.
    return static_cast<std::size_t>((first - 33) * 94 + (second - 33));
}

// 94 glyphs (codes 33 to 126), each 8 x 16 texels on a 256 x 128 texture, a
// space of 5, a cell of 1 x 16; (A, V) kerned by 3, and values under (A, !)
// and (A, space) that must never be read.
GuiFont synthetic_font() {
    tovik::GuiFontFile file;
    file.line_height = 16;
    file.glyph_count = 94;
    file.space_width = 5;
    file.has_kerning = true;
    for (int i = 0; i < 94; ++i) {
        tovik::GuiFontGlyph glyph;
        // The glyphs fill rows of 32, so glyph 33 starts at texel (8, 16). Edges are stored as
        // fractions of the texture size.
        glyph.left = static_cast<float>(8 * (i % 32)) / 256.0f;
        glyph.right = glyph.left + 8.0f / 256.0f;
        glyph.top = static_cast<float>(16 * (i / 32)) / 128.0f;
        glyph.bottom = glyph.top + 16.0f / 128.0f;
        file.glyphs.push_back(glyph);
    }
    file.kerning.assign(94 * 94, 0);
    file.kerning[kerning_index('A', 'V')] = 3;
    // These two values are traps: if the layout looked them up, the positions in
    // KerningOnlyBetweenGlyphs would shift. The entry for the space is at 32 * 94 - 1 = 3007,
    // still inside the table.
    file.kerning[kerning_index('A', '!')] = 5;
    file.kerning[kerning_index('A', ' ')] = 7;
    return tovik::make_gui_font(file, 12, kTextureWidth);
}

// Layout units straight into 1/16 pixels: the batch shows layout x and y.
SubtitleTransform unit_transform() {
    SubtitleTransform t;
    t.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Positions are stored in sixteenths around 32768 (2048 * 16), with y negated. Layout x -300
    // becomes 32768 - 4800 = 27968, and the batch conversion turns it back into -300.
    t.x_scale = 16.0f;
    t.y_scale = -16.0f;
    t.x_offset = 32768.0f;
    t.y_offset = 32768.0f;
    return t;
}

SubtitleRequest visible_request(std::vector<std::string> lines, std::int32_t flags = 1) {
    SubtitleRequest request;
    request.visible = true;
    request.flags = flags;
    // The limits must be sized before lines is moved from on the next line; there has to be one
    // per line or the packet builder refuses the request.
    request.line_limits.assign(lines.size(), kNoLineLimit);
    request.lines = std::move(lines);
    return request;
}

std::vector<tovik::GuiVertex> vertices_of(const SubtitleRequest& request) {
    const GuiFont font = synthetic_font();
    const SubtitlePacket packet = build_subtitle_packet(request, font, kTextureWidth,
                                                        kTextureHeight, unit_transform(), kFilter);
    return subtitle_packet_to_batch(packet, 9, kTextureWidth, kTextureHeight).vertices;
}

// The x of each glyph's first corner.
std::vector<float> glyph_xs(const std::vector<tovik::GuiVertex>& vertices) {
    std::vector<float> xs;
    // A glyph is a sprite of two opposite corners, so every second vertex starts a new glyph.
    for (std::size_t k = 0; k < vertices.size(); k += 2) xs.push_back(vertices[k].x);
    return xs;
}

TEST(SubtitlePacket, InvisibleCueGivesTheHeaderAlone) {
    SubtitleRequest request = visible_request({"abc"});
    request.visible = false;
    const GuiFont font = synthetic_font();
    const SubtitlePacket packet = build_subtitle_packet(request, font, kTextureWidth,
                                                        kTextureHeight, unit_transform(), kFilter);
    // Each record is a value followed by a register number. The header is written even when
    // nothing is drawn, so callers always get at least these four records.
    const std::vector<PacketRecord> header = {{0, 6}, {kFilter, 0x14}, {0x44, 0x42}, {0x1D6, 0}};
    EXPECT_EQ(packet.records, header);
    EXPECT_EQ(packet.count_plus_one, 5u);
    EXPECT_EQ(packet.count, 4u);
}

TEST(SubtitlePacket, GlyphsBecomeTexelColourPositionRecords) {
    SubtitleRequest request = visible_request({"!"});
    // Channels are scaled by 128, giving 128, 64 and 32. The alpha of 2.0 would be 256, and the
    // expected byte is 0: it keeps the low eight bits and does not clamp to 255.
    request.colour = {1.0f, 0.5f, 0.25f, 2.0f};
    const GuiFont font = synthetic_font();
    const SubtitlePacket packet = build_subtitle_packet(request, font, kTextureWidth,
                                                        kTextureHeight, unit_transform(), kFilter);
    ASSERT_EQ(packet.records.size(), 10u);
    EXPECT_EQ(packet.count_plus_one, 11u);
    // '!' is glyph 0: texels (0, 0) to (8, 16), at layout (-300, -200) to
    // (-292, -216): the cell of 16 plus 4 above the bottom edge -220.
    const std::uint64_t colour = 0x3F800000ull << 32 | 0u << 24 | 32u << 16 | 64u << 8 | 128u;
    const std::vector<PacketRecord> glyph = {
        {0, 3},
        {colour, 1},
        {(32768 - 300 * 16) | (32768ull + 200 * 16) << 16, 5},
        {8 * 16 | (16ull * 16) << 16, 3},
        {colour, 1},
        {(32768 - 292 * 16) | (32768ull + 216 * 16) << 16, 5},
    };
    EXPECT_EQ(std::vector<PacketRecord>(packet.records.begin() + 4, packet.records.end()), glyph);
}

TEST(SubtitleLayout, TypewriterLinesStackUpFromTheBottom) {
    SubtitleRequest first_only = visible_request({"ab", "cd"}, 8 | 1);
    // In this mode a line whose limit is still kNoLineLimit is neither drawn nor given any height:
    // "cd" adds no vertices and "ab" stays on the bottom row.
    first_only.line_limits = {1, kNoLineLimit};
    const auto one = vertices_of(first_only);
    ASSERT_EQ(one.size(), 2u);  // one revealed character
    EXPECT_EQ(one[0].x, -300.0f);
    EXPECT_EQ(one[0].y, -200.0f);

    SubtitleRequest both = first_only;
    // A limit of 0 differs from no limit: the second line has begun, so it takes the bottom row
    // and pushes the first up by 20, from -200 to -180, though none of its own characters show
    // yet.
    both.line_limits = {2, 0};
    const auto two = vertices_of(both);
    ASSERT_EQ(two.size(), 4u);
    EXPECT_EQ(two[0].y, -200.0f + 16.0f + 4.0f);  // up by the cell height + 4
    EXPECT_EQ(two[2].x, -290.0f);
}

TEST(SubtitleLayout, CentredLinesAndTheAreasRightEdge) {
    // A glyph advances 8 plus a gap of 2, and the gap after the last one counts too: three glyphs
    // are 30 wide and start at -15.
    EXPECT_EQ(glyph_xs(vertices_of(visible_request({"abc"}, 4))),
              (std::vector<float>{-15.0f, -5.0f, 5.0f}));
    // 80 glyphs of 10 are wider than 600: drawn from the left edge, and the
    // glyphs that pass the right edge are skipped.
    const auto xs = glyph_xs(vertices_of(visible_request({std::string(80, 'x')}, 4)));
    // The area runs from -300 to 300. Glyph 60 starts at 290 and ends at 298; the next would start
    // on the right edge.
    ASSERT_EQ(xs.size(), 60u);
    EXPECT_EQ(xs.front(), -300.0f);
    EXPECT_EQ(xs.back(), 290.0f);
}

TEST(SubtitleLayout, KerningOnlyBetweenGlyphs) {
    struct Case {
        const char* line;
        std::vector<float> xs;
    };
    // Without kerning the second glyph starts at -300 + 8 + 2 = -290. A space adds its 5 but no
    // vertices. In the last case the escape ends at 'Z', which is not a hex digit, so the line is
    // byte 23 followed by 'Z'; byte 23 still emits a sprite and is followed by the gap of 2.
    const Case cases[] = {
        {"AV", {-300.0f, -293.0f}},     // 8 + (2 - 3)
        {"A!", {-300.0f, -290.0f}},     // never kerned before '!'
        {"A B", {-300.0f, -285.0f}},    // gap 2, space 5: never kerned before a space
        {"\x17Z", {-300.0f, -298.0f}},  // byte 23 reads the object's head: width 0
    };
    for (const Case& c : cases) {
        SubtitleRequest request = visible_request({c.line});
        const auto xs = glyph_xs(vertices_of(request));
        EXPECT_EQ(xs, c.xs) << c.line;
    }
}

TEST(SubtitleLayout, ErrorsNameTheirRoutines) {
    struct Case {
        SubtitleRequest request;
        std::string message;
    };
    SubtitleRequest mismatched = visible_request({"a", "b"});
    mismatched.line_limits.pop_back();
    SubtitleRequest wide = visible_request({std::string(400, 'w')});
    // The default area is 600 wide and would drop all but 60 of the glyphs, so it is widened to
    // let enough of them through to overflow the buffer.
    wide.area = {20, 20, 4000, 440};
    // Byte 22 is the first case, one below the byte 23 that KerningOnlyBetweenGlyphs accepts, so
    // the two tests pin both sides of that boundary.
    const Case cases[] = {
        {visible_request({"a\x16"}),
         "movie subtitles 00410f90: glyph record before the font object"},
        {visible_request({"a", "b", "c", "d"}),
         "movie subtitles 004118e0: a cue with more than three lines (the object holds three)"},
        {mismatched, "movie subtitles 004118e0: line ends disagree with the lines"},
        {wide, "movie subtitles 004118e0: packet past the 0x7280-byte buffer"},
    };
    const GuiFont font = synthetic_font();
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] {
                      build_subtitle_packet(c.request, font, kTextureWidth, kTextureHeight,
                                            unit_transform(), kFilter);
                  }),
                  c.message);
    }
    // Three lines of 60 glyphs still fit.
    EXPECT_EQ(vertices_of(visible_request(
                              {std::string(60, 'w'), std::string(60, 'w'), std::string(60, 'w')}))
                  .size(),
              360u);
}

TEST(SubtitleBatch, ConvertsPacketsOfWholeSprites) {
    SubtitlePacket packet;
    packet.records = {{0, 6}, {0x3FF, 0x14}, {0x44, 0x42}, {0x1D6, 0}};
    const std::uint64_t one = 0x3F800000ull << 32;
    // Texel coordinates are in sixteenths as well: (128, 64) on a 256 x 128 texture is (0.5, 0.5),
    // and the batch adds 2048 to both.
    packet.records.push_back({(128 * 16) | (64ull * 16) << 16, 3});
    packet.records.push_back({one | 0x40808080, 1});
    // Half a pixel right of the centre and two pixels above it: 8 / 16 = 0.5, and -32 / 16 becomes
    // +2 because y is negated back. The all-zero second corner therefore ends up at (-2048, 2048).
    packet.records.push_back({(2048 * 16 + 8) | (2048ull * 16 - 32) << 16, 5});
    packet.records.push_back({0, 3});
    packet.records.push_back({one, 1});
    packet.records.push_back({0, 5});
    const GuiBatch batch = subtitle_packet_to_batch(packet, 42, 256, 128);
    EXPECT_EQ(batch.flags, 5u);
    EXPECT_EQ(batch.slot, 42u);
    EXPECT_EQ(batch.flush, 0x4118E0u);
    // The header carried 0x3FF as its filter; bits 5 to 8 are kept and the others dropped.
    EXPECT_EQ(batch.texture_flags, 0x1E0u);
    EXPECT_EQ(batch.strips, std::vector<std::int32_t>{2});
    EXPECT_EQ(batch.matrix, tovik::kGuiIdentity);
    ASSERT_EQ(batch.vertices.size(), 2u);
    const tovik::GuiVertex& v = batch.vertices[0];
    EXPECT_EQ(v.x, 0.5f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.w, 1.0f);
    EXPECT_EQ((std::vector<int>{v.r, v.g, v.b, v.a}), (std::vector<int>{128, 128, 128, 64}));
    EXPECT_EQ(v.s, 0.5f + 2048.0f);
    EXPECT_EQ(v.t, 0.5f + 2048.0f);
    EXPECT_EQ(batch.vertices[1].x, -2048.0f);
    EXPECT_EQ(batch.vertices[1].y, 2048.0f);

    // Five records are left after the header, one short of the six a sprite needs. The
    // three-record packet does not even hold a header, and gives the same error.
    SubtitlePacket partial = packet;
    partial.records.pop_back();
    SubtitlePacket short_packet;
    short_packet.records.assign(3, PacketRecord{});
    SubtitlePacket swapped = packet;
    // The record count stays right here, so the size check passes and the order check has to catch
    // colour coming before texel.
    std::swap(swapped.records[4], swapped.records[5]);
    EXPECT_EQ(error_of([&] { subtitle_packet_to_batch(partial, 1, 256, 128); }),
              "movie subtitles 004118e0: packet is not whole sprites");
    EXPECT_EQ(error_of([&] { subtitle_packet_to_batch(short_packet, 1, 256, 128); }),
              "movie subtitles 004118e0: packet is not whole sprites");
    EXPECT_EQ(error_of([&] { subtitle_packet_to_batch(swapped, 1, 256, 128); }),
              "movie subtitles 00410e50: vertex pairs out of order");
}

TEST(SubtitleFilter, DrawModeChoosesTheFilter) {
    struct Case {
        std::uint32_t mode;
        std::uint64_t bits;
    };
    // Mode 12 has both the 4 and the 8 bit set and gives the result of mode 4, so the 4 bit takes
    // precedence.
    const Case cases[] = {{0, 0}, {1, 0}, {4, 4 << 6 | 32}, {8, 5 << 6 | 32}, {12, 4 << 6 | 32}};
    for (const Case& c : cases) EXPECT_EQ(subtitle_filter_bits(c.mode), c.bits) << c.mode;
}

tovik::movie::SubtitleFile file_with_colour(const std::string& value) {
    const std::string text = "%INIT\nColor " + value + "\n";
    return tovik::movie::parse_movie_subtitles(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// An empty file falls back to white at alpha 0.5, which shows up later as the bytes 128, 128, 128,
// 64.
TEST(SubtitleColourSetting, ReadsFourNumbersRoundedTowardZero) {
    EXPECT_EQ(subtitle_color(tovik::movie::parse_movie_subtitles({})),
              (SubtitleColour{1.0f, 1.0f, 1.0f, 0.5f}));
    struct Case {
        const char* value;
        SubtitleColour colour;
    };
    // The float nearest to 0.1 lies slightly above it, so rounding toward zero gives the next
    // float down. 1e-40 is below the normal float range and becomes zero with its sign kept.
    // Spaces and tabs separate numbers, and text after the fourth is ignored.
    const Case cases[] = {
        {"1 0.5 0 1", {1.0f, 0.5f, 0.0f, 1.0f}},
        {"0.1 -0.1 1e-40 -1e-40",
         {std::nextafter(0.1f, 0.0f), -std::nextafter(0.1f, 0.0f), 0.0f, -0.0f}},
        {" 1\t2e0 +3 4 and more", {1.0f, 2.0f, 3.0f, 4.0f}},
    };
    for (const Case& c : cases) {
        const SubtitleColour colour = subtitle_color(file_with_colour(c.value));
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(colour[k], c.colour[k]) << c.value << " " << k;
            // -0.0f compares equal to 0.0f, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(colour[k]), std::signbit(c.colour[k])) << c.value << " " << k;
        }
    }
    EXPECT_EQ(error_of([] { subtitle_color(file_with_colour("1 2 3")); }),
              "movie subtitles 00410c20: Color \"1 2 3\" has fewer than four numbers");
    // A comma does not separate numbers, so this value has fewer than four even though it shows
    // four digits.
    EXPECT_EQ(error_of([] { subtitle_color(file_with_colour("1,2,3,4")); }),
              "movie subtitles 00410c20: Color \"1,2,3,4\" has fewer than four numbers");
    // 1e39 exceeds the largest float, about 3.4e38. A bad number is refused in the last position
    // as well as the first.
    for (const char* value : {"1e39 0 0 0", "nan 0 0 0", "0 0 0 -inf"}) {
        EXPECT_EQ(error_of([&] { subtitle_color(file_with_colour(value)); }),
                  "movie subtitles 0011c928: a Color number outside the float range")
            << value;
    }
}

tovik::movie::SubtitleFile one_cue_file() {
    const std::string text = "%FEED ENGLISH\n00:00:00 00:10:00 PRINT\n\"Hi\"\n";
    return tovik::movie::parse_movie_subtitles(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(SubtitleFrame, DrawsTheVisibleCueWithTheDefaultColour) {
    const auto file = one_cue_file();
    tovik::movie::SubtitlePlayer player(file.find_track(1));
    const GuiFont font = synthetic_font();
    SubtitleDrawHost host;
    host.default_font = [&]() -> std::optional<SubtitleFont> {
        return SubtitleFont{&font, 77, kTextureHeight};
    };
    const SubtitleColour colour = subtitle_color(file);
    tovik::GuiDrawList list;
    draw_movie_subtitles(host, player, colour, 4, list);
    EXPECT_TRUE(list.batches.empty());  // not visible before the first update
    // The cue starts at time zero, yet the player shows nothing until it has been updated once.
    player.update(1);
    draw_movie_subtitles(host, player, colour, 4, list);
    ASSERT_EQ(list.batches.size(), 1u);
    const GuiBatch& batch = list.batches[0];
    EXPECT_EQ(batch.slot, 77u);
    // The draw mode 4 passed above, seen through subtitle_filter_bits.
    EXPECT_EQ(batch.texture_flags, 0x120u);
    // Two glyphs, "H" and "i", with two corners each.
    ASSERT_EQ(batch.vertices.size(), 4u);
    for (const tovik::GuiVertex& v : batch.vertices) {
        EXPECT_EQ((std::vector<int>{v.r, v.g, v.b, v.a}), (std::vector<int>{128, 128, 128, 64}));
        // The bits of 1.0f, the same word that fills the upper half of a colour record.
        EXPECT_EQ(v.extra_word, 0x3F800000u);
    }
    // The left edge of the area, through the subtitle transform.
    EXPECT_EQ(batch.vertices[0].x, -300.0f);
}

TEST(SubtitleFrame, DefaultFontMustBeLoaded) {
    const auto file = one_cue_file();
    tovik::movie::SubtitlePlayer player(file.find_track(1));
    tovik::GuiDrawList list;
    // A host with no font callback and a host whose callback returns nothing must fail alike. The
    // player was never updated, so the font is required even while no cue is visible.
    SubtitleDrawHost empty;
    SubtitleDrawHost not_loaded;
    not_loaded.default_font = [] { return std::optional<SubtitleFont>(); };
    for (const SubtitleDrawHost* host : {&empty, &not_loaded}) {
        EXPECT_EQ(error_of([&] {
                      draw_movie_subtitles(*host, player, {1, 1, 1, 1}, 0, list);
                  }),
                  "unhosted(0x4118e0): the DEFAULT font is not loaded");
    }
}

}  // namespace
