/*
 * Tests the font object, the text widths measured from it, the count limit of the
 * interface-element reader and the console float helpers. A parsed font file goes through
 * make_gui_font into one fixed-size image, and the width code reads its numbers back from that
 * image by offset. The tests therefore check both the bytes at known offsets and the widths that
 * result from them. Several widths depend on reads that fall before the kerning table, which makes
 * the exact layout part of the behaviour. The float helpers are checked on edge values and, where
 * the model was built, by digests over many bit patterns.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "console_float.h"
#include "binary_writer.h"
#include "error_text.h"
#include "gui_font.h"
#include "ie_file.h"

#ifdef TOVIK_HAVE_FLOAT_MODEL
namespace tovik::test {
// A const at namespace scope is local to its source file unless declared extern, so the keyword is
// needed to reach definitions made elsewhere.
extern const std::uint64_t kFloatModelSeed;
extern const std::uint32_t kFloatModelCount;
extern const std::uint32_t kFloatModelNan;
extern const std::uint64_t kFloatModel_flush_denormal;
extern const std::uint64_t kFloatModel_cvt_w_s;
extern const std::uint64_t kFloatModel_unit_to_byte;
}  // namespace tovik::test
#endif

namespace tovik {
namespace {

using test::error_of;

// Three glyphs ('!', '"', '#') 16 pixels wide on a 64-pixel texture.
GuiFontFile small_font(bool kerned, std::uint8_t space_width = 5) {
    GuiFontFile file;
    file.version = 3;
    file.glyph_count = 3;
    file.line_height = 12;
    // Each glyph spans a quarter of the texture, and 0.25 * 64 is 16 pixels.
    for (int g = 0; g < 3; ++g) file.glyphs.push_back({0.25f * g, 0.25f * g + 0.25f, 0.0f, 1.0f});
    file.space_width = space_width;
    file.has_kerning = kerned;
    // Rows are the left glyph and columns the right one, three to a row: the pair of glyphs 0 and
    // 1 is entry 1, which is -3.
    if (kerned) file.kerning = {1, -3, 2, 4, 5, -6, 7, 8, 9};
    return file;
}

std::int32_t width_of(const GuiFont& font, const std::string& text, std::int32_t n = 100) {
    return font.text_width(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), n);
}

TEST(GuiFont, TextWidths) {
    const GuiFont plain = make_gui_font(small_font(false), kDefaultFontHandle, 64);
    EXPECT_EQ(plain.handle(), 12u);
    EXPECT_EQ(plain.line_height(), 12);
    EXPECT_EQ(width_of(plain, std::string(1, '\0')), 0);
    EXPECT_EQ(width_of(plain, std::string("   ") + '\0'), 15);
    // The space width is a signed byte: 0xfb is -5, so three spaces measure -15.
    EXPECT_EQ(width_of(make_gui_font(small_font(false, 0xfb), 12, 64), std::string("   ") + '\0'),
              -15);
    EXPECT_EQ(width_of(plain, std::string("!#") + '\0'), 16 + 2 + 16 + 2);
    // Bytes outside the glyph range and colour codes take no width and no n.
    EXPECT_EQ(width_of(plain, std::string("\x10!\x7f$!") + '\0', 2), 36);
    // With no zero inside the given size the walk would leave the buffer, and it throws instead.
    EXPECT_EQ(error_of([&] { width_of(plain, "!!"); }),
              "gui draw: unhosted string read past its buffer (0036aa50)");

    const GuiFont kerned = make_gui_font(small_font(true), kCalloutFontHandle, 64);
    // Glyphs A and B then the zero: the last column is the zero taken as -33.
    const auto tail = static_cast<std::int8_t>(kerned.image()[0x0BE1 + 1 * 3 - 33]);
    EXPECT_EQ(width_of(kerned, std::string("!\"") + '\0'), 16 + (2 - (-3)) + 16 + (2 - tail));
    // The table holds 1 for this pair, but an exclamation mark on the right is not kerned, so the
    // advance stays 2. A space is treated alike.
    EXPECT_EQ(kerned.kerning_advance(0, '!'), 2.0f);
    EXPECT_EQ(kerned.kerning_advance(0, ' '), 2.0f);
    EXPECT_EQ(kerned.kerning_advance(2, '#'), 2.0f - 9.0f);
    EXPECT_EQ(width_of(kerned, std::string("!\"#") + '\0', 1), 16 + (2 - (-3)));
    // A kerned glyph looks at the byte after it, so one glyph without an ending zero already
    // throws.
    EXPECT_EQ(error_of([&] { width_of(kerned, "!"); }),
              "gui draw: unhosted string read past its buffer (0036aa50)");
    // The table starts at 0x0BE1, so index -0x0BE2 is the byte just before the object. Smaller
    // negative indices still land inside it and are allowed.
    EXPECT_EQ(error_of([&] { kerned.kerning_byte(-0x0BE2); }),
              "gui draw: unhosted kerning read outside the font object (0036aa50)");
    // Four bytes starting three before the end would run one byte past the image.
    EXPECT_EQ(error_of([&] { kerned.read_float(GuiFont::kImageSize - 3); }),
              "gui draw: unhosted font read outside the object (0036a330)");
    EXPECT_EQ(kerned.palette_colour(7)[3], std::bit_cast<std::uint32_t>(1.0f));
    EXPECT_EQ(kerned.space_advance(), 5.0f);
}

TEST(GuiFont, ObjectLimitsAndHandles) {
    GuiFontFile largest = small_font(true);
    largest.glyph_count = 180;
    largest.glyphs.assign(180, GuiFontGlyph{0.0f, 0.5f, 0.0f, 1.0f});
    largest.kerning.assign(180 * 180, 1);
    const GuiFont font = make_gui_font(largest, kLargeFontHandle, 128);
    EXPECT_EQ(font.read_float(0x0BE0 - 4),
              1.0f);  // the last glyph's far v ends at the kerning flag
    EXPECT_EQ(font.image()[0x0BE0], 1);
    // This is the low byte of the word stored at 0x8A74, lowest byte first. The full kerning table
    // ends at 0x8A71, so it must leave this word untouched.
    EXPECT_EQ(font.image()[0x8A74], 0x30);

    GuiFontFile too_many = largest;
    // The largest table ends exactly at 0x0BE0; one more glyph of 16 bytes would run over the
    // kerning flag and the table after it.
    too_many.glyph_count = 181;
    too_many.glyphs.resize(181);
    EXPECT_EQ(error_of([&] { make_gui_font(too_many, 12, 8); }),
              "gui draw: unhosted font glyph table larger than the object (0036ab80)");
    GuiFontFile too_much = largest;
    // From 0x0BE1 up to 0x8A74 there is room for 32403 bytes, so 32404 is the smallest size
    // refused.
    too_much.kerning.resize(32404);
    EXPECT_EQ(error_of([&] { make_gui_font(too_much, 12, 8); }),
              "gui draw: unhosted font kerning table larger than the object (0036ab80)");

    // The lookup ignores case for the callout name, and a name it does not know, or an empty one,
    // falls back to the default handle 12.
    for (auto [name, handle] : {std::pair{"CallOut", 13u}, std::pair{"largefnt", 14u},
                                std::pair{"default", 12u}, std::pair{"", 12u}}) {
        EXPECT_EQ(font_handle_for_name(name), handle) << name;
    }
    GuiFontSet set;
    set.insert(13, make_gui_font(small_font(false), 13, 64));
    set.insert(13, make_gui_font(small_font(true), 13, 64));  // the first stays
    ASSERT_NE(set.find(13), nullptr);
    // The first font has no kerning, so a flag of 0 shows that the second insert did not replace
    // it.
    EXPECT_EQ(set.find(13)->image()[0x0BE0], 0);
    EXPECT_EQ(set.find(12), nullptr);
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold, so the conversion throws
    // instead of rounding. The second argument is the address shown in the message.
    EXPECT_EQ(error_of([] { zh_int_to_float(16777217, 0x36aa88); }),
              "gui draw: unhosted inexact cvt.s.w of 16777217 (0036aa88)");
}

// The font object as a zero-filled image with each part then written over
// it, to hold the one-pass build to.
std::vector<std::uint8_t> object_written_over_zeros(const GuiFontFile& file, std::uint32_t handle) {
    std::vector<std::uint8_t> image(GuiFont::kImageSize, 0);
    auto put = [&image](std::size_t at, std::uint32_t v) { put_u32_at(image, at, v); };
    put(0x00, handle);
    // Eight entries of four floats run from 0x10 up to 0x90, where the next field begins. The
    // fourth float of an entry is 1, the others 0.5.
    for (std::size_t entry = 0; entry < 8; ++entry) {
        for (std::size_t c = 0; c < 4; ++c)
            put(0x10 + 16 * entry + 4 * c, std::bit_cast<std::uint32_t>(c == 3 ? 1.0f : 0.5f));
    }
    image[0x90] = 1;
    // The byte is made signed before it becomes a float, so 0xff is stored as -1.0 and not 255.0.
    put(0x94, std::bit_cast<std::uint32_t>(
                  static_cast<float>(static_cast<std::int8_t>(file.space_width))));
    image[0x98] = file.header_byte;
    image[0x99] = file.line_height;
    // This is the count the file states, while the loop below writes the records actually held.
    // The two can differ, and the cases further down rely on it.
    put(0x9C, file.glyph_count);
    for (std::size_t g = 0; g < file.glyphs.size(); ++g) {
        const GuiFontGlyph& glyph = file.glyphs[g];
        put(0xA0 + 16 * g, std::bit_cast<std::uint32_t>(glyph.left));
        put(0xA0 + 16 * g + 4, std::bit_cast<std::uint32_t>(glyph.right));
        put(0xA0 + 16 * g + 8, std::bit_cast<std::uint32_t>(glyph.top));
        put(0xA0 + 16 * g + 12, std::bit_cast<std::uint32_t>(glyph.bottom));
    }
    image[0x0BE0] = file.has_kerning ? 1 : 0;
    for (std::size_t i = 0; i < file.kerning.size(); ++i)
        image[0x0BE1 + i] = static_cast<std::uint8_t>(file.kerning[i]);
    put(0x8A74, 0x4DF630);
    return image;
}

TEST(GuiFont, ObjectImageMatchesOneWrittenOverZeros) {
    auto glyphs = [](std::size_t n) {
        std::vector<GuiFontGlyph> out;
        for (std::size_t g = 0; g < n; ++g) {
            // Starting from 1 keeps all four floats nonzero, so a record that is skipped cannot
            // pass for zero fill. The denormal in the third place shows that values are copied
            // without flushing.
            const float f = static_cast<float>(g + 1);
            out.push_back({f / 512.0f, -f, std::numeric_limits<float>::denorm_min() * f, 1.0f / f});
        }
        return out;
    };
    auto kerning = [](std::size_t n) {
        std::vector<std::int8_t> out(n);
        // The factor 37 is odd, so the values go through all 256 bytes before repeating, and a
        // table copied one place off would show.
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int8_t>(i * 37 + 11);
        return out;
    };
    auto font = [&](std::uint32_t count, std::size_t held, bool kerned, std::size_t table,
                    std::uint8_t space, std::uint8_t header, std::uint8_t height) {
        GuiFontFile file;
        file.version = 3;
        file.glyph_count = count;
        file.glyphs = glyphs(held);
        file.has_kerning = kerned;
        file.kerning = kerning(table);
        file.space_width = space;
        file.header_byte = header;
        file.line_height = height;
        return file;
    };
    // The cases sit on the borders of the layout: empty tables, a glyph table that ends at the
    // kerning flag, a kerning table of 32403 bytes that ends at the trailing word, and stated
    // counts above and below the records held.
    const struct {
        const char* name;
        GuiFontFile file;
    } cases[] = {
        {"small, plain", small_font(false)},
        {"small, kerned", small_font(true)},
        {"no glyphs, no kerning", font(0, 0, false, 0, 0, 0, 0)},
        {"kerning flag with no table", font(4, 4, true, 0, 0xff, 0x5a, 9)},
        {"largest parsed", font(180, 180, true, 180 * 180, 0x80, 0xff, 0xff)},
        {"glyphs up to the kerning flag, no table", font(180, 180, false, 0, 7, 1, 2)},
        {"kerning up to the trailer", font(3, 3, true, 0x8A74 - 0x0BE1, 0x7f, 2, 3)},
        {"fewer glyphs held than counted", font(20, 5, true, 400, 4, 0, 16)},
        {"more glyphs held than counted", font(5, 20, true, 25, 4, 0, 16)},
    };
    for (const auto& c : cases) {
        // The second handle has four different bytes, so a wrong byte order or a cut to fewer bits
        // would change the image.
        for (std::uint32_t handle : {kDefaultFontHandle, 0xA1B2C3D4u}) {
            const GuiFont built = make_gui_font(c.file, handle, 256);
            EXPECT_EQ(built.image(), object_written_over_zeros(c.file, handle)) << c.name;
            EXPECT_EQ(built.image().size(), GuiFont::kImageSize) << c.name;
            EXPECT_EQ(built.texture_width(), 256) << c.name;
        }
    }

    // Held glyph records count against the object as much as the stated count.
    GuiFontFile held_too_many = font(3, 181, false, 0, 5, 0, 12);
    EXPECT_EQ(error_of([&] { make_gui_font(held_too_many, 12, 8); }),
              "gui draw: unhosted font glyph table larger than the object (0036ab80)");
    held_too_many.glyphs.resize(180);
    EXPECT_EQ(make_gui_font(held_too_many, 12, 8).image(),
              object_written_over_zeros(held_too_many, 12));
}

// An IE node whose list count is exactly 0xffff, or one more.
std::vector<std::uint8_t> ie_with_uv_count(std::uint32_t count) {
    // The 8 bytes here and the 48 after them put the first list count at offset 56 and the tested
    // one at 60, the offset named in the error below.
    std::vector<std::uint8_t> bytes = {0, 0, 2, 0, 'n', 0, 0, 0};
    bytes.resize(8 + 48, 0);
    auto u32 = [&bytes](std::uint32_t v) { append_u32(bytes, v); };
    u32(0);
    u32(count);
    // Entries of 8 bytes are added only for a count the reader accepts. A larger count is refused
    // before any entry is read, so none are needed.
    bytes.resize(bytes.size() + (count <= 0xffff ? 8ull * count : 0), 0);
    for (int list = 0; list < 5; ++list) u32(0);
    return bytes;
}

TEST(IeFile, CountLimits) {
    const auto full = ie_with_uv_count(0xffff);
    EXPECT_EQ(parse_ie_file(full.data(), full.size()).root.uvs.size(), 0xffffu);
    const auto over = ie_with_uv_count(0x10000);
    EXPECT_EQ(
        error_of([&] { parse_ie_file(over.data(), over.size()); }),
        "IE: count above 0xffff is truncated or skipped by the loader (not hosted) at offset 60");
}

TEST(ConsoleFloat, Conversions) {
    // The results are compared as bits because 0.0 and -0.0 are equal as floats, and flushing must
    // keep the sign. The smallest normal value two lines down must pass unchanged.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(flush_denormal(1.0e-39f)), 0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(flush_denormal(-1.0e-39f)), 0x80000000u);
    EXPECT_EQ(flush_denormal(1.1754944e-38f), 1.1754944e-38f);
    // Dividing by zero gives the largest finite float with the sign of the zero, not an infinity.
    EXPECT_EQ(reciprocal_flush(-0.0f), -3.4028235e38f);
    EXPECT_EQ(reciprocal_flush(4.0f), 0.25f);
    // Values out of range stop at the nearest int limit, infinities included; others are cut
    // toward zero. A NaN throws.
    EXPECT_EQ(cvt_w_s(2147483648.0f), 2147483647);
    EXPECT_EQ(cvt_w_s(-3.7f), -3);
    EXPECT_EQ(cvt_w_s(std::numeric_limits<float>::infinity()), 2147483647);
    EXPECT_EQ(cvt_w_s(-std::numeric_limits<float>::infinity()), -2147483647 - 1);
    EXPECT_EQ(error_of([] { cvt_w_s(std::nanf("")); }),
              "IE screen cvt.w.s: NaN conversion is not hosted");
    EXPECT_EQ(unit_to_byte(1.0f), 255);
    // 0.5 * 255 is 127.5 and is cut to 127. Input below zero is not clamped: -25.5 becomes -25,
    // whose low byte is 256 - 25 = 231.
    EXPECT_EQ(unit_to_byte(0.5f), 127);
    EXPECT_EQ(unit_to_byte(-0.1f), -25);
    EXPECT_EQ(unit_to_byte(-0.1f) & 0xff, 231);
    // The clock is divided by 100 and the remainder dropped.
    EXPECT_EQ(clock_to_milliseconds(0, 0, 123456), 1234u);
    EXPECT_EQ(clock_to_milliseconds(0, 0, 100ull * (1ull << 31)),
              0x7fffffffu);  // 2^31 does not fit the 31 steps
    // The first argument is the addend: 1e-20 * 1e-19 - 1e-38 is -9e-39, a denormal, which flushes
    // to negative zero. Flushing the inputs first would lose the sign, as -0 plus 0 is +0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(mul_add_flush(-1.0e-38f, 1.0e-20f, 1.0e-19f)),
              0x80000000u);
}

#ifdef TOVIK_HAVE_FLOAT_MODEL
std::uint64_t mix(std::uint64_t digest, std::uint64_t index, std::uint32_t value) {
    // The index is mixed into each value, so two results that change places alter the sum.
    // Unsigned arithmetic wraps, which keeps the digest well defined.
    return digest + ((value ^ (index * 0x9E3779B9ull)) * 0x100000001B3ull);
}

TEST(ConsoleFloat, AgreeWithTheNumpyModel) {
    std::uint64_t state = test::kFloatModelSeed;
    std::uint64_t flush_digest = 0, cvt_digest = 0, byte_digest = 0;
    for (std::uint64_t i = 0; i < test::kFloatModelCount; ++i) {
        // This is the splitmix64 generator. The digests match only if the model draws the same
        // sequence from the same seed.
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The low 32 bits are taken as a float pattern, so infinities, denormals and NaNs can all
        // turn up.
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(z));
        flush_digest = mix(flush_digest, i, std::bit_cast<std::uint32_t>(flush_denormal(x)));
        // cvt_w_s throws on a NaN, so a fixed marker goes into the digest in its place. The byte
        // conversion is handled the same way, while flush_denormal is given the NaN itself.
        const bool nan = std::isnan(x);
        cvt_digest =
            mix(cvt_digest, i, nan ? test::kFloatModelNan : static_cast<std::uint32_t>(cvt_w_s(x)));
        byte_digest = mix(byte_digest, i,
                          nan ? test::kFloatModelNan : static_cast<std::uint32_t>(unit_to_byte(x)));
    }
    EXPECT_EQ(flush_digest, test::kFloatModel_flush_denormal);
    EXPECT_EQ(cvt_digest, test::kFloatModel_cvt_w_s);
    EXPECT_EQ(byte_digest, test::kFloatModel_unit_to_byte);
}
#endif

}  // namespace
}  // namespace tovik
