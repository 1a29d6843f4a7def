/*
 * Turns a TDX texture into RGBA levels, throwing std::runtime_error as soon as a checked field
 * leaves the supported set. decode_tdx parses frame 0 through parse_tdx, which branches on the
 * pixel format to the true-colour or the palettized path, then wraps each later frame as a
 * one-frame file and parses it the same way. Both paths check the header, the frame offsets and
 * the transfer packets before they convert texels. The one piece of shared state is an atomic hook
 * pointer, run after all frames are decoded. tdx_member_bytes stands apart and cuts a member's
 * bytes out of a larger image.
 */
#include "tdx_decoder.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

namespace tovik {
namespace {

constexpr const char* kBadVersion = "Unsupported TDX version; expected 5";
constexpr const char* kBadFlags = "Unsupported TDX flags";
constexpr const char* kBadFormat = "Unsupported TDX pixel format";
constexpr const char* kBadFrameCount = "Unsupported TDX animation frame count";
constexpr const char* kBadCounts = "Unsupported TDX mipmaps, animation or transfer count";
constexpr const char* kRelocated = "Relocated TDX data is unsupported";
constexpr const char* kBadPaletteFormat = "Unsupported TDX palette geometry or format";
constexpr const char* kTrueColourPalette = "Unsupported palette on a 32-bit TDX";
constexpr const char* kBadDimensions =
    "Unsupported TDX dimensions; expected supported powers of two";
constexpr const char* kBadSamplingWidth = "Unsupported TDX sampling buffer width";
constexpr const char* kMipBelowTexel = "Unsupported TDX mip level below one texel";
constexpr const char* kOutsideFrame = "TDX relative offset outside frame";
constexpr const char* kBadPadding = "Invalid TDX frame length or padding";
constexpr const char* kUnaligned = "Unaligned TDX transfer registers";
constexpr const char* kBadUpload = "Unsupported TDX transfer: unexpected upload format or base";
constexpr const char* kBadRegisters = "Unsupported TDX RQ transfer register sequence";
constexpr const char* kBadPosition = "Unsupported TDX transfer position or direction";
constexpr const char* kBadTransferSize = "Unsupported TDX transfer dimensions";
constexpr const char* kBadTags = "TDX transfer length or IMAGE/REF tag mismatch";
constexpr const char* kBadBufferWidth = "Invalid TDX transfer buffer width";
constexpr const char* kBadPaletteTransfer = "Unsupported TDX palette transfer geometry";
constexpr const char* kBadMipPackets = "Unsupported TDX mip packet size";
constexpr const char* kBadSplit = "Unsupported TDX split transfer layout";
constexpr const char* kBadWords8 = "Unsupported TDX upload-to-sampling geometry";
constexpr const char* kBadDirect8 = "Unsupported direct PSMT8 mip transfer geometry";
constexpr const char* kBadDirect4 = "Unsupported direct PSMT4 transfer geometry or packet size";
constexpr const char* kBadWords4 = "Unsupported swizzled PSMT4 transfer geometry or packet size";
constexpr const char* kWideMip = "Unsupported TDX mip level wider than one RQ page";
constexpr const char* kOverlap = "Unsupported or overlapping TDX payload layout";
constexpr const char* kLevel0Empty = "Unsupported TDX level 0 without texels";
constexpr const char* kMipAfterEmpty = "Unsupported TDX mip level uploaded after an empty one";
constexpr const char* kMemberOutside = "TDX member outside its HOG image";

constexpr std::uint64_t kTdxDecoderHeaderSize = 64;
// The part of a transfer packet that read_tdx_transfer examines. Level packets start 128 bytes
// apart, so this is not their stride.
constexpr std::uint64_t kPacketSize = 96;
// The zero bytes allowed after the last frame: enough to pad a file to a multiple of 2048.
constexpr std::uint64_t kMaxPadding = 2047;

// Null means no hook. Atomic, so it can be set while other threads decode.
std::atomic<TextureDecodedHook> decoded_hook{nullptr};

[[noreturn]] void tdx_decoder_fail(const char* message) {
    throw std::runtime_error(message);
}

// Takes a plain pointer so that a passing check builds no string; tdx_frame_extent calls this for
// each padding byte.
void require(bool condition, const char* message) {
    if (!condition) tdx_decoder_fail(message);
}

// Zero needs its own test, since 0 & (0 - 1) is 0 as well. 64 & 63 is 0 and passes; 96 & 95 is 64
// and fails.
bool power_of_two(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// The header fields every frame shares.
struct TdxHeader {
    std::uint16_t flags = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t format = 0;
    std::uint16_t storage_mode = 0;
    std::uint16_t sampling_width = 0;
    std::uint16_t palette_width = 0;
    std::uint16_t palette_height = 0;
    std::uint16_t palette_bits = 0;
    std::uint16_t palette_storage = 0;
    // Levels beyond the base, so a texture has mip_count + 1 of them.
    std::uint16_t mip_count = 0;
    std::uint16_t frame_count = 0;
    std::uint16_t transfer_count = 0;
    std::uint16_t palette_count = 0;
    // Bytes taken by the level packets and by the palette packet, which have to be skipped to
    // reach the texels.
    std::uint16_t level_area = 0;
    std::uint16_t palette_area = 0;
    // Bytes of one frame, without the 64-byte header that all frames share.
    std::uint32_t frame_length = 0;
    std::uint32_t relocation = 0;

    // Either of bits 1 and 2 means alpha; bit 0 alone is accepted by the parsers but leaves the
    // texture opaque.
    bool alpha() const { return (flags & 0x6u) != 0; }
};

// Checks the version alone. The other fields come back unchecked, since their limits depend on the
// pixel format, and the parsers must test them before use.
TdxHeader read_header(ByteSpan file) {
    const ByteSpan h = read_bytes_at(file, 0, kTdxDecoderHeaderSize);
    require(read_u16_at(h, 0) == 5, kBadVersion);
    TdxHeader header;
    header.flags = read_u16_at(h, 2);
    header.width = read_u16_at(h, 4);
    header.height = read_u16_at(h, 6);
    header.format = read_u16_at(h, 8);
    header.storage_mode = read_u16_at(h, 10);
    header.sampling_width = read_u16_at(h, 12);
    header.palette_width = read_u16_at(h, 16);
    header.palette_height = read_u16_at(h, 18);
    header.palette_bits = read_u16_at(h, 20);
    header.palette_storage = read_u16_at(h, 22);
    header.mip_count = read_u16_at(h, 28);
    header.frame_count = read_u16_at(h, 34);
    header.transfer_count = read_u16_at(h, 36);
    header.palette_count = read_u16_at(h, 38);
    header.level_area = read_u16_at(h, 52);
    header.palette_area = read_u16_at(h, 54);
    header.frame_length = read_u32_at(h, 56);
    header.relocation = read_u32_at(h, 60);
    return header;
}

// The four offsets of a frame header, each checked against the extent.
struct FrameOffsets {
    std::uint64_t level_packets = 0;   // 64 + F + X
    std::uint64_t level_area = 0;      // 64 + F
    std::uint64_t palette_area = 0;    // 64 + G
    std::uint32_t palette_packet = 0;  // P
};

// True-colour frames have no palette area; theirs is not checked.
FrameOffsets read_frame_offsets(ByteSpan frame, bool palettized) {
    const std::uint64_t extent = frame.size();
    FrameOffsets offsets;
    const std::uint32_t x = read_u32_at(frame, 64);
    // Relative to the palette area and not bounded here; parse_palettized checks the sum of the
    // two.
    offsets.palette_packet = read_u32_at(frame, 84);
    // Stored offsets count from the end of the shared header. The 64-bit constant makes these sums
    // 64-bit, so a huge stored offset cannot wrap round and pass the check below.
    offsets.level_area = kTdxDecoderHeaderSize + read_u32_at(frame, 88);
    offsets.palette_area = kTdxDecoderHeaderSize + read_u32_at(frame, 92);
    offsets.level_packets = offsets.level_area + x;
    require(offsets.level_area <= extent && (!palettized || offsets.palette_area <= extent) &&
                offsets.level_packets <= extent,
            kOutsideFrame);
    return offsets;
}

// An 8-bit alpha built by doubling reaches 255 at 128, so the stored values matter only above
// that. One such texel keeps the lists of all levels; otherwise all are dropped.
void keep_raw_alpha_if_used(Texture& texture) {
    std::uint8_t highest = 0;
    for (const auto& level : texture.raw_alpha)
        for (const std::uint8_t a : level) highest = std::max(highest, a);  // vectorises
    if (highest <= 128) texture.raw_alpha.clear();
}

// Geometry of one palettized level once its packet is read.
struct LevelPlan {
    TdxLevelMode mode = TdxLevelMode::words8;
    TdxTransfer transfer;
    std::uint64_t last_packet = 0;  // position of the last packet read for it
};

// Looks at the packet's storage mode first, to choose how the level is uploaded, then has
// read_tdx_transfer check the packet against that choice. The transfer's size must finally match
// the w x h texels in the way the mode packs them.
LevelPlan read_level(ByteSpan frame, const TdxHeader& header, bool split, std::uint32_t level,
                     std::uint64_t packet, std::uint32_t w, std::uint32_t h) {
    require(packet <= frame.size(), kOutsideFrame);
    const std::uint32_t storage = (read_u32_at(frame, packet + 4) >> 24) & 0x3Fu;
    LevelPlan plan;
    std::uint32_t expected = 0;
    bool doubled = false;
    if (header.format == 4) {
        // Any storage mode but 20 is taken as words4 with 0 expected, so a stray value such as 19
        // is refused by read_tdx_transfer.
        plan.mode = storage == 20 ? TdxLevelMode::direct4 : TdxLevelMode::words4;
        expected = storage == 20 ? 20 : 0;
        doubled = storage != 20;
    } else {
        // Direct 8-bit uploads are for mips only. Level 0 with storage mode 19 stays words8 and
        // then fails on the expected 0.
        plan.mode = storage == 19 && level > 0 ? TdxLevelMode::direct8 : TdxLevelMode::words8;
        expected = plan.mode == TdxLevelMode::direct8 ? 19 : 0;
    }
    plan.transfer = read_tdx_transfer(frame, packet, expected, doubled, 0);
    plan.last_packet = packet;
    TdxTransfer& t = plan.transfer;

    // A split level 0 comes as two packets, the second 128 bytes after the first and writing from
    // the row where the first stopped.
    if (split && level == 0) {
        // A words8 transfer has half the level's rows, so this makes sure the first part leaves
        // some for the second.
        require(plan.mode == TdxLevelMode::words8 && std::uint64_t(t.height) * 2 < h, kBadCounts);
        const std::uint64_t second_packet = packet + 128;
        require(second_packet <= frame.size(), kOutsideFrame);
        const TdxTransfer second = read_tdx_transfer(frame, second_packet, 0, false, t.height);
        // Same upload word, same width and adjoining data let the two parts be merged and checked
        // below as one transfer. Two parts of 256x64 words, 65536 bytes each, become 256x128 words
        // for a 512x256 level.
        require(
            read_u32_at(frame, second_packet + 4) == read_u32_at(frame, packet + 4) &&
                second.width == t.width &&
                std::uint64_t(second.data_address) == std::uint64_t(t.data_address) + t.byte_count,
            kBadSplit);
        t.height += second.height;
        t.byte_count += second.byte_count;
        plan.last_packet = second_packet;
    }

    const std::uint64_t texels = std::uint64_t(w) * h;
    // With mips, parse_palettized has already checked both packet areas; without them the 4-bit
    // modes need exactly one 128-byte packet for the level and one for the palette.
    const bool single_level_packets =
        header.mip_count != 0 || (header.level_area == 128 && header.palette_area == 128);
    switch (plan.mode) {
        // Four 8-bit texels travel in one 32-bit word, as half the width and half the height:
        // 256x128 texels are 128x64 words, or 32768 bytes. The upload buffer is half the sampling
        // width for the same reason.
        case TdxLevelMode::words8:
            require(std::uint64_t(t.width) * 2 == w && std::uint64_t(t.height) * 2 == h &&
                        t.byte_count == texels &&
                        (level > 0 || std::uint64_t(t.buffer_width) * 2 == header.sampling_width),
                    kBadWords8);
            break;
        case TdxLevelMode::direct8:
            require(t.width == w && t.height == h && t.byte_count == texels, kBadDirect8);
            break;
        case TdxLevelMode::direct4:
            require(t.width == w && t.height == h && t.byte_count == texels / 2 &&
                        (level > 0 || t.buffer_width == header.sampling_width) &&
                        single_level_packets,
                    kBadDirect4);
            break;
        // Eight 4-bit texels to a word, as half the width and a quarter of the height: 128x128
        // texels are 64x32 words, or 8192 bytes.
        case TdxLevelMode::words4:
            require(std::uint64_t(t.width) * 2 == w && std::uint64_t(t.height) * 4 == h &&
                        t.byte_count == texels / 2 && single_level_packets,
                    kBadWords4);
            break;
    }
    return plan;
}

// Parses the one frame that follows the header. The layout it enforces is packets first, then the
// palette's texels, then the levels back to back, ending exactly at the frame's extent.
Texture parse_palettized(ByteSpan file, const TdxHeader& header) {
    const bool four_bit = header.format == 4;
    require(header.storage_mode == (four_bit ? 20 : 19), kBadFormat);
    const std::uint32_t levels = header.mip_count + 1u;
    require(levels <= 7, kBadCounts);
    // Two transfers without mips mean one 8-bit level in two parts. With one mip, two transfers
    // are the ordinary one per level.
    const bool split = !four_bit && header.mip_count == 0 && header.transfer_count == 2;
    require(split || header.transfer_count == levels, kBadCounts);
    require(header.palette_count == 1, kBadCounts);
    require(header.relocation == 0, kRelocated);
    // 16 colours are stored as 8x2 and 256 as 16x16, at 4 bytes each, which gives the 64 or 1024
    // palette bytes below.
    const std::uint32_t palette_width = four_bit ? 8 : 16;
    const std::uint32_t palette_height = four_bit ? 2 : 16;
    require(header.palette_width == palette_width && header.palette_height == palette_height &&
                header.palette_bits == 32 && header.palette_storage == 0,
            kBadPaletteFormat);
    require((header.flags & ~0x7u) == 0, kBadFlags);

    // A transfer is at most 512 words wide, which is 1024 texels for words8. At 1024x512 the level
    // is 32768 quadwords, one more than a packet's 15-bit count holds, hence the split.
    const std::uint32_t max_width = split ? 1024 : 512;
    require(power_of_two(header.width) && power_of_two(header.height) &&
                header.width >= palette_width && header.height >= palette_width &&
                header.width <= max_width && header.height <= 512,
            kBadDimensions);
    // In units of 64 texels, so a width of 512 needs at least 8. It must be even because a words8
    // upload uses half of it as its buffer width.
    const std::uint32_t T = header.sampling_width;
    require(T >= 2 && T <= 32 && T % 2 == 0 && T * 64u >= header.width, kBadSamplingWidth);
    // Keeps both sides of the last level at 1 or more, so no level in the loop below has a zero
    // size.
    require((header.width >> header.mip_count) != 0 && (header.height >> header.mip_count) != 0,
            kMipBelowTexel);

    const std::uint64_t extent = tdx_frame_extent(file);
    // Cut to the first frame, so that no offset can reach into later frames or the padding.
    const ByteSpan frame = file.first(extent);
    const FrameOffsets offsets = read_frame_offsets(frame, true);

    const std::uint64_t palette_packet = offsets.palette_area + offsets.palette_packet;
    require(palette_packet <= extent, kOutsideFrame);
    const TdxTransfer palette = read_tdx_transfer(frame, palette_packet, 0, false, 0);
    const std::uint32_t palette_bytes = four_bit ? 64 : 1024;
    require(palette.width == palette_width && palette.height == palette_height &&
                palette.buffer_width == 1 && palette.byte_count == palette_bytes,
            kBadPaletteTransfer);
    // One 128-byte slot per level, the stride the loop below relies on: 3 levels need 384.
    if (levels > 1)
        require(header.level_area == 128 * levels && header.palette_area == 128, kBadMipPackets);
    // The palette's data address counts from the end of both packet areas.
    const std::uint64_t palette_texels = offsets.palette_area + header.palette_area +
                                         header.level_area + std::uint64_t(palette.data_address);
    require(palette_texels <= extent, kOutsideFrame);
    const ByteSpan palette_records = read_bytes_at(frame, palette_texels, palette_bytes);
    // The stored alpha is kept only when some texel's exceeds 128, which
    // needs a palette record whose alpha does; otherwise it is never sampled.
    bool high_alpha = false;
    for (std::uint64_t k = 3; k < palette_bytes; k += 4) high_alpha |= palette_records[k] > 128;
    const bool keep_raw = header.alpha() && high_alpha;

    Texture texture;
    texture.width = header.width;
    texture.height = header.height;
    texture.alpha = header.alpha();
    texture.frame_count = header.frame_count;
    // Set once a level is too small to have texels; each later one must then be empty too.
    bool empty_seen = false;
    std::uint64_t previous_end = 0;
    std::uint64_t last_packet = 0;
    for (std::uint32_t i = 0; i < levels; ++i) {
        const std::uint32_t w = header.width >> i;
        const std::uint32_t h = header.height >> i;
        // The second packet of a split level 0 also lies at +128, but a split texture has no level
        // 1 to claim that slot.
        const std::uint64_t packet = offsets.level_packets + 128 * std::uint64_t(i);
        const LevelPlan plan = read_level(frame, header, split, i, packet, w, h);
        last_packet = plan.last_packet;
        const TdxTransfer& t = plan.transfer;

        // Halves with each level but stays at least 1: 8 gives 8, 4, 2, 1, 1.
        const std::uint32_t sampling = i == 0 ? T : std::max(1u, T >> i);
        // A mip beyond 128x64 texels, or 128x128 for 4-bit, must be a words8 upload whose buffer
        // matches the sampling width. 4-bit levels are never words8, so their larger mips are
        // refused here.
        if (i > 0 && (w > 128 || h > (four_bit ? 128u : 64u)))
            require(plan.mode == TdxLevelMode::words8 &&
                        std::uint64_t(t.buffer_width) * 2 == sampling &&
                        std::uint64_t(sampling) * 64 >= w,
                    kWideMip);

        // Level addresses count from 1024 bytes past the level packets, for 4-bit textures too,
        // although their palette takes only 64.
        const std::uint64_t q =
            offsets.level_area + header.level_area + 1024 + std::uint64_t(t.data_address);
        require(q <= extent && fits_in_input(extent, q, t.byte_count), kOverlap);
        // Level 0 may leave a gap after the palette; each mip has to start exactly where the level
        // before it ended.
        require(i == 0 ? q >= palette_texels + palette_bytes : q == previous_end, kOverlap);

        // An empty level is left out of the texture's mips. A 2x2 words8 level, for example, is a
        // single 4-byte word, less than the 16 bytes a transfer counts in.
        if (!t.has_texels) {
            require(i != 0, kLevel0Empty);
            empty_seen = true;
        } else {
            // A level with texels after a skipped one would be pushed at the wrong index in mips.
            require(!empty_seen, kMipAfterEmpty);
            std::vector<std::uint8_t> raw;
            std::vector<std::uint8_t> rgba =
                upload_tdx_to_rq(frame, t, plan.mode, q, w, h, sampling, palette_texels,
                                 texture.alpha, keep_raw ? &raw : nullptr);
            if (i == 0)
                texture.rgba = std::move(rgba);
            else
                texture.mips.push_back(std::move(rgba));
            if (keep_raw) texture.raw_alpha.push_back(std::move(raw));
        }
        // Empty levels advance this as well, since their bytes still take up room in the frame.
        previous_end = q + t.byte_count;
    }
    // The palette texels must start after the last level packet and the palette packet, and the
    // last level must end at the extent, so no bytes are left over.
    require(palette_texels >= last_packet + kPacketSize &&
                palette_texels >= palette_packet + kPacketSize && previous_end == extent,
            kOverlap);
    keep_raw_alpha_if_used(texture);
    return texture;
}

}  // namespace

void set_texture_decoded_hook(TextureDecodedHook hook) {
    // Pairs with the acquire load below: whatever was written before the hook was set is visible
    // to a decode that sees it.
    decoded_hook.store(hook, std::memory_order_release);
}

TextureDecodedHook texture_decoded_hook() {
    return decoded_hook.load(std::memory_order_acquire);
}

// The caller passes a non-null pointer it loaded once, so the base and all its frames get the same
// hook even if another is set meanwhile.
void run_texture_decoded_hook(TextureDecodedHook hook, Texture& texture) {
    hook(texture);
    for (Texture& frame : texture.frames) hook(frame);
}

// Checks the frame count, length and padding of the whole file but returns the end of its first
// frame. Two frames of 4096 bytes end at 8256, and the result is 4160.
std::uint64_t tdx_frame_extent(ByteSpan frame) {
    const std::uint64_t count = read_u16_at(frame, 34);
    const std::uint64_t length = read_u32_at(frame, 56);
    require(count != 0, kBadFrameCount);
    // A 16-bit count times a 32-bit length fits easily in 64 bits.
    const std::uint64_t frames_end = kTdxDecoderHeaderSize + count * length;
    require(kTdxDecoderHeaderSize + length <= frame.size() && frames_end <= frame.size(),
            kOutsideFrame);
    // The 32 bytes are what read_frame_offsets needs, as its last word ends at byte 96. The
    // subtraction cannot wrap, because frames_end was bounded just above.
    require(length >= 32 && frame.size() - frames_end <= kMaxPadding, kBadPadding);
    for (std::uint64_t i = frames_end; i < frame.size(); ++i) require(frame[i] == 0, kBadPadding);
    return kTdxDecoderHeaderSize + length;
}

// Accepts a single packet layout and turns it into a size, a buffer width and a data address. The
// address is returned as stored; callers add their own base and check that the texels fit.
TdxTransfer read_tdx_transfer(ByteSpan frame, std::uint64_t position,
                              std::uint32_t expected_storage_mode, bool doubled,
                              std::uint32_t expected_destination_row) {
    require(position % 16 == 0, kUnaligned);
    const ByteSpan p = read_bytes_at(frame, position, kPacketSize);
    // Four pairs of 8-byte words, each a value followed by its register number, which must run
    // from 0x50 to 0x53 in this order.
    require(read_u64_at(p, 8) == 0x50 && read_u64_at(p, 24) == 0x51 && read_u64_at(p, 40) == 0x52 &&
                read_u64_at(p, 56) == 0x53,
            kBadRegisters);
    const std::uint32_t blit = read_u32_at(p, 4);
    require((blit & 0x3FFFu) == 0 && ((blit >> 24) & 0x3Fu) == expected_storage_mode, kBadUpload);
    // The destination row sits in bits 48 and up. The other bits must be zero, and the row is
    // nonzero only for the second part of a split level.
    require(read_u64_at(p, 16) == std::uint64_t(expected_destination_row) << 48, kBadPosition);
    TdxTransfer t;
    t.width = read_u32_at(p, 32);
    t.height = read_u32_at(p, 36);
    require(t.width >= 1 && t.width <= 512 && t.height >= 1 && t.height <= 512, kBadTransferSize);
    require(read_u64_at(p, 48) == 0, kBadPosition);

    const std::uint64_t pixels = std::uint64_t(t.width) * t.height;
    const std::uint64_t bytes = expected_storage_mode == 20   ? pixels / 2
                                : expected_storage_mode == 19 ? pixels
                                : expected_storage_mode == 1  ? pixels * 3
                                                              : pixels * 4;
    // For words4 the packet states twice the real size. Only the tag checks use the doubled
    // length; byte_count keeps the real one.
    const std::uint64_t length = doubled ? bytes * 2 : bytes;
    // A size that is not a whole number of quadwords passes only when the transfer is shorter than
    // one, which then counts as 0 quadwords and has no texels.
    require(bytes % 16 == 0 || length < 16, kBadTags);
    const std::uint64_t quadwords = length / 16;
    const std::uint64_t image_tag = read_u64_at(p, 64);
    // The length is stored twice and both copies must agree with the size. The first has 15 bits,
    // so a transfer ends at 32767 quadwords, or 524272 bytes.
    require((image_tag >> 58) == 2 && (image_tag & 0x7FFFu) == quadwords &&
                read_u16_at(p, 80) == quadwords && read_u16_at(p, 82) == 0x3000,
            kBadTags);
    t.data_address = read_u32_at(p, 84);
    t.buffer_width = (blit >> 16) & 0x3Fu;
    require(t.buffer_width != 0 && t.buffer_width * 64u >= t.width, kBadBufferWidth);
    t.byte_count = std::uint32_t(bytes);
    t.has_texels = length >= 16;
    return t;
}

// Handles storage mode 0, 4 bytes a texel, and 1, 3 bytes a texel. It reads the header itself, so
// it needs nothing but the file bytes and the expected mode.
Texture parse_tdx_true_colour(ByteSpan file, std::uint32_t expected_storage_mode) {
    const TdxHeader header = read_header(file);
    require((header.flags & ~0x7u) == 0, kBadFlags);
    require(header.storage_mode == expected_storage_mode, kBadFormat);
    require(header.mip_count == 0 && header.transfer_count == 1 && header.palette_count == 0,
            kBadCounts);
    require(header.relocation == 0, kRelocated);
    require(read_u32_at(file, 16) == 0 && read_u32_at(file, 20) == 0 && read_u32_at(file, 84) == 0,
            kTrueColourPalette);
    auto size_ok = [](std::uint32_t v) { return power_of_two(v) && v >= 8 && v <= 512; };
    require(size_ok(header.width) && size_ok(header.height), kBadDimensions);
    require(header.sampling_width != 0 && header.sampling_width * 64u >= header.width,
            kBadSamplingWidth);

    const std::uint64_t extent = tdx_frame_extent(file);
    const ByteSpan frame = file.first(extent);
    const FrameOffsets offsets = read_frame_offsets(frame, false);
    const TdxTransfer t =
        read_tdx_transfer(frame, offsets.level_packets, expected_storage_mode, false, 0);
    require(t.width == header.width && t.height == header.height &&
                t.buffer_width == header.sampling_width && header.level_area == 128,
            "Unsupported PSMCT32/24 transfer geometry or packet size");
    const std::uint64_t d = offsets.level_area + 128 + std::uint64_t(t.data_address);
    require(d <= extent, kOutsideFrame);
    const ByteSpan texels = read_bytes_at(frame, d, t.byte_count);
    // The texels must lie after the packet and finish exactly at the end of the frame.
    require(d >= offsets.level_packets + kPacketSize && d + t.byte_count == extent, kOverlap);

    Texture texture;
    texture.width = header.width;
    texture.height = header.height;
    texture.frame_count = header.frame_count;
    const std::uint64_t count = std::uint64_t(header.width) * header.height;
    texture.rgba.resize(count * 4);
    if (expected_storage_mode == 1) {
        texture.alpha = header.alpha();
        for (std::uint64_t j = 0; j < count; ++j) {
            const std::uint8_t* s = texels.data() + 3 * j;
            std::uint8_t* o = texture.rgba.data() + 4 * j;
            o[0] = s[0];
            o[1] = s[1];
            o[2] = s[2];
            // Black is the colour key of a 24-bit texture with alpha.
            o[3] = texture.alpha && s[0] == 0 && s[1] == 0 && s[2] == 0 ? 0 : 255;
        }
        return texture;
    }
    // 32-bit textures count as having alpha whatever the header's flags say.
    texture.alpha = true;
    std::vector<std::uint8_t> raw(count);
    for (std::uint64_t j = 0; j < count; ++j) {
        const std::uint8_t* s = texels.data() + 4 * j;
        std::uint8_t* o = texture.rgba.data() + 4 * j;
        o[0] = s[0];
        o[1] = s[1];
        o[2] = s[2];
        raw[j] = s[3];
        // Stored alpha is full at 128: 64 becomes 128, 127 becomes 254, and 128 or more becomes
        // 255, so the doubling never overflows a byte.
        o[3] = s[3] >= 128 ? 255 : std::uint8_t(2 * s[3]);
    }
    texture.raw_alpha.push_back(std::move(raw));
    keep_raw_alpha_if_used(texture);
    return texture;
}

// Gives the first frame only, with frames left empty and the hook not run; decode_tdx does both,
// and calls this again for each later frame.
Texture parse_tdx(ByteSpan frame) {
    const TdxHeader header = read_header(frame);
    switch (header.format) {
        case 32:
            return parse_tdx_true_colour(frame, 0);
        case 24:
            return parse_tdx_true_colour(frame, 1);
        case 8:
        case 4:
            return parse_palettized(frame, header);
        default:
            tdx_decoder_fail(kBadFormat);
    }
}

Texture decode_tdx(ByteSpan file) {
    Texture base = parse_tdx(file);
    const std::uint64_t count = read_u16_at(file, 34);
    const std::uint64_t length = read_u32_at(file, 56);
    std::vector<std::uint8_t> buffer;
    if (count > 1) {
        base.frames.reserve(count - 1);
        // Exactly one header and one frame, so tdx_frame_extent finds no padding in it.
        buffer.resize(kTdxDecoderHeaderSize + length);
    }
    for (std::uint64_t i = 1; i < count; ++i) {
        // Each further frame is parsed as a one-frame file under the shared
        // header; parse_tdx checked above that every frame lies in the file.
        const ByteSpan header = read_bytes_at(file, 0, kTdxDecoderHeaderSize);
        const ByteSpan body = read_bytes_at(file, kTdxDecoderHeaderSize + i * length, length);
        std::copy(header.begin(), header.end(), buffer.begin());
        // Sets the little-endian frame count to 1. With the real count, tdx_frame_extent would
        // look for all the frames in this buffer and throw.
        buffer[34] = 1;
        buffer[35] = 0;
        std::copy(body.begin(), body.end(), buffer.begin() + kTdxDecoderHeaderSize);
        Texture frame = parse_tdx(buffer);
        // Later frames must have the base's size, alpha and number of levels, so users of the
        // texture can swap one frame for another.
        if (frame.width != base.width || frame.height != base.height || frame.alpha != base.alpha ||
            frame.mips.size() != base.mips.size())
            throw std::runtime_error("TDX animation frame " + std::to_string(i) +
                                     " differs in size, alpha or mip levels");
        base.frames.push_back(std::move(frame));
    }
    // Runs last, when no frame can be added or refused any more, so the hook sees the finished
    // texture.
    if (const TextureDecodedHook hook = texture_decoded_hook()) run_texture_decoded_hook(hook, base);
    return base;
}

// Returns the member's stated bytes, or more when its header describes frames that run past them
// and the image holds those bytes. A member stated as 4160 bytes with two frames of 4096 comes
// back as 8256.
std::vector<std::uint8_t> tdx_member_bytes(ByteSpan image, std::uint64_t member_offset,
                                           std::uint64_t member_length,
                                           std::span<const std::uint64_t> tdx_member_positions) {
    require(fits_in_input(image.size(), member_offset, member_length), kMemberOutside);
    const ByteSpan member = image.subspan(member_offset, member_length);
    // Too short to hold the count and length words read next.
    if (member_length < kTdxDecoderHeaderSize) return {member.begin(), member.end()};
    const std::uint64_t extent =
        kTdxDecoderHeaderSize + std::uint64_t(read_u16_at(member, 34)) * read_u32_at(member, 56);
    if (extent <= member_length || !fits_in_input(image.size(), member_offset, extent))
        return {member.begin(), member.end()};

    const ByteSpan whole = image.subspan(member_offset, extent);
    std::vector<std::uint8_t> out(whole.begin(), whole.end());
    // The console relocated the headers of the members it ran over; their
    // relocation words read 1 through this member's frames.
    const std::uint64_t stated_end = member_offset + member_length;
    const std::uint64_t end = member_offset + extent;
    for (const std::uint64_t p : tdx_member_positions) {
        // Skips instead of stopping, so the positions need not be sorted.
        if (p >= end) continue;
        for (std::uint64_t k = 0; k < 4; ++k) {
            const std::uint64_t b = p + 60 + k;
            // Tested byte by byte, so a word across either end is changed only inside the added
            // range. The stated bytes, this member's own header among them, stay as they are. The
            // word becomes a little-endian 1: bytes 1, 0, 0, 0.
            if (b >= stated_end && b < end) out[b - member_offset] = k == 0 ? 1 : 0;
        }
    }
    return out;
}

}  // namespace tovik
