/*
 * Reads a HOG member and, in archives of one particular name, lengthens it with the archive bytes
 * that follow when its header declares more than the directory gives. The joined bytes and the
 * starts of later ".TDX" members within them go to tdx_member_bytes, which makes the result.
 */
#include "hog_member_full.h"

#include "tdx_decoder.h"

namespace tovik {

namespace {

// Little-endian, built from the highest byte down. It checks no bounds; the caller's 64-byte
// minimum covers both fields read.
std::uint64_t le(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int k = size - 1; k >= 0; --k) value = (value << 8) | bytes[at + k];
    return value;
}

}  // namespace

std::vector<std::uint8_t> read_hog_member_full(DiscImage& image, const DiscPath& archive,
                                               std::string_view member) {
    std::vector<std::uint8_t> bytes = image.read_hog_member(archive, member);
    if (archive.empty() || archive.back() != "NPCTEX.HOG" || bytes.size() < 64) return bytes;
    // For example, 4 entries of 16384 bytes declare 65536 + 64 = 65600 bytes.
    const std::uint64_t declared = le(bytes, 56, 4) * le(bytes, 34, 2) + 64;
    if (bytes.size() >= declared) return bytes;

    const std::uint64_t own_size = bytes.size();
    const std::vector<std::uint8_t> after =
        image.read_after_hog_member(archive, member, declared - own_size);
    std::vector<std::uint8_t> longer = bytes;
    longer.insert(longer.end(), after.begin(), after.end());

    // Later ".TDX" members that start inside the longer read, relative to
    // this member's start.
    std::vector<std::uint64_t> positions;
    const std::vector<HogEntry> entries = image.hog_entries(archive);
    std::uint64_t start = 0;
    bool seen = false;
    for (const HogEntry& entry : entries) {
        if (!seen) {
            if (entry.name == member) {
                seen = true;
                start = entry.extent.offset;
            }
            continue;
        }
        const std::string_view name = entry.name;
        const bool tdx = name.size() >= 4 && name.substr(name.size() - 4) == ".TDX";
        // Testing against `start` first keeps the unsigned subtraction from wrapping.
        // longer.size() can be below `declared` when the archive ends early.
        if (tdx && entry.extent.offset >= start && entry.extent.offset - start < longer.size()) {
            positions.push_back(entry.extent.offset - start);
        }
    }
    return tdx_member_bytes(longer, 0, own_size, positions);
}

}  // namespace tovik
