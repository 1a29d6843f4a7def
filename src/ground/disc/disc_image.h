#pragma once
// The player's disc image: a plain ISO 9660 image with 2048-byte sectors.
// Paths (lists of components as the disc stores them, such as {"GAMEDATA",
// "COMMON", "STRINGS.DAT"}) resolve to byte ranges of the image, which are
// read into memory; HOG archives on the disc are read member by member.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// A byte range. Offsets below 2^40 lie in the image; an offset at or above
// 2^40 names a replaced file held in memory: (offset - 2^40) >> 32 is its
// index among the replaced files and the low 32 bits a position inside it.
struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;

    friend bool operator==(const Extent&, const Extent&) = default;
};

inline constexpr std::uint64_t replaced_extent_base = std::uint64_t{1} << 40;

// The largest single read; larger files are read in pieces (HOG members).
inline constexpr std::uint64_t max_disc_read = 0x1000000;

// One member of a HOG archive with its place in the image or replaced file.
struct HogEntry {
    std::string name;
    Extent extent;

    friend bool operator==(const HogEntry&, const HogEntry&) = default;
};

using DiscPath = std::vector<std::string>;

// One entry of a folder of the image, as the disc names it (without ";1").
struct DiscDirectoryEntry {
    std::string name;
    bool directory = false;
    std::uint64_t size = 0;

    friend bool operator==(const DiscDirectoryEntry&, const DiscDirectoryEntry&) = default;
};

// Held while any image's stream is positioned and read and while the read
// counters of any image change. May be taken while the replaced-file
// registry's lock is held, never the other way round.
extern std::mutex disc_read_mutex;

struct DiscImage {
    // The stream stays owned by the caller and must outlive the image.
    DiscImage(std::istream& stream, std::uint64_t size);

    std::istream& stream;
    std::uint64_t size;
    std::uint64_t reads = 0;       // completed reads
    std::uint64_t bytes_read = 0;  // sum of their sizes
    double read_seconds = 0.0;     // time in reads of the image file, waits included
    // While set, mods never replace what `file` finds. Any thread may switch
    // it while others call `file`.
    std::atomic<bool> disc_only{false};

    // The extent of a file: resolved on the disc, then replaced by the mods'
    // overlay when a mod set is active and the image is not disc-only.
    Extent file(const DiscPath& components);

    // Exactly `extent.size` bytes, at most 16 MiB per call.
    std::vector<std::uint8_t> read(Extent extent);

    // Reads the image file; `unlimited` lifts the 16 MiB limit for the
    // overlay that rebuilds replaced files.
    std::vector<std::uint8_t> read_iso(Extent extent, bool unlimited);

    // Fails with "Disc extent outside ISO" for a range that lies outside the
    // image or outside the window of a registered replaced file.
    void check_extent(Extent extent) const;

    // The extent of a file on the disc itself.
    Extent resolve_iso_path(const DiscPath& components);

    // The extent of the root folder from the primary volume descriptor; fails
    // with "Expected a plain ISO9660 image" or "ISO primary volume descriptor
    // not found" for a file that is no ISO 9660 image.
    Extent iso_root_directory();

    // The entries of a folder of the disc itself (the root for no
    // components), in the disc's order; fails as resolve_iso_path does, and
    // with "Unexpected ISO file/directory kind" when the path names a file.
    std::vector<DiscDirectoryEntry> iso_directory(const DiscPath& components);

    // Whether the disc itself holds a folder at this path (false for a file
    // or nothing); an image that is no ISO 9660 image fails as above.
    bool is_iso_directory(const DiscPath& components);

    // HOG archives, each named by its path as for `file`.
    Extent hog_member(const DiscPath& archive, std::string_view name);
    std::vector<std::uint8_t> read_hog_member(const DiscPath& archive, std::string_view name);
    std::vector<std::string> hog_index(const DiscPath& archive);
    std::vector<HogEntry> hog_entries(const DiscPath& archive);
    // At most `limit` bytes that follow the member inside its archive.
    std::vector<std::uint8_t> read_after_hog_member(const DiscPath& archive, std::string_view name,
                                                    std::uint64_t limit);
};

// What this thread's disc reads last asked for, as a disc path the mod tool
// takes: the file's components, then the HOG member read from the disc, then
// the member last looked up in an archive held in memory, joined with "/"
// ("GAMEDATA/TESTLVL/DATA.HOG/FLOOR.HOG/FLOOR.COL"); empty before any read.
std::string last_disc_read();

// A file, or a member of the archive `file`, read from the disc: the record
// starts afresh.
void note_disc_read(const DiscPath& file, std::string_view member = {});

// A member looked up in an archive read into memory: it ends the record,
// in place of the one looked up before.
void note_archive_member(std::string_view member);

// Inside a catch block: a standard error (std::runtime_error and its plain
// kin, not a type of its own such as a lost device) that left a
// DiscReadingScope (disc_reading.h) raised again as one naming the step and
// what was being read: "<step>: <message> (reading <path>)"; any other
// exception raised again unchanged.
[[noreturn]] void rethrow_naming_disc_read(std::string_view step);

// The extent {LBA * 2048, data length} of one ISO 9660 directory record.
Extent parse_iso_directory_record(std::span<const std::uint8_t> record);

// Stores the bytes as the whole content of the file, creating or truncating it.
// Fails with "Cannot create extracted script" or "Failed to write extracted
// script", the path and the cause in brackets.
void write_extracted_script(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace tovik
