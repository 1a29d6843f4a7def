/*
 * Loads a whole BMP into memory, checks its header and size, and copies its pixels out with the
 * top row first, whichever way the file stores them.
 */
#include "bitmap_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace tovik {

// x and y have to lie inside the bitmap, with y counted from the top.
std::uint32_t Bitmap::pixel(int x, int y) const {
    const std::uint8_t* p = bgra.data() + (std::size_t(y) * width + x) * 4;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

Bitmap read_bitmap(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto u32 = [&](std::size_t at) {
        return std::uint32_t{bytes.at(at)} | std::uint32_t{bytes.at(at + 1)} << 8 |
               std::uint32_t{bytes.at(at + 2)} << 16 | std::uint32_t{bytes.at(at + 3)} << 24;
    };
    Bitmap out;
    // The file header takes 14 bytes and the basic info header 40, so the fixed offsets read below
    // exist.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return out;
    const std::uint32_t offset = u32(10);
    const auto width = static_cast<std::int32_t>(u32(18));
    const auto height = static_cast<std::int32_t>(u32(22));
    if (bytes.at(28) != 32 || width <= 0 || height == 0) return out;
    // Widened before negating, because the lowest 32-bit value has no positive counterpart.
    const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    if (offset + std::uint64_t(rows) * width * 4 > bytes.size()) return out;
    out.width = width;
    out.height = static_cast<std::int32_t>(rows);
    out.bgra.resize(std::size_t(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        // A positive height means rows stored bottom first: with 3 rows, y = 0 reads stored row 2.
        const int source = height < 0 ? y : out.height - 1 - y;
        std::copy_n(bytes.begin() + offset + std::size_t(source) * width * 4, width * 4,
                    out.bgra.begin() + std::size_t(y) * width * 4);
    }
    return out;
}

}  // namespace tovik
