/*
 * Builds a complete BMP file in memory: the header fields are appended one after the other in file
 * order, then the pixel bytes. The order of the appends is the file layout, so none can be moved
 * or dropped alone.
 */
#include "bmp_writer.h"

#include "binary_writer.h"

#include <stdexcept>

namespace tovik {
namespace {

constexpr std::uint32_t kMaxSide = 16384;
constexpr std::uint32_t kHeaderSize = 54;
// The file size field is 32 bits wide.
constexpr std::uint64_t kMaxPixelBytes = 0xFFFFFFFFull - kHeaderSize;

}  // namespace

std::vector<std::uint8_t> encode_bmp(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> pixels) {
    // With both sides at most 16384 this is at most 2^30, so the later narrowing to 32 bits loses
    // nothing.
    const std::uint64_t expected = std::uint64_t(width) * height * 4;
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        pixels.size() != expected || expected > kMaxPixelBytes)
        throw std::runtime_error("Invalid BMP dimensions or data");

    const auto pixel_bytes = std::uint32_t(expected);
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + pixels.size());
    out.push_back('B');
    out.push_back('M');
    append_u32(out, kHeaderSize + pixel_bytes);
    append_u32(out, 0);
    append_u32(out, kHeaderSize);
    append_u32(out, 40);
    append_u32(out, width);
    append_u32(out, std::uint32_t(-std::int32_t(height)));  // negative: rows stored top to bottom
    append_u16(out, 1);
    append_u16(out, 32);
    append_u32(out, 0);
    append_u32(out, pixel_bytes);
    // Zeroes the last four 32-bit header fields; 38 bytes are written before them, which brings
    // the header to 54.
    out.insert(out.end(), 16, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

}  // namespace tovik
