/*
 * Reads DDS images and hands anything without the DDS magic to read_png. Header fields sit at
 * fixed byte offsets, so the entry points check the length before reading them. dds_block_size
 * sorts a file into BC1, BC3 or neither; read_dds_levels then slices the compressed levels out of
 * the caller's bytes without copying, and read_dds decodes the first level or unpacks raw pixels
 * through channel masks. Bad data raises std::runtime_error, while nullopt or 0 marks a kind that
 * the block-compressed path doesn't handle.
 */
#include "dds_image.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include "bc_blocks.h"

namespace tovik {
namespace {

constexpr std::uint32_t kDdsImageMaxSide = 8192;
constexpr std::size_t kHeaderEnd = 128;
constexpr std::size_t kDx10HeaderEnd = 148;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void dds_image_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Does no bounds check: the caller must already know that at + 3 lies inside the span.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// PNG stores its integers high byte first, the reverse of DDS.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | std::uint32_t(b[at + 3]);
}

bool starts_with(std::span<const std::uint8_t> b, const char* text, std::size_t n) {
    return b.size() >= n && std::memcmp(b.data(), text, n) == 0;
}

bool has_dds_magic(std::span<const std::uint8_t> b) {
    return starts_with(b, "DDS ", 4);
}

// Packs the letters in the order le32 reads them, so the two compare directly: "DXT1" becomes
// 0x31545844.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

constexpr std::uint8_t kFlagAlpha = 0x01;
constexpr std::uint8_t kFlagFourcc = 0x04;
constexpr std::uint8_t kFlagRgb = 0x40;

// Needs at least 20 bytes. The height is stored before the width, and the side limit keeps later
// size sums small: 8192 * 8192 * 4 bytes is 2^28.
void check_header_and_size(std::span<const std::uint8_t> b, std::uint32_t& width,
                           std::uint32_t& height) {
    if (le32(b, 4) != 124) dds_image_fail("Invalid DDS header size");
    height = le32(b, 12);
    width = le32(b, 16);
    if (width < 1 || width > kDdsImageMaxSide || height < 1 || height > kDdsImageMaxSide)
        dds_image_fail("DDS size outside 1.." + std::to_string(kDdsImageMaxSide));
}

// Stretches a masked field to 0..255: with mask 0x7C00 the field value 31 gives 31 * 255 / 31 =
// 255. A zero mask means an absent channel and gives 255, which makes alpha opaque and also avoids
// a division by zero. The product is taken in 64 bits because a wide mask could overflow 32.
std::uint8_t scale_channel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) return 255;
    const int shift = std::countr_zero(mask);
    return std::uint8_t(std::uint64_t((pixel & mask) >> shift) * 255 / (mask >> shift));
}

}  // namespace

std::uint32_t dds_block_size(std::span<const std::uint8_t> bytes) {
    if (!has_dds_magic(bytes)) return 0;
    // 84 bytes reach through the flags at 80; the fourcc at 84 needs four more.
    if (bytes.size() < 84) dds_image_fail("Truncated image file");
    if ((bytes[80] & kFlagFourcc) == 0) return 0;
    if (bytes.size() < 88) dds_image_fail("Truncated image file");
    const std::uint32_t code = le32(bytes, 84);
    if (code == fourcc("DXT1")) return 8;
    if (code == fourcc("DXT5")) return 16;
    if (code == fourcc("DX10")) {
        // Too short to hold a format number counts as not block-compressed here; read_dds then
        // raises its own truncation error.
        if (bytes.size() < 132) return 0;
        switch (le32(bytes, 128)) {
            case 71:
            case 72:
                return 8;
            case 77:
            case 78:
                return 16;
            default:
                return 0;
        }
    }
    return 0;
}

std::optional<DdsLevels> read_dds_levels(std::span<const std::uint8_t> bytes) {
    if (!has_dds_magic(bytes)) return std::nullopt;
    if (bytes.size() < kHeaderEnd) dds_image_fail("Truncated DDS header");
    if (le32(bytes, 4) != 124) dds_image_fail("Invalid DDS header size");
    const std::uint32_t block_size = dds_block_size(bytes);
    if (block_size == 0) return std::nullopt;

    DdsLevels result;
    result.block_size = block_size;
    check_header_and_size(bytes, result.width, result.height);
    const bool mip_flag = (bytes[10] & 0x02) != 0;
    // The stored level count is used only when its flag is set, and a stored 0 still means one
    // level.
    const std::uint32_t count = mip_flag ? std::max<std::uint32_t>(1, le32(bytes, 28)) : 1;
    std::uint64_t offset = le32(bytes, 84) == fourcc("DX10") ? kDx10HeaderEnd : kHeaderEnd;
    // Both sides halve down to 1: 8x4 gives 8x4, 4x2, 2x1 and 1x1. The break at 1x1 cuts off a
    // larger stored count; with sides up to 8192 it comes at i = 13 at the latest, so the shifts
    // stay below 32.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t w = std::max<std::uint32_t>(1, result.width >> i);
        const std::uint32_t h = std::max<std::uint32_t>(1, result.height >> i);
        const std::uint64_t size = bc_level_size(w, h, block_size);
        // The offset is compared first because the unsigned subtraction would otherwise wrap.
        if (offset > bytes.size() || bytes.size() - offset < size)
            dds_image_fail("Truncated DDS image data");
        result.levels.push_back(bytes.subspan(std::size_t(offset), std::size_t(size)));
        offset += size;
        if (w == 1 && h == 1) break;
    }
    return result;
}

