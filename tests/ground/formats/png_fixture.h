#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::test {

struct PngChunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// Chunk list of a PNG: IHDR, the extra chunks, one IDAT holding `zlib`, IEND.
struct PngLayout {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint8_t depth = 8;
    std::uint8_t colour_type = 6;
    std::uint8_t compression = 0;
    std::uint8_t filter = 0;
    std::uint8_t interlace = 0;
    std::vector<PngChunk> extra;  // written between IHDR and IDAT
};

std::vector<std::uint8_t> ihdr_data(const PngLayout& layout);
std::vector<PngChunk> png_chunks(const PngLayout& layout, const std::vector<std::uint8_t>& zlib);
std::vector<std::uint8_t> png_file(const std::vector<PngChunk>& chunks);
// A whole PNG whose image data is the given filtered rows in a stored zlib stream.
std::vector<std::uint8_t> make_png(const PngLayout& layout,
                                   const std::vector<std::uint8_t>& filtered_rows);

}  // namespace tovik::test
