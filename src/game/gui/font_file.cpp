/*
 * Parses the font from front to back through one bounds-checking reader whose offset is the only
 * cursor. Each section's size depends on fields read before it, so the reading order is the file
 * layout and cannot be changed. The glyph count sizes both the rectangle table and the square
 * kerning table.
 */
#include "font_file.h"

#include <bit>
#include <cstring>

#include "asset_reader.h"

namespace tovik {

GuiFontFile parse_font_file(const std::uint8_t* data, std::size_t size) {
    AssetReader reader{data, size, 0, "FNT"};
    GuiFontFile font;
    font.version = reader.read_u8();
    font.revision = reader.read_u8();
    font.name_field_length = reader.read_u8();
    font.texture_name = reader.read_string();
    reader.check_name(font.texture_name);
    for (char& c : font.texture_name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    // Reading goes on after the name field, wherever its zero byte was.
    reader.offset = 3;
    // Checked before the offset moves, so the skip cannot leave the cursor beyond the end of the
    // data.
    reader.require(font.name_field_length);
    reader.offset += font.name_field_length;
    font.header_byte = reader.read_u8();
    font.line_height = reader.read_u8();
    // Only version 3 stores its glyph count; the other versions have a fixed table.
    if (font.version == 3) {
        font.glyph_count = reader.read_u8();
        if (font.glyph_count >= 0xb5)
            reader.fail("glyph count of 0xb5 or more (the loader abandons the font)");
    } else {
        font.glyph_count = 142;
    }
    font.glyphs.resize(font.glyph_count);  // at most 180
    const std::size_t table_bytes = 16 * font.glyphs.size();
    // The slower loop serves big-endian hosts and tables that run past the data, where the reads
    // go through the reader one float at a time.
    if (std::endian::native == std::endian::little && size - reader.offset >= table_bytes) {
        // The whole table inside the file: copied at once (each record is
        // four little-endian floats, as in memory).
        static_assert(sizeof(GuiFontGlyph) == 16);
        // An empty vector may hand out a null pointer, which memcpy must not receive even for zero
        // bytes.
        if (table_bytes != 0) std::memcpy(font.glyphs.data(), data + reader.offset, table_bytes);
        reader.offset += table_bytes;
    } else {
        for (GuiFontGlyph& glyph : font.glyphs) {
            glyph.left = reader.read_f32();
            glyph.right = reader.read_f32();
            glyph.top = reader.read_f32();
            glyph.bottom = reader.read_f32();
        }
    }
    // Version 2 from revision 4 on passes, as does version 3, since their space width is the next
    // byte.
    if (font.version < 2 || (font.version == 2 && font.revision < 4)) {
        reader.fail("space width computed from the texture (version < 3 font, not hosted)");
    }
    font.space_width = reader.read_u8();
    font.has_kerning = reader.read_u8() != 0;
    if (font.has_kerning) {
        // One signed byte for each pair of glyphs: 180 glyphs take 32400 bytes. The size is
        // required before the pointers are formed, because the copy bypasses the reader.
        const std::uint64_t table = static_cast<std::uint64_t>(font.glyph_count) * font.glyph_count;
        reader.require(table);
        font.kerning.assign(reinterpret_cast<const std::int8_t*>(data + reader.offset),
                            reinterpret_cast<const std::int8_t*>(data + reader.offset + table));
        reader.offset += table;
    }
    // Marks where parsing ended; bytes after it are neither read nor rejected.
    font.consumed = reader.offset;
    return font;
}

}  // namespace tovik
