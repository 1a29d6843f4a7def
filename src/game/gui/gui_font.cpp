/*
 * Lays a parsed font out as one byte image with fixed offsets and answers every metric from those
 * bytes. make_gui_font fills the image, and the accessors and text_width then read it through the
 * same offset constants, so a moved field needs only its constant and the fill order to agree. The
 * texture width is the one value kept beside the image, as glyph edges are fractions of it. The
 * metrics expect a font that came from make_gui_font, because a default-constructed one has an
 * empty image. Values the code cannot reproduce exactly end in a runtime_error that cites a
 * console routine.
 */
#include "gui_font.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "binary_reader.h"
#include "binary_writer.h"
#include "console_address.h"
#include "console_float.h"
#include "gui_draw_error.h"

namespace tovik {
namespace {

constexpr std::size_t kHandle = 0x0000;
constexpr std::size_t kPalette = 0x0010;
constexpr std::size_t kOne = 0x0090;
constexpr std::size_t kSpaceAdvance = 0x0094;
constexpr std::size_t kHeaderByte = 0x0098;
constexpr std::size_t kLineHeight = 0x0099;
constexpr std::size_t kGlyphCount = 0x009C;
// Glyph records are 16 bytes and run up to the kerning flag: 0x0BE0 - 0x00A0 is 2880 bytes, room
// for 180 glyphs.
constexpr std::size_t kGlyphs = 0x00A0;
constexpr std::size_t kKerningFlag = 0x0BE0;
// The table follows its flag byte directly, unaligned. Up to the trailer there are 32403 bytes,
// enough for 180 rows of 180 columns.
constexpr std::size_t kKerning = 0x0BE1;
constexpr std::size_t kTrailer = 0x8A74;
constexpr std::uint32_t kTrailerWord = 0x4DF630;

[[noreturn]] void draw_error(const std::string& text, std::uint32_t routine) {
    throw_gui_draw_unhosted(routine, text);
}

}  // namespace

void throw_gui_draw_unhosted(std::uint32_t address, const std::string& what) {
    throw std::runtime_error("gui draw: unhosted " + what + " (" + hex8(address) + ")");
}

// The comparison is made in double, which holds every 32-bit integer exactly. 16777216 passes,
// while 16777217 rounds to 16777216 as a float and fails.
float zh_int_to_float(std::int32_t value, std::uint32_t routine) {
    const auto converted = static_cast<float>(value);
    if (static_cast<double>(converted) != static_cast<double>(value)) {
        draw_error("inexact cvt.s.w of " + std::to_string(value), routine);
    }
    return converted;
}

GuiFont make_gui_font(const GuiFontFile& file, std::uint32_t handle, std::uint16_t texture_width) {
    // The glyph records copied are those held, so they too must end before the
    // kerning flag, whatever the count says.
    const std::uint64_t glyphs_held =
        std::max<std::uint64_t>(file.glyph_count, static_cast<std::uint64_t>(file.glyphs.size()));
    // 180 glyphs end exactly at the flag and pass; 181 fail. The resize to the flag further down
    // relies on this, as it must only ever grow the image.
    if (kGlyphs + 16 * glyphs_held > kKerningFlag) {
        draw_error("font glyph table larger than the object", 0x0036ab80);
    }
    if (kKerning + static_cast<std::uint64_t>(file.kerning.size()) > kTrailer) {
        draw_error("font kerning table larger than the object", 0x0036ab80);
    }
    GuiFont font;
    font.texture_width_ = texture_width;

    // The object is laid down once, front to back: only the gaps between the
    // parts are zero-filled, so the kerning table (most of the object) is
    // written a single time.
    std::array<std::uint8_t, kGlyphs> head{};
    put_u32_at(head, kHandle, handle);
    // All eight palette entries start out the same; with_palette_colour changes one in a copy.
    for (std::size_t entry = 0; entry < 8; ++entry) {
        const float colour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        for (std::size_t c = 0; c < 4; ++c)
            put_f32_at(head, kPalette + 16 * entry + 4 * c, colour[c]);
    }
    head[kOne] = 1;
    // The width is taken as a signed byte, so 0xFE gives an advance of -2.
    put_f32_at(head, kSpaceAdvance, static_cast<float>(static_cast<std::int8_t>(file.space_width)));
    head[kHeaderByte] = file.header_byte;
    head[kLineHeight] = file.line_height;
    put_u32_at(head, kGlyphCount, file.glyph_count);

    std::vector<std::uint8_t>& image = font.image_;
    image.reserve(GuiFont::kImageSize);
    image.insert(image.end(), head.begin(), head.end());
    static_assert(sizeof(GuiFontGlyph) == 16);
    // On a little-endian host the records already have the stored byte order and are copied whole.
    // This needs GuiFontGlyph to hold its floats in the order the other branch writes them: left,
    // right, top, bottom.
    if constexpr (std::endian::native == std::endian::little) {
        const auto* records = reinterpret_cast<const std::uint8_t*>(file.glyphs.data());
        image.insert(image.end(), records, records + 16 * file.glyphs.size());
    } else {
        for (const GuiFontGlyph& glyph : file.glyphs) {
            std::uint8_t record[16];
            put_f32_at(record, 0, glyph.left);
            put_f32_at(record, 4, glyph.right);
            put_f32_at(record, 8, glyph.top);
            put_f32_at(record, 12, glyph.bottom);
            image.insert(image.end(), record, record + 16);
        }
    }
    // Zero-fills the unused glyph records so that the flag pushed next lands at its own offset.
    // The resize to kTrailer does the same for the trailer word, which brings the image to
    // kImageSize.
    image.resize(kKerningFlag);
    image.push_back(file.has_kerning ? 1 : 0);
    const auto* kerning = reinterpret_cast<const std::uint8_t*>(file.kerning.data());
    image.insert(image.end(), kerning, kerning + file.kerning.size());
    image.resize(kTrailer);
    append_u32(image, kTrailerWord);
    return font;
}

std::uint32_t GuiFont::handle() const {
    return read_u32_at(image_, kHandle);
}
std::uint32_t GuiFont::glyph_count() const {
    return read_u32_at(image_, kGlyphCount);
}
std::uint8_t GuiFont::line_height() const {
    return image_[kLineHeight];
}

float GuiFont::read_float(std::size_t offset) const {
    if (offset + 4 > image_.size()) draw_error("font read outside the object", 0x0036a330);
    // Little-endian, as the object is stored; assembled here so that the
    // glyph reads of every text stay cheap.
    const std::uint8_t* p = image_.data() + offset;
    return std::bit_cast<float>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

float GuiFont::space_advance() const {
    // 151 is 0x97, the last byte of the float at kSpaceAdvance.
    if (image_.size() <= 151) draw_error("font read outside the object", 0x0036a330);
    return read_float(kSpaceAdvance);
}

// Returns the floats' bit patterns, so a component of 0.5 comes back as 0x3F000000. The caller
// keeps index within 0 to 7.
std::array<std::uint32_t, 4> GuiFont::palette_colour(std::size_t index) const {
    std::array<std::uint32_t, 4> colour{};
    for (std::size_t c = 0; c < 4; ++c)
        colour[c] = std::bit_cast<std::uint32_t>(read_float(kPalette + 16 * index + 4 * c));
    return colour;
}

// The whole image of about 35 KB is copied on each call, and this font stays unchanged.
GuiFont GuiFont::with_palette_colour(std::size_t index, const std::array<float, 4>& colour) const {
    GuiFont copy = *this;
    if (index >= 8 || kPalette + 16 * index + 16 > copy.image_.size())
        draw_error("font read outside the object", 0x0036a330);
    for (std::size_t c = 0; c < 4; ++c)
        put_f32_at(copy.image_, kPalette + 16 * index + 4 * c, colour[c]);
    return copy;
}

// The index counts from the start of the table and may be negative; -1 reads the flag byte. Only a
// position outside the whole image fails.
std::uint8_t GuiFont::kerning_byte(std::int64_t index) const {
    const std::int64_t at = static_cast<std::int64_t>(kKerning) + index;
    if (at < 0 || at >= static_cast<std::int64_t>(image_.size())) {
        draw_error("kerning read outside the font object", 0x0036aa50);
    }
    return image_[static_cast<std::size_t>(at)];
}

bool GuiFont::kerned() const {
    return image_.size() > kKerningFlag && image_[kKerningFlag] != 0;
}

// Row is the character code minus 33, so 'A' (65) is row 32, at offset 0x00A0 + 512.
std::array<float, 4> GuiFont::glyph_rect(std::uint32_t row) const {
    const std::size_t glyph = kGlyphs + 16 * static_cast<std::size_t>(row);
    return {read_float(glyph), read_float(glyph + 4), read_float(glyph + 8),
            read_float(glyph + 12)};
}

// Two pixels less the signed kerning byte: a byte of 1 gives 1, a byte of 0xFF gives 3. The column
// is narrowed to a signed byte, so it can be negative, as with the zero that ends a text: 0 - 33
// wraps to 223 and is taken as -33. That is why the index is signed and 64 bits wide.
float GuiFont::kerning_advance(std::int32_t row, std::uint8_t next) const {
    if (image_[kKerningFlag] == 0 || next == '!' || next == ' ') return 2.0f;
    const auto column = static_cast<std::int8_t>(static_cast<std::uint8_t>(next - 33));
    const std::int64_t index = static_cast<std::int64_t>(row) * glyph_count() + column;
    const auto kerning = static_cast<std::int8_t>(kerning_byte(index));
    return zh_sub(2.0f, zh_int_to_float(kerning, 0x0036a9a8));
}

std::int32_t GuiFont::text_width(const std::uint8_t* text, std::size_t length,
                                 std::int32_t n) const {
    const float width = zh_int_to_float(texture_width_, 0x0036aa88);
    const std::uint32_t count = glyph_count();
    const bool kerned = image_[kKerningFlag] != 0;
    float sum = 0.0f;
    for (std::size_t i = 0;; ++i) {
        // This check comes before the one on n, so the buffer must reach one byte past the last
        // counted character: three characters with n = 3 need a length of at least 4.
        if (i >= length) draw_error("string read past its buffer", 0x0036aa50);
        const std::uint8_t c = text[i];
        if (c == 0 || n <= 0) break;
        // Codes without a glyph add no width and, since the continue skips the decrement, do not
        // use up n. With 94 glyphs the last code accepted is 126.
        if (c < 0x20 || c > 32 + count) continue;
        if (c == ' ') {
            sum = zh_add(sum, space_advance());
        } else {
            const std::size_t glyph = kGlyphs + 16 * static_cast<std::size_t>(c - 33);
            const float span = zh_sub(read_float(glyph + 4), read_float(glyph));
            // Edges are fractions of the texture: 0.125 to 0.25 on a 256 pixel wide texture makes
            // 32 pixels.
            sum = zh_add(sum, mul_flush_denormal(span, width));
            float advance = 2.0f;
            if (kerned) {
                if (i + 1 >= length) draw_error("string read past its buffer", 0x0036aa50);
                // The following byte sets the kerning even when n ends the count before it.
                advance = kerning_advance(static_cast<std::int32_t>(c) - 33, text[i + 1]);
            }
            sum = zh_add(sum, advance);
        }
        --n;
    }
    if (std::isnan(sum)) draw_error("cvt.w.s of NaN", 0x0036ab68);
    return cvt_w_s(sum);
}

// Lowers ASCII letters only, whatever the locale. The name is expected without an extension:
// "LargeFnt" gives 14, but "LARGEFNT.FNT" falls through to 12.
std::uint32_t font_handle_for_name(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (lower == "callout") return kCalloutFontHandle;
    if (lower == "largefnt") return kLargeFontHandle;
    return kDefaultFontHandle;
}

void GuiFontSet::insert(std::uint32_t handle, GuiFont font) {
    fonts_.emplace(handle, std::move(font));
}

// The pointer refers into the map, whose entries do not move, so inserting other fonts leaves it
// valid.
const GuiFont* GuiFontSet::find(std::uint32_t handle) const {
    const auto found = fonts_.find(handle);
    return found == fonts_.end() ? nullptr : &found->second;
}

}  // namespace tovik
