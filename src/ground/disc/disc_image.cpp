/*
 * Finds and reads files in an ISO 9660 image, and serves replaced files through the same Extent
 * type. DiscImage::file turns a path into an extent, which read then fetches: offsets below
 * replaced_extent_base come from the stream, the others from the registry of replaced files. The
 * stream and the read counters are shared and guarded by disc_read_mutex. Beside this, each thread
 * notes the file it last read, so that DiscReadingScope and rethrow_naming_disc_read can add that
 * name to an error.
 */
#include "disc_image.h"
#include "disc_reading.h"

#include "disc_bytes.h"
#include "file_operations.h"
#include "mod_set.h"
#include "replaced_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <istream>
#include <optional>
#include <stdexcept>
#include <typeinfo>

namespace tovik {

std::mutex disc_read_mutex;

namespace {

constexpr std::uint64_t sector_size = 2048;
// Where the root folder's own directory record starts in the primary volume descriptor.
constexpr std::size_t root_record_at = 156;
// This and the next are bits of the flags in byte 25 of a directory record.
constexpr std::uint8_t directory_flag = 0x02;
constexpr std::uint8_t multi_extent_flag = 0x80;

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

// A replaced extent packs the file's registry index above bit 31 and the position in that file
// below it: base + (2 << 32) + 100 is index 2, position 100. The position is masked without
// subtracting the base, so the low 32 bits of the base must be zero.
std::uint64_t replaced_index(std::uint64_t offset) {
    return (offset - replaced_extent_base) >> 32;
}
std::uint64_t replaced_position(std::uint64_t offset) {
    return offset & 0xFFFFFFFFu;
}

// The fields of a directory record that the reader rejects: extended
// attributes, multi-extent files and interleaving.
void check_plain_record(std::span<const std::uint8_t> record) {
    // Byte 1 is the extended attribute length, 26 and 27 the interleave unit and gap. Reads up to
    // byte 27, so callers check the record length first.
    if (record[1] != 0 || (record[25] & multi_extent_flag) != 0 || record[26] != 0 ||
        record[27] != 0) {
        fail("Unsupported extended/interleaved/multi-extent ISO record");
    }
}

// The start sector is at byte 2 and the size in bytes at 10. Sector 20 becomes offset 40960; the
// product is taken in 64 bits because a 32-bit sector number times 2048 can overflow 32.
Extent record_extent(std::span<const std::uint8_t> record) {
    return {std::uint64_t{read_le32(record, 2)} * sector_size, read_le32(record, 10)};
}

bool valid_component(const std::string& c) {
    return !c.empty() && c != "." && c != ".." && c.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

DiscImage::DiscImage(std::istream& image_stream, std::uint64_t image_size)
    : stream(image_stream), size(image_size) {}

void DiscImage::check_extent(Extent extent) const {
    if (extent.offset < replaced_extent_base) {
        // Subtracting instead of adding avoids overflow: in an image of 100 bytes, offset 90 with
        // size 20 fails because 20 > 10.
        if (extent.offset <= size && extent.size <= size - extent.offset) {
            return;
        }
    } else {
        auto& registry = replaced_file_registry();
        const std::lock_guard lock(registry.mutex);
        // The index must be registered and the range must not run over into the next index's 4
        // GiB. The file's real length is not tested, as read fills with zeros past its end.
        if (replaced_index(extent.offset) < registry.files.size() &&
            extent.size <= (std::uint64_t{1} << 32) - replaced_position(extent.offset)) {
            return;
        }
    }
    fail("Disc extent outside ISO");
}

namespace {

// The file or disc member of the last read, and the member looked up in an
// archive in memory since; see last_disc_read.
thread_local std::string disc_read_file;
thread_local std::string disc_read_inner;
// Goes up with each note, so a scope can tell whether anything was read since it began.
thread_local std::uint64_t disc_read_count = 0;
// What the innermost reading stretch an error left had read; see
// DiscReadingScope.
thread_local std::string failed_disc_read;

}  // namespace

// Remembers how many exceptions were in flight and how many reads were noted, for the destructor
// to compare.
DiscReadingScope::DiscReadingScope()
    : exceptions_(std::uncaught_exceptions()), reads_(disc_read_count) {
    failed_disc_read.clear();
}

void DiscReadingScope::forget() {
    failed_disc_read.clear();
}

DiscReadingScope::~DiscReadingScope() {
    // More exceptions in flight than at the start means an error is leaving this scope. Comparing
    // counts also works for a scope created while another exception unwinds.
    if (std::uncaught_exceptions() <= exceptions_) {
        failed_disc_read.clear();  // a failure handled inside names nothing later
        return;
    }
    // Inner scopes end first, so a name already set comes from closer to the failure and is kept.
    // A scope that read nothing sets none.
    if (failed_disc_read.empty() && disc_read_count != reads_) failed_disc_read = last_disc_read();
}

// The file "A/B.DAT" with the inner member "c.ska" gives "A/B.DAT/c.ska".
std::string last_disc_read() {
    return disc_read_inner.empty() ? disc_read_file : disc_read_file + "/" + disc_read_inner;
}

void note_disc_read(const DiscPath& file, std::string_view member) {
    disc_read_file.clear();
    for (const std::string& component : file) {
        if (!disc_read_file.empty()) disc_read_file += '/';
        disc_read_file += component;
    }
    if (!member.empty()) {
        disc_read_file += '/';
        disc_read_file += member;
    }
    // The inner member belonged to the previous file and would be joined to the wrong one.
    disc_read_inner.clear();
    ++disc_read_count;
}

void note_archive_member(std::string_view member) {
    disc_read_inner.assign(member);
    ++disc_read_count;
}

// Call it only from a catch handler: the bare throw needs a current exception and ends the program
// without one. The message becomes "step: cause (reading file)".
void rethrow_naming_disc_read(std::string_view step) {
    try {
        throw;
    } catch (const std::exception& error) {
        // typeid on the reference gives the thrown type itself, and the match is exact. Derived
        // types such as std::system_error therefore go on unchanged, and handlers that look for
        // them still work.
        const std::type_info& type = typeid(error);
        if (type != typeid(std::runtime_error) && type != typeid(std::out_of_range) &&
            type != typeid(std::invalid_argument) && type != typeid(std::length_error) &&
            type != typeid(std::range_error) && type != typeid(std::overflow_error)) {
            throw;
        }
        if (failed_disc_read.empty()) throw;
        const std::string read = std::move(failed_disc_read);
        // A moved-from string has an unspecified value, so it is cleared explicitly.
        failed_disc_read.clear();
        throw std::runtime_error(std::string(step) + ": " + error.what() + " (reading " + read +
                                 ")");
    }
}

// The unlimited flag lifts only the max_disc_read cap; the extent must still lie within the image.
std::vector<std::uint8_t> DiscImage::read_iso(Extent extent, bool unlimited) {
    check_extent(extent);
    if (extent.offset >= replaced_extent_base) {
        // Replaced files are served by `read`; the image file holds nothing there.
        fail("Disc extent outside ISO");
    }
    if (!unlimited && extent.size > max_disc_read) {
        fail("Disc read exceeds prototype allocation limit");
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> bytes(extent.size);
    // Seek and read share one stream position, so both stay under the lock; another thread's seek
    // in between would yield the wrong bytes. The clock started earlier, so waiting for the lock
    // counts as read time.
    const std::lock_guard lock(disc_read_mutex);
    // A failure left on the stream by an earlier user would make the seek fail too.
    stream.clear();
    if (!stream.seekg(static_cast<std::streamoff>(extent.offset))) {
        stream.clear();
        fail("Could not seek in ISO");
    }
    if (extent.size != 0) {
        stream.read(reinterpret_cast<char*>(bytes.data()),
                    static_cast<std::streamsize>(extent.size));
        // A short read is an error, and the stream state is reset before throwing for the next
        // user.
        if (static_cast<std::uint64_t>(stream.gcount()) != extent.size) {
            stream.clear();
            fail("Short ISO read");
        }
    }
    // Reached only by complete reads, and still under the lock that guards the counters.
    ++reads;
    bytes_read += extent.size;
    read_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return bytes;
}

std::vector<std::uint8_t> DiscImage::read(Extent extent) {
    if (extent.offset < replaced_extent_base) {
        return read_iso(extent, false);
    }
    check_extent(extent);
    if (extent.size > max_disc_read) {
        fail("Disc read exceeds prototype allocation limit");
    }
    // The shared pointer is copied under the registry lock and keeps the bytes alive after it is
    // released, so the copying below holds no lock. The block also ends that lock before
    // disc_read_mutex is taken.
    std::shared_ptr<const std::vector<std::uint8_t>> file;
    {
        auto& registry = replaced_file_registry();
        const std::lock_guard lock(registry.mutex);
        file = registry.files.at(replaced_index(extent.offset));
    }
    // Bytes past the end of the replaced file read as zero.
    std::vector<std::uint8_t> bytes(extent.size);
    const std::uint64_t position = replaced_position(extent.offset);
    if (file && position < file->size()) {
        // Reading 4 bytes at position 8 of a 10-byte file copies 2 and leaves 2 zeros.
        const std::uint64_t count = std::min<std::uint64_t>(extent.size, file->size() - position);
        std::memcpy(bytes.data(), file->data() + position, count);
    }
    const std::lock_guard lock(disc_read_mutex);
    ++reads;
    bytes_read += extent.size;
    return bytes;
}

// The first byte of a record is its own length and must match the span. 34 is the minimum: 33
// fixed bytes and a name of at least one.
Extent parse_iso_directory_record(std::span<const std::uint8_t> record) {
    if (record.size() < 34 || record[0] != record.size()) {
        fail("Invalid ISO directory record");
    }
    check_plain_record(record);
    return record_extent(record);
}

namespace {

struct IsoEntry {
    Extent extent;
    bool directory = true;
};

// Calls `visit(name, extent, directory)` for each record of the folder at
// `directory_extent` but its self and parent records.
template <class Visit>
void visit_iso_directory(DiscImage& image, Extent directory_extent, Visit visit) {
    const std::vector<std::uint8_t> directory = image.read(directory_extent);
    std::uint64_t position = 0;
    while (position < directory.size()) {
        const std::uint8_t length = directory[position];
        if (length == 0) {
            // Records do not cross sectors, so a zero length means the rest of this one is
            // padding. From position 2000 the walk goes on at 2048.
            position = (position / sector_size + 1) * sector_size;
            continue;
        }
        // A record must end within both the folder and its sector.
        if (length > directory.size() - position || length > sector_size - position % sector_size) {
            fail("Truncated ISO directory record");
        }
        if (length < 34) {
            fail("Invalid ISO directory record");
        }
        const std::span<const std::uint8_t> record(directory.data() + position, length);
        check_plain_record(record);
        const Extent extent = record_extent(record);
        image.check_extent(extent);
        const std::uint8_t name_length = record[32];
        if (name_length > length - 33) {
            fail("Truncated ISO filename");
        }
        // The one-byte names 0 and 1 stand for the folder itself and its parent.
        const bool self_or_parent = name_length == 1 && (record[33] == 0 || record[33] == 1);
        if (!self_or_parent) {
            std::string_view name(reinterpret_cast<const char*>(record.data() + 33), name_length);
            // Drops the version suffix, so "A.DAT;1" is visited as "A.DAT"; without a semicolon
            // the whole name stays. The view points into the local buffer, so a visitor must copy
            // a name it keeps.
            name = name.substr(0, name.find(';'));
            visit(name, extent, (record[25] & directory_flag) != 0);
        }
        position += length;
    }
}

// The entry a path names, the root folder for no components.
IsoEntry find_iso_entry(DiscImage& image, const DiscPath& components) {
    // Starts at the root and descends one folder per component, reading each folder afresh.
    IsoEntry current{image.iso_root_directory(), true};
    for (std::size_t depth = 0; depth < components.size(); ++depth) {
        if (!current.directory) {
            fail("Unexpected ISO file/directory kind");
        }
        const std::string& wanted = components[depth];
        if (!valid_component(wanted)) {
            fail("Invalid ISO path component");
        }
        std::optional<IsoEntry> match;
        visit_iso_directory(image, current.extent,
                            [&](std::string_view name, Extent extent, bool directory) {
                                if (name != wanted) return;
                                // The visit goes on after a match, so a second entry of the same
                                // name is an error rather than silently losing to the first. Names
                                // are compared with case.
                                if (match) {
                                    fail("Ambiguous ISO path component");
                                }
                                match = IsoEntry{extent, directory};
                            });
        if (!match) {
            throw std::runtime_error("ISO file component not found: " + wanted);
        }
        current = *match;
    }
    return current;
}

}  // namespace

Extent DiscImage::iso_root_directory() {
    std::optional<std::vector<std::uint8_t>> descriptor;
    // Volume descriptors start at sector 16. The search ends at the primary one (type 1), the
    // terminator (type 255), sector 255 or the end of the image.
    for (std::uint64_t sector = 16; sector < 256 && sector < size / sector_size; ++sector) {
        auto bytes = read({sector * sector_size, sector_size});
        if (std::memcmp(bytes.data() + 1, "CD001", 5) != 0) {
            fail("Expected a plain ISO9660 image");
        }
        if (bytes[0] == 1) {
            descriptor = std::move(bytes);
            break;
        }
        if (bytes[0] == 255) {
            break;
        }
    }
    if (!descriptor) {
        fail("ISO primary volume descriptor not found");
    }

    const std::uint8_t root_length = (*descriptor)[root_record_at];
    // A length byte (at most 255) always fits in the sector after byte 156.
    static_assert(255 <= sector_size - root_record_at);
    // Comes before the flag test so that byte 25 lies within the span.
    if (root_length < 34) {
        fail("Invalid ISO root record");
    }
    const std::span<const std::uint8_t> root(descriptor->data() + root_record_at, root_length);
    if ((root[25] & directory_flag) == 0) {
        fail("ISO root is not a directory");
    }
    const Extent extent = parse_iso_directory_record(root);
    check_extent(extent);
    return extent;
}

Extent DiscImage::resolve_iso_path(const DiscPath& components) {
    if (components.empty()) {
        fail("Empty ISO path");
    }
    const IsoEntry entry = find_iso_entry(*this, components);
    if (entry.directory) {
        fail("Unexpected ISO file/directory kind");
    }
    return entry.extent;
}

// Lists the entries in the order they are recorded; an empty path lists the root.
std::vector<DiscDirectoryEntry> DiscImage::iso_directory(const DiscPath& components) {
    const IsoEntry entry = find_iso_entry(*this, components);
    if (!entry.directory) {
        fail("Unexpected ISO file/directory kind");
    }
    std::vector<DiscDirectoryEntry> entries;
    visit_iso_directory(*this, entry.extent,
                        [&](std::string_view name, Extent extent, bool directory) {
                            entries.push_back({std::string(name), directory, extent.size});
                        });
    return entries;
}

bool DiscImage::is_iso_directory(const DiscPath& components) {
    iso_root_directory();  // an image that is none fails here, not as "no folder"
    try {
        return find_iso_entry(*this, components).directory;
    } catch (const std::exception&) {
        // With the root already read, a failure on the way down, such as a missing component,
        // counts as no folder.
        return false;
    }
}

Extent DiscImage::file(const DiscPath& components) {
    // Noted before the lookup, so that a path that fails to resolve is named in the error.
    note_disc_read(components);
    // The path is resolved on the disc even when a mod set is active, so a file the disc lacks
    // fails before the overlay is asked.
    const Extent disc = resolve_iso_path(components);
    if (disc_only.load()) {
        return disc;
    }
    const mods::ModSet* set = mods::active_mod_set();
    if (set == nullptr) {
        return disc;
    }
    const Extent replaced = overlay_replaced_file(*this, components, disc, *set);
    note_disc_read(components);  // the overlay may have read other files
    return replaced;
}

void write_extracted_script(const std::filesystem::path& path,
                            std::span<const std::uint8_t> bytes) {
    // The words say what failed; the file and the cause say where and why.
    errno = 0;
    // Replaces an existing file. errno is zeroed first so that a value left by an earlier call is
    // not reported as the cause.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        throw std::runtime_error(file_failure("Cannot create extracted script", path, errno));
    }
    errno = 0;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the stream is tested after it; a full disk may show only at
    // this point.
    out.close();
    if (!out) {
        throw std::runtime_error(file_failure("Failed to write extracted script", path, errno));
    }
}

}  // namespace tovik
