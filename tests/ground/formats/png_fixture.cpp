/*
 * Builds PNG files in memory at several levels, so a test can start from rows, a zlib stream or a
 * bare chunk list. A layout supplies the header bytes, the chunk list wraps them around the image
 * data, and the list is written out after the signature. Field values go out unchecked, which lets
 * tests build invalid files.
 */
#include "png_fixture.h"

#include "deflate_fixture.h"
#include "png_image.h"

namespace tovik::test {

std::vector<std::uint8_t> ihdr_data(const PngLayout& s) {
    std::vector<std::uint8_t> d;
    // Big-endian, as PNG requires: a width of 300 goes out as 0, 0, 1, 44.
    for (const std::uint32_t v : {s.width, s.height})
        for (int sh = 24; sh >= 0; sh -= 8) d.push_back(std::uint8_t(v >> sh));
    d.insert(d.end(), {s.depth, s.colour_type, s.compression, s.filter, s.interlace});
    return d;
}

std::vector<PngChunk> png_chunks(const PngLayout& layout, const std::vector<std::uint8_t>& zlib) {
    std::vector<PngChunk> chunks = {{"IHDR", ihdr_data(layout)}};
    chunks.insert(chunks.end(), layout.extra.begin(), layout.extra.end());
    chunks.push_back({"IDAT", zlib});
    chunks.push_back({"IEND", {}});
    return chunks;
}

std::vector<std::uint8_t> png_file(const std::vector<PngChunk>& chunks) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const PngChunk& c : chunks) write_png_chunk(c.type, c.data, out);
    return out;
}

std::vector<std::uint8_t> make_png(const PngLayout& layout,
                                   const std::vector<std::uint8_t>& filtered_rows) {
    return png_file(png_chunks(layout, stored_zlib(filtered_rows)));
}

}  // namespace tovik::test
