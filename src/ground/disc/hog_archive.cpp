/*
 * Finds and reads members of HOG archives, given the header bytes, a disc image or a whole archive
 * in memory. The parsers first check the layout, then walk the name block with a cursor in step
 * with the member index, because a name's place is known only once the names before it are read.
 * The DiscImage methods get the header through open_hog and shift archive-relative ranges by the
 * archive's own offset. Malformed input ends in a std::runtime_error.
 */
#include "hog_archive.h"

#include "disc_bytes.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace tovik {
namespace {

constexpr std::uint64_t fixed_header_size = 20;
constexpr std::uint32_t max_members = 100000;

[[noreturn]] void hog_archive_fail(const char* message) {
    throw std::runtime_error(message);
}

// Header numbers as checked_layout accepted them. The functions below index the header by them and
// rely on those bounds, so a HogLayout should come from there alone.
struct HogLayout {
    std::uint32_t count = 0;
    std::uint32_t table = 0;
    std::uint32_t names = 0;
    std::uint32_t header_size = 0;
};

// The bounds that keep the offset table and the name block inside the header.
HogLayout checked_layout(std::span<const std::uint8_t> header, std::uint64_t archive_size) {
    if (header.size() < fixed_header_size) {
        hog_archive_fail("Truncated HOG header");
    }
    HogLayout h;
    h.count = read_le32(header, 4);
    h.table = read_le32(header, 8);
    h.names = read_le32(header, 12);
    h.header_size = read_le32(header, 16);
    // Summed in 64 bits, since the 32-bit fields could wrap. The last 4 bytes are the closing
    // offset that ends the last member: with table 20 and count 3 the table ends at 20 + 12 + 4 =
    // 36, the lowest name block position accepted.
    const std::uint64_t table_end = std::uint64_t{h.table} + 4 * std::uint64_t{h.count} + 4;
    // Together these give table < names <= header_size <= header.size(), so each table entry and
    // the name block lie in the bytes at hand. The header may be longer than header_size, which
    // hog_member_span depends on.
    if (h.count < 1 || h.count > max_members || h.table < fixed_header_size || h.table >= h.names ||
        h.names > h.header_size || h.header_size > archive_size || h.header_size > header.size() ||
        h.names < table_end) {
        hog_archive_fail("Invalid HOG index bounds");
    }
    return h;
}

// Reads the NUL-terminated name at `cursor` and moves the cursor past its NUL.
std::string_view next_name(std::span<const std::uint8_t> header, const HogLayout& h,
                           std::uint64_t& cursor) {
    const std::uint64_t start = cursor;
    while (cursor < h.header_size) {
        const std::uint8_t byte = header[cursor];
        if (byte == 0) {
            break;
        }
        if (byte < 0x20 || byte > 0x7E) {
            hog_archive_fail("Invalid HOG member name");
        }
        ++cursor;
    }
    // Reached at a NUL or at the header's end. An empty name fails with the same message as a
    // missing NUL.
    if (cursor >= h.header_size || cursor == start) {
        hog_archive_fail("Unterminated HOG member name");
    }
    // A view into the header bytes, valid only as long as they are; callers that keep names copy
    // them.
    const std::string_view name(reinterpret_cast<const char*>(header.data() + start), cursor - start);
    ++cursor;
    return name;
}

std::uint32_t member_offset(std::span<const std::uint8_t> header, const HogLayout& h, std::uint64_t i) {
    return read_le32(header, h.table + 4 * i);
}

// Member i's range relative to the archive, checked to lie inside it.
Extent member_range(std::span<const std::uint8_t> header, const HogLayout& h,
                    std::uint64_t archive_size, std::uint64_t i) {
    // A member ends where the next one begins, so i + 1 is read too; for the last member that is
    // the closing entry. With header_size 64 and offsets 0, 100, 150, member 1 is {164, 50}. Equal
    // neighbours give an empty member.
    const std::uint32_t begin = member_offset(header, h, i);
    const std::uint32_t end = member_offset(header, h, i + 1);
    if (end < begin || std::uint64_t{h.header_size} + end > archive_size) {
        hog_archive_fail("HOG member outside archive");
    }
    return {std::uint64_t{h.header_size} + begin, std::uint64_t{end} - begin};
}

// A first offset other than 0 would leave bytes after the header that belong to no member.
void check_first_offset(std::span<const std::uint8_t> header, const HogLayout& h) {
    if (member_offset(header, h, 0) != 0) {
        hog_archive_fail("HOG first offset is not zero");
    }
}

}  // namespace

Extent find_hog_member(std::span<const std::uint8_t> header, std::uint64_t archive_size,
                       std::string_view name) {
    const HogLayout h = checked_layout(header, archive_size);
    check_first_offset(header, h);
    std::optional<Extent> found;
    std::uint64_t cursor = h.names;
    // The loop runs on after a match, so a second member of the same name is refused instead of
    // being hidden by the first.
    for (std::uint64_t i = 0; i < h.count; ++i) {
        const Extent range = member_range(header, h, archive_size, i);
        // next_name has to run for each member, matching or not, as it is what moves the cursor to
        // the following name.
        if (next_name(header, h, cursor) == name) {
            if (found) {
                hog_archive_fail("Duplicate HOG member name");
            }
            found = range;
        }
    }
    if (!found) {
        throw std::runtime_error("HOG member not found: " + std::string(name));
    }
    return *found;
}

