#pragma once
// Classic ZIP archives of mods, read as if they were folders: an archive's
// central directory is checked once and kept in memory, the archive is
// registered under its absolute path, and a path below that path names a
// member. Stored and deflated members, at most 2 GiB each, with names unique
// without regard to ASCII case; no zip64, multi-part or encrypted archives.
// Every whole member read is checked against its CRC-32. Errors read
// "Mod archive <file name>: ...".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::mods {

struct ZipArchive {
    struct Member {
        std::string name;          // "/" separators; never empty, never a folder
        std::uint16_t method = 0;  // 0 stored, 8 deflate
        std::uint32_t crc32 = 0;
        std::uint32_t compressed_size = 0;
        std::uint32_t size = 0;
        std::uint32_t header_offset = 0;
    };

    std::filesystem::path path;
    std::vector<Member> members;  // sorted by name, byte order

    // Exact name first, then without regard to ASCII case; "\" counts as "/".
    const Member* find_member(std::string_view name) const;
};

// Reads and checks the archive's directory without registering it.
std::shared_ptr<ZipArchive> read_zip_directory(const std::filesystem::path& path);

// Reads the directory and registers the archive under its absolute path,
// replacing an archive registered there before. The image file readers then
// read the paths inside it from its members too.
std::shared_ptr<ZipArchive> open_zip_archive(const std::filesystem::path& path);

// The registered archive whose path leads path, with the rest of the path in
// member; with whole_archive the archive's own path counts (member empty).
std::shared_ptr<ZipArchive> locate_zip_path(const std::filesystem::path& path, std::string& member,
                                            bool whole_archive);

// The registry's key of a path: lexically normal, UTF-8, "/" separators,
// ASCII letters lowered.
std::string zip_path_key(const std::filesystem::path& path);

// A member of a registered archive, or else a regular file on disk.
bool mod_path_is_file(const std::filesystem::path& path);

// Every file below folder, inside an archive or on disk, sorted.
std::vector<std::filesystem::path> list_mod_files(const std::filesystem::path& folder);

// The member's checked bytes, or none when path is not inside a registered
// archive (the caller reads the disk then). check_size sees the member's
// declared size before anything is read, and raises to refuse it.
std::optional<std::vector<std::uint8_t>> read_zip_member(
    const std::filesystem::path& path, const std::function<void(std::uint64_t)>& check_size = {});

std::vector<std::uint8_t> read_zip_member_bytes(const std::filesystem::path& archive,
                                                std::string_view member);

// At most limit leading bytes; a stored member's prefix is read alone and
// without the CRC check.
std::vector<std::uint8_t> read_zip_member_prefix(const std::filesystem::path& archive,
                                                 std::string_view member, std::uint64_t limit);

// At most limit bytes of the member's data as stored (compressed if deflated).
std::vector<std::uint8_t> read_zip_stored_bytes(const std::filesystem::path& archive,
                                                std::string_view member, std::uint64_t limit);

// The same reads for a member of an archive in hand.
std::vector<std::uint8_t> read_member_bytes(const ZipArchive& archive,
                                            const ZipArchive::Member& member);
std::vector<std::uint8_t> read_member_stored_bytes(const ZipArchive& archive,
                                                   const ZipArchive::Member& member,
                                                   std::uint64_t limit);

// The name with "\" turned into "/"; error gets "a NUL byte in the member
// name" (the name then comes back with each NUL shown as "\0"), "an absolute
// or empty member name" or "an empty, '.' or '..' path component", or stays
// empty.
std::string check_zip_member_name(std::string name, std::string& error);

bool has_zip_extension(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_from_path(const std::filesystem::path& path);
// ".mp4", ".m4v", ".mov", ".m2v" or ".mvx", in any case.
bool is_movie_file_name(std::string_view name);

}  // namespace tovik::mods
