#pragma once
// Writes classic ZIP archives that the mods' reader accepts: no zip64, extra
// fields, comments or timestamps (every member dated 1980-01-01), members in
// byte order of their names, each stored or compressed with our one-block
// fixed-Huffman deflate, whichever is smaller. Archives are written beside
// the target with ".tmp" appended and then moved over it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::mods {

struct ZipEntry {
    std::string name;          // "/" separators
    std::uint16_t method = 0;  // 0 stored, 8 deflate
    std::uint32_t crc32 = 0;
    std::uint32_t size = 0;          // uncompressed
    std::vector<std::uint8_t> data;  // as stored
};

// Stored or deflated, whichever is smaller; movie files are always stored.
ZipEntry make_zip_entry(std::string name, std::vector<std::uint8_t> bytes);

// One final deflate block with the fixed Huffman codes (greedy LZ77, hash
// chains of at most 64 steps over a 32 KiB window).
std::vector<std::uint8_t> deflate_fixed(std::span<const std::uint8_t> bytes);

// Turns "\" into "/" in every name and refuses bad, folder and repeated
// (without regard to ASCII case) names with "Cannot pack ...".
void check_zip_entry_names(const std::vector<ZipEntry*>& entries);

// The whole archive; the entries are sorted by name first.
std::vector<std::uint8_t> build_zip(std::vector<ZipEntry> entries);

// Writes path + ".tmp" and moves it over path, so a failure leaves the old
// file whole and no temporary behind: "Cannot write <path>.tmp" or "Cannot
// replace <path>: <reason>".
void write_file_replacing(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The two halves of write_file_replacing, for a caller that checks the new
// file before it replaces the old: path + ".tmp" written (removed again and
// "Cannot write <path>.tmp" on failure) and returned; then moved over path
// ("Cannot replace <path>: <reason>", the temporary removed).
std::filesystem::path write_temporary_file(const std::filesystem::path& path,
                                           std::span<const std::uint8_t> bytes);
void replace_with_temporary(const std::filesystem::path& temporary,
                            const std::filesystem::path& path);

// The archive's bytes written with write_file_replacing.
void write_zip_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

void pack_zip(const std::filesystem::path& path,
              std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files);

// Writes the archive again with one member replaced (or added), every other
// member copied as stored, and registers the new directory.
void replace_zip_member(const std::filesystem::path& archive, std::string_view member,
                        std::vector<std::uint8_t> bytes);

}  // namespace tovik::mods