// Works on the names alone: the offsets are not looked at, so a bad member range that makes the
// other two parsers fail does not fail this one.
std::vector<std::string> parse_hog_index(std::span<const std::uint8_t> header,
                                         std::uint64_t archive_size) {
    const HogLayout h = checked_layout(header, archive_size);
    std::vector<std::string> names;
    names.reserve(h.count);
    std::uint64_t cursor = h.names;
    for (std::uint64_t i = 0; i < h.count; ++i) {
        names.emplace_back(next_name(header, h, cursor));
    }
    return names;
}

std::vector<HogEntry> parse_hog_entries(std::span<const std::uint8_t> header,
                                        std::uint64_t archive_size) {
    const HogLayout h = checked_layout(header, archive_size);
    check_first_offset(header, h);
    std::vector<HogEntry> entries;
    entries.reserve(h.count);
    std::uint64_t cursor = h.names;
    for (std::uint64_t i = 0; i < h.count; ++i) {
        const Extent range = member_range(header, h, archive_size, i);
        entries.push_back({std::string(next_name(header, h, cursor)), range});
    }
    return entries;
}

namespace {

// The archive's range as DiscImage::file gives it, with the first header_size bytes of the
// archive.
struct OpenedHog {
    Extent archive;
    std::vector<std::uint8_t> header;
};

OpenedHog open_hog(DiscImage& image, const DiscPath& path) {
    OpenedHog hog{image.file(path), {}};
    if (hog.archive.size < fixed_header_size) {
        hog_archive_fail("Truncated HOG archive");
    }
    // The header's length is itself a header field, so the fixed 20 bytes are read first. The
    // second read starts at the archive's beginning again, because the positions in the header
    // count from there.
    const auto fixed = image.read({hog.archive.offset, fixed_header_size});
    const std::uint32_t header_size = read_le32(fixed, 16);
    // Checked before the second read, so that it covers at least the fixed part and stays inside
    // the archive.
    if (header_size < fixed_header_size || header_size > hog.archive.size) {
        hog_archive_fail("Invalid HOG header size");
    }
    hog.header = image.read({hog.archive.offset, header_size});
    return hog;
}

}  // namespace

Extent DiscImage::hog_member(const DiscPath& archive, std::string_view name) {
    const OpenedHog hog = open_hog(*this, archive);
    // Recorded before the search, so that an error from the search can already name the member
    // wanted.
    note_disc_read(archive, name);
    const Extent relative = find_hog_member(hog.header, hog.archive.size, name);
    // The search counts from the archive's start: a member at 164 in an archive at 2048000 lies at
    // 2048164. The sum is then checked against the image or the replaced file.
    const Extent member{hog.archive.offset + relative.offset, relative.size};
    check_extent(member);
    return member;
}

std::vector<std::uint8_t> DiscImage::read_hog_member(const DiscPath& archive, std::string_view name) {
    return read(hog_member(archive, name));
}

std::vector<std::string> DiscImage::hog_index(const DiscPath& archive) {
    const OpenedHog hog = open_hog(*this, archive);
    return parse_hog_index(hog.header, hog.archive.size);
}

std::span<const std::uint8_t> hog_member_span(std::span<const std::uint8_t> image,
                                              std::string_view name) {
    note_archive_member(name);
    // The whole archive stands in for the header, since the header is its beginning and positions
    // count from the same start.
    const Extent extent = find_hog_member(image, image.size(), name);
    if (extent.offset > image.size() || extent.size > image.size() - extent.offset) {
        hog_archive_fail("Binary field outside input");
    }
    // No bytes are copied: the result points into `image` and lasts only as long as that buffer.
    return image.subspan(static_cast<std::size_t>(extent.offset),
                         static_cast<std::size_t>(extent.size));
}

std::vector<HogEntry> DiscImage::hog_entries(const DiscPath& archive) {
    const OpenedHog hog = open_hog(*this, archive);
    std::vector<HogEntry> entries = parse_hog_entries(hog.header, hog.archive.size);
    for (HogEntry& entry : entries) {
        // Changed in place from archive-relative to the offsets that `read` takes.
        entry.extent.offset += hog.archive.offset;
        check_extent(entry.extent);
    }
    return entries;
}

std::vector<std::uint8_t> DiscImage::read_after_hog_member(const DiscPath& archive, std::string_view name,
                                                           std::uint64_t limit) {
    const Extent whole = file(archive);
    const Extent member = hog_member(archive, name);
    const std::uint64_t member_end = member.offset + member.size;
    const std::uint64_t archive_end = whole.offset + whole.size;
    if (member_end > archive_end) {
        hog_archive_fail("HOG member outside its archive");
    }
    // Stops at the archive's end or at `limit`, whichever comes first: with the archive ending at
    // 1500, the member at 1400 and a limit of 300, 100 bytes are read. After a member that ends
    // the archive, the size is 0.
    return read({member_end, std::min(archive_end - member_end, limit)});
}

}  // namespace tovik
