#pragma once
// The derived-data cache: the animation graphs and actor tunings that the
// console program built at start-up with constructor code, extracted once from
// the disc's boot executable and animation archives into four text files of a
// folder, with a stamp naming the supported disc they were built for.

#include "disc_identity.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {
struct DiscImage;
}

namespace tovik::derived {

// The four files of a cache folder, always in this order.
struct DerivedDataPaths {
    std::filesystem::path graph;              // graph.manifest
    std::filesystem::path female_graph;       // female.manifest
    std::filesystem::path actor_tuning;       // actor.tuning
    std::filesystem::path navigation_tuning;  // navigation.tuning

    friend bool operator==(const DerivedDataPaths&, const DerivedDataPaths&) = default;
};

// The four texts of a cache, complete in memory before anything is written.
struct DerivedTexts {
    std::string graph;
    std::string female_graph;
    std::string actor_tuning;
    std::string navigation_tuning;
};

DerivedDataPaths derived_data_paths(const std::filesystem::path& folder);

class ElfImage;
struct ClipInfo;

// The four texts from the boot executable, the clip archive's headers and the
// two motion lists ("MALE.SKAS", then "FEMALE.SKAS"); the manifests carry the
// identity's digests as their provenance.
DerivedTexts build_derived_texts(const ElfImage& image, const std::vector<ClipInfo>& clips,
                                 std::span<const std::uint8_t> male_motions,
                                 std::span<const std::uint8_t> female_motions,
                                 const DiscIdentity& identity);

// Builds the four texts from the disc's own files (mods are bypassed for the
// run and the disc's switch restored afterwards), then writes the cache.
// Nothing is written when the boot executable or any text fails.
DerivedDataPaths build_derived_data(DiscImage& disc, const DiscIdentity& identity,
                                    const std::filesystem::path& folder);

// Writes a cache folder: creates it, deletes the stamp, writes the four files
// with CR LF line ends, then the stamp, so that a write cut short leaves the
// cache stale. Each file is flushed to the disk and the folder synced after
// the stamp's removal, before its writing and after it, so that a power cut
// never leaves a stamp without the files it vouches for.
DerivedDataPaths write_derived_data(const std::filesystem::path& folder, const DerivedTexts& texts,
                                    const DiscIdentity& identity);

// True when all four files are regular files and the stamp beside them is
// exactly the one the identity gives. Missing files or stamp answer false.
bool derived_data_current(const DerivedDataPaths& paths, const DiscIdentity& identity);

// The stamp's text: the version line and the identity's two digests.
std::string derived_stamp_text(const DiscIdentity& identity);

// The text's bytes as the whole file (raw, truncating), flushed to the disk.
// Fails with "Cannot write " (the file could not be opened) or "Write
// failed: " followed by the path, ": " and the cause.
void write_derived_file(const std::filesystem::path& path, std::string_view text);

// Every line feed becomes carriage return and line feed.
std::string to_crlf(std::string_view text);

// A double-quoted string with backslash escapes; a byte of 0x80 or above
// fails with "Derived data: non-ASCII name".
std::string quote_manifest_string(std::string_view bytes);

// The value rounded to single precision, printed as C's "%.9g".
std::string format_real(double value);

// The value printed as C's "%#x": 0x and lower-case hex digits, zero as 0.
std::string format_address(std::uint32_t value);

// Lower-case hexadecimal SHA-256 of a byte block.
std::string sha256_of_bytes(std::span<const std::uint8_t> bytes);

}  // namespace tovik::derived
