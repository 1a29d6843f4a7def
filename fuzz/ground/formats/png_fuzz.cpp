// Whole PNG files (most with their chunk CRCs made right); also the header
// reader on the same bytes.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include <vector>

#include "crc32.h"
#include "dds_image.h"
#include "png_image.h"

namespace {

// Rewrites every whole chunk's CRC, so mutations reach past the CRC check.
std::vector<std::uint8_t> with_fixed_crcs(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> b(data, data + size);
    std::size_t pos = 8;
    while (pos + 12 <= b.size()) {
        const std::size_t len = std::size_t(b[pos]) << 24 | std::size_t(b[pos + 1]) << 16 |
                                std::size_t(b[pos + 2]) << 8 | b[pos + 3];
        if (b.size() - pos - 12 < len) break;
        const std::uint32_t crc =
            tovik::crc32_update(0, std::span<const std::uint8_t>(b.data() + pos + 4, len + 4));
        for (int i = 0; i < 4; ++i) b[pos + 8 + len + i] = std::uint8_t(crc >> (24 - 8 * i));
        pos += 12 + len;
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An odd last byte keeps the CRCs as given, so the CRC check is fuzzed too.
    const std::vector<std::uint8_t> fixed = with_fixed_crcs(data, size);
    const std::span<const std::uint8_t> bytes = size > 0 && (data[size - 1] & 1u)
                                                    ? std::span<const std::uint8_t>(data, size)
                                                    : std::span<const std::uint8_t>(fixed);
    try {
        const tovik::Image image = tovik::read_png(bytes);
        if (image.rgba.size() != std::size_t(image.width) * image.height * 4) std::abort();
        // What we read, we can write and read back unchanged.
        if (tovik::read_png(tovik::write_png(image)).rgba != image.rgba) std::abort();
    } catch (const std::runtime_error&) {
    }
    try {
        tovik::read_image_info(bytes);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
