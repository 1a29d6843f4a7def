#pragma once
// A .FNT bitmap font file: the texture name, line height, glyph rectangles in
// the texture, the space width and an optional kerning table.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tovik {

struct GuiFontGlyph {
    float left = 0, right = 0, top = 0, bottom = 0;  // fractions of the texture
};

struct GuiFontFile {
    std::uint8_t version = 0;
    std::uint8_t revision = 0;
    std::uint8_t name_field_length = 0;
    std::string texture_name;  // letters a-z upper-cased
    std::uint8_t header_byte = 0;
    std::uint8_t line_height = 0;
    std::uint32_t glyph_count = 0;  // glyph i is character code i + 33
    std::vector<GuiFontGlyph> glyphs;
    std::uint8_t space_width = 0;
    bool has_kerning = false;
    std::vector<std::int8_t> kerning;  // glyph_count x glyph_count, row by row
    std::uint64_t consumed = 0;
};

GuiFontFile parse_font_file(const std::uint8_t* data, std::size_t size);

}  // namespace tovik
