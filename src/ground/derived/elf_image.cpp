/*
 * Checks an ELF32 header, copies four fields of each program header, and then answers reads by
 * turning console addresses into file offsets through those segments. bytes_at does the
 * translation, and the word and name readers are built on it; window_at picks the same segment but
 * hands out a longer stretch for repeated reads. Returned spans point into the image's own bytes,
 * so they must not outlive it.
 */
#include "elf_image.h"

#include "derived_data.h"

#include <algorithm>
#include <stdexcept>

namespace tovik::derived {

namespace {

// No bounds check here: the caller makes sure that at + 3 is inside the data. The bytes 30 0B 10
// 00 give 0x00100B30.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::uint64_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::uint64_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

constexpr std::uint32_t loadable = 1;

}  // namespace

ElfImage::ElfImage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    // The size test comes first so that the indexing after it, and the header reads at 28, 42 and
    // 44, stay inside the data.
    if (bytes_.size() < 52 || bytes_[0] != 0x7F || bytes_[1] != 'E' || bytes_[2] != 'L' ||
        bytes_[3] != 'F' || bytes_[4] != 1 || bytes_[5] != 1) {
        throw std::runtime_error("Expected little-endian ELF32");
    }
    const std::uint64_t table = le32(bytes_, 28);
    const std::uint64_t entry_size = le16(bytes_, 42);
    const std::uint32_t count = le16(bytes_, 44);
    segments_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // In 64 bits the sum cannot wrap, even with the largest table offset, count and entry
        // size.
        const std::uint64_t start = table + i * entry_size;
        // Testing start first keeps the subtraction from wrapping below zero. Twenty bytes reach
        // the end of the last field read, at offset 16.
        if (start > bytes_.size() || bytes_.size() - start < 20) {
            throw std::runtime_error("Derived data: truncated word");
        }
        segments_.push_back(ElfSegment{le32(bytes_, start), le32(bytes_, start + 4),
                                       le32(bytes_, start + 8), le32(bytes_, start + 16)});
    }
}

std::span<const std::uint8_t> ElfImage::bytes_at(std::uint32_t address,
                                                 std::uint32_t length) const {
    // The 64-bit end keeps a range at the top of memory from wrapping: 0xFFFFFFFE plus 4 is
    // 0x100000002, which no low segment matches.
    const std::uint64_t end = std::uint64_t{address} + length;
    for (const ElfSegment& segment : segments_) {
        if (segment.type != loadable || segment.virtual_address > address ||
            end > std::uint64_t{segment.virtual_address} + segment.file_size) {
            continue;
        }
        // With a segment at address 0x100000 and file offset 0x1000, address 0x100B30 maps to
        // position 0x1B30.
        const std::uint64_t position =
            std::uint64_t{address} - segment.virtual_address + segment.file_offset;
        // The constructor does not compare segment extents with the file size, so a header that
        // claims too much is caught here, on use.
        if (position + length > bytes_.size()) {
            throw std::runtime_error("ELF segment outside the file");
        }
        return std::span<const std::uint8_t>(bytes_.data() + position, length);
    }
    throw std::runtime_error("Address outside file-backed executable: " + format_address(address));
}

std::uint32_t ElfImage::word_at(std::uint32_t address) const {
    const std::span<const std::uint8_t> view = bytes_at(address, 4);
    if (view.size() < 4) {
        throw std::runtime_error("Derived data: truncated word");
    }
    return std::uint32_t{view[0]} | std::uint32_t{view[1]} << 8 | std::uint32_t{view[2]} << 16 |
           std::uint32_t{view[3]} << 24;
}

ElfImage::Window ElfImage::window_at(std::uint32_t address) const {
    // Throws for an unreachable address before any segment is examined, and provides the one-word
    // fallback.
    const std::span<const std::uint8_t> word = bytes_at(address, 4);
    const Window single{address, word};
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const ElfSegment& segment = segments_[i];
        const std::uint64_t end = std::uint64_t{segment.virtual_address} + segment.file_size;
        if (segment.type != loadable || segment.virtual_address > address ||
            std::uint64_t{address} + 4 > end) {
            continue;
        }
        // An earlier loadable segment overlapping this one could serve some of
        // its addresses first: then only the one word is safe to hand out.
        for (std::size_t j = 0; j < i; ++j) {
            const ElfSegment& earlier = segments_[j];
            // Both ranges exclude their end, so segments that merely touch do not count as
            // overlapping.
            if (earlier.type == loadable && earlier.virtual_address < end &&
                segment.virtual_address <
                    std::uint64_t{earlier.virtual_address} + earlier.file_size) {
                return single;
            }
        }
        // Clips the window to the bytes present. The bytes_at call above succeeded through this
        // same segment, so file_offset lies below the file size and the subtraction below cannot
        // wrap.
        const std::uint64_t file_end = std::min<std::uint64_t>(
            std::uint64_t{segment.file_offset} + segment.file_size, bytes_.size());
        // The window begins at the segment's start, not at the requested address, so a reader
        // indexes it with address minus start.
        return Window{segment.virtual_address,
                      std::span<const std::uint8_t>(
                          bytes_.data() + segment.file_offset,
                          static_cast<std::size_t>(file_end - segment.file_offset))};
    }
    return single;
}

std::string ElfImage::registration_name(std::uint32_t address) const {
    std::string name;
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Fetching single bytes lets a name end right at a segment's last byte, where a longer
        // read would fail.
        const std::uint8_t byte = bytes_at(address + i, 1)[0];
        if (byte == 0) {
            return name;
        }
        if (byte < 0x20 || byte > 0x7E) {
            throw std::runtime_error("Not a printable registration name at " +
                                     format_address(address));
        }
        name.push_back(static_cast<char>(byte));
    }
    throw std::runtime_error("Registration name exceeds limit");
}

}  // namespace tovik::derived