Image read_dds(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderEnd || !has_dds_magic(bytes)) dds_image_fail("Not a DDS file");
    // levels[0] exists whenever a result comes back: the count is at least one, and a level that
    // doesn't fit raises.
    if (const auto levels = read_dds_levels(bytes)) {
        Image image;
        image.width = levels->width;
        image.height = levels->height;
        image.rgba =
            decode_bc_texture(levels->levels[0], levels->width, levels->height, levels->block_size);
        return image;
    }

    Image image;
    check_header_and_size(bytes, image.width, image.height);
    const std::uint8_t flags = bytes[80];
    std::uint32_t masks[4] = {};
    std::size_t offset = kHeaderEnd;
    std::uint32_t pixel_bytes = 4;
    if ((flags & kFlagFourcc) != 0) {
        if (le32(bytes, 84) != fourcc("DX10"))
            dds_image_fail(
                "Unsupported DDS fourcc; use uncompressed 32-bit RGBA, BC1 (DXT1) or BC3 (DXT5)");
        if (bytes.size() < kDx10HeaderEnd) dds_image_fail("Truncated DDS DX10 header");
        const std::uint32_t format = le32(bytes, 128);
        // le32 puts a pixel's first byte in the low bits, so red stored first has mask 0x000000FF;
        // with blue stored first the red and blue masks swap.
        if (format == 28 || format == 29) {
            masks[0] = 0x000000FFu;
            masks[2] = 0x00FF0000u;
        } else if (format == 87 || format == 91) {
            masks[0] = 0x00FF0000u;
            masks[2] = 0x000000FFu;
        } else {
            dds_image_fail("Unsupported DDS DXGI format " + std::to_string(format) +
                           "; use R8G8B8A8_UNORM, B8G8R8A8_UNORM, BC1_UNORM or BC3_UNORM");
        }
        masks[1] = 0x0000FF00u;
        masks[3] = 0xFF000000u;
        offset = kDx10HeaderEnd;
    } else {
        // Image editors write an opaque image as 24-bit RGB, with alpha as 32-bit.
        const std::uint32_t bits = le32(bytes, 88);
        if ((flags & kFlagRgb) == 0 || (bits != 32 && bits != 24))
            dds_image_fail("Unsupported DDS pixel format; use uncompressed 24-bit RGB or 32-bit RGBA");
        pixel_bytes = bits / 8;
        masks[0] = le32(bytes, 92);
        masks[1] = le32(bytes, 96);
        masks[2] = le32(bytes, 100);
        // Without the alpha flag the stored mask is ignored, and scale_channel then returns 255
        // for alpha.
        masks[3] = (flags & kFlagAlpha) != 0 ? le32(bytes, 104) : 0;
    }
    const std::size_t pixels = std::size_t(image.width) * image.height;
    // The length checks above guarantee at least offset bytes, so the subtraction can't wrap.
    // Pixels are read back to back, with no row padding.
    if (bytes.size() - offset < pixels * pixel_bytes) dds_image_fail("Truncated DDS image data");
    image.rgba.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::size_t at = offset + pixel_bytes * i;
        const std::uint32_t p = pixel_bytes == 4 ? le32(bytes, at)
                                                 : std::uint32_t(bytes[at]) |
                                                       std::uint32_t(bytes[at + 1]) << 8 |
                                                       std::uint32_t(bytes[at + 2]) << 16;
        for (int c = 0; c < 4; ++c) image.rgba[4 * i + c] = scale_channel(p, masks[c]);
    }
    return image;
}

Image read_image(std::span<const std::uint8_t> bytes) {
    if (has_dds_magic(bytes)) return read_dds(bytes);
    return read_png(bytes);
}

ImageInfo read_image_info(std::span<const std::uint8_t> bytes) {
    ImageInfo info;
    if (has_dds_magic(bytes)) {
        // The size needs only the first 20 bytes, so a short prefix is enough. The block size is
        // worked out only from 128 bytes or more and is 0 below that.
        if (bytes.size() < 20) dds_image_fail("Truncated DDS header");
        info.width = le32(bytes, 16);
        info.height = le32(bytes, 12);
        info.block_size = bytes.size() >= kHeaderEnd ? dds_block_size(bytes) : 0;
        return info;
    }
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) {
        // The signature takes 8 bytes and the chunk length 4, so the chunk type sits at 12 and the
        // two sizes at 16 and 20.
        if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
            dds_image_fail("PNG without IHDR first");
        info.width = be32(bytes, 16);
        info.height = be32(bytes, 20);
        return info;
    }
    dds_image_fail("Not a PNG or DDS file");
}

}  // namespace tovik
