/*
 * Builds a whole disc image in memory in two passes. The first gives every directory and file its
 * sector number, which fixes the final size. The second fills a zeroed buffer with directory
 * records, file bytes and the volume descriptors. Numbering has to finish first, because directory
 * records and the primary descriptor point at sectors that are filled later.
 */
#pragma once
// A plain ISO 9660 image written by the tests themselves, for builds where
// xorriso cannot run (the Windows build under Wine): the primary volume
// descriptor at sector 16, its terminator, one sector per directory (root
// first, then in path order) and the files on sector boundaries in the
// order given.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "disc_image.h"

namespace tovik::shost_test {

using DiscFiles = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// Stores the value twice in eight bytes, low byte first and then high byte first: 0x12 becomes 12
// 00 00 00 00 00 00 12. The buffer must already reach at + 8, since nothing here grows it.
inline void put_both_endian32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        out[at + 7 - i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// One directory record at `at`; returns its length.
inline std::size_t put_iso_record(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t lba,
                                  std::uint32_t size, bool directory, const std::string& name) {
    // Rounds 33 fixed bytes plus the name up to an even length: a one-byte name gives 34, the
    // ten-byte "WEPS.BNK;1" gives 44.
    const std::size_t length = (33 + name.size() + 1) / 2 * 2;
    out[at] = static_cast<std::uint8_t>(length);
    put_both_endian32(out, at + 2, lba);
    put_both_endian32(out, at + 10, size);
    out[at + 25] = directory ? 2 : 0;
    out[at + 28] = 1;  // volume sequence number, both-endian 16 bits
    out[at + 31] = 1;
    out[at + 32] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 33));
    return length;
}

// The image, and in `extents` every file's {byte position, size} by path.
inline std::vector<std::uint8_t> write_plain_iso(const DiscFiles& files,
                                                 std::map<std::string, Extent>& extents) {
    constexpr std::uint32_t kSector = 2048;
    // The empty string is the root; it sorts before every other path, so it takes sector 18, the
    // first after the terminator. Every prefix is inserted, so "A/B/C.X" yields both "A" and "A/B"
    // and each parent has a sector.
    std::set<std::string> directories = {""};
    for (const auto& [path, bytes] : files)
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            directories.insert(path.substr(0, slash));
    std::map<std::string, std::uint32_t> directory_lba;
    std::uint32_t next = 18;
    for (const std::string& directory : directories) directory_lba[directory] = next++;
    std::map<std::string, std::uint32_t> file_lba;
    for (const auto& [path, bytes] : files) {
        file_lba[path] = next;
        // An empty file still takes one sector, so no two entries share a start; 2049 bytes take
        // two.
        next += std::max<std::uint32_t>(
            1, static_cast<std::uint32_t>((bytes.size() + kSector - 1) / kSector));
        extents[path] = {std::uint64_t{file_lba[path]} * kSector, bytes.size()};
    }
    std::vector<std::uint8_t> image(std::size_t{next} * kSector);
    const auto parent_of = [](const std::string& path) {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    };
    const auto leaf_of = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    for (const std::string& directory : directories) {
        std::size_t at = std::size_t{directory_lba[directory]} * kSector;
        at += put_iso_record(image, at, directory_lba[directory], kSector, true,
                             std::string(1, '\0'));
        // The second record names the parent; the root names itself.
        at +=
            put_iso_record(image, at, directory_lba[directory.empty() ? "" : parent_of(directory)],
                           kSector, true, std::string(1, '\1'));
        // The root is its own parent by parent_of, so without the empty check it would be listed
        // as its own child.
        for (const std::string& child : directories)
            if (!child.empty() && child != directory && parent_of(child) == directory)
                at +=
                    put_iso_record(image, at, directory_lba[child], kSector, true, leaf_of(child));
        // Only the name on the disc carries the ";1" version; the keys of `extents` keep the plain
        // path.
        for (const auto& [path, bytes] : files)
            if (parent_of(path) == directory)
                at += put_iso_record(image, at, file_lba[path],
                                     static_cast<std::uint32_t>(bytes.size()), false,
                                     leaf_of(path) + ";1");
    }
    for (const auto& [path, bytes] : files)
        std::copy(
            bytes.begin(), bytes.end(),
            image.begin() + static_cast<std::ptrdiff_t>(std::size_t{file_lba[path]} * kSector));
    const std::size_t pvd = 16 * kSector;
    image[pvd] = 1;
    std::copy_n("CD001", 5, image.begin() + pvd + 1);
    image[pvd + 6] = 1;
    // After the numbering `next` is the count of all sectors, which is the volume's size.
    put_both_endian32(image, pvd + 80, next);
    put_iso_record(image, pvd + 156, directory_lba[""], kSector, true, std::string(1, '\0'));
    image[17 * kSector] = 255;
    std::copy_n("CD001", 5, image.begin() + 17 * kSector + 1);
    image[17 * kSector + 6] = 1;
    return image;
}

}  // namespace tovik::shost_test
