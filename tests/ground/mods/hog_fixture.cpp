/*
 * Lays out a HOG archive in memory: a 20-byte header, count + 1 offsets, the zero-terminated names
 * and the member data, with the header filled in once the names have fixed where the data starts.
 */
#include "binary_writer.h"
#include "hog_fixture.h"

#include "mods_test_support.h"

namespace tovik::mods_test {

std::vector<std::uint8_t> make_hog(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members,
    std::uint32_t alignment, const std::vector<std::uint8_t>& trailing) {
    const auto count = static_cast<std::uint32_t>(members.size());
    const std::uint32_t table = 20;
    const std::uint32_t names = table + 4 * (count + 1);
    std::vector<std::uint8_t> hog(names);
    for (const auto& member : members) {
        hog.insert(hog.end(), member.first.begin(), member.first.end());
        hog.push_back(0);
    }
    const auto data = static_cast<std::uint32_t>(hog.size());
    put_u32_at(hog, 0, 0x21474F48);
    put_u32_at(hog, 4, count);
    put_u32_at(hog, 8, table);
    put_u32_at(hog, 12, names);
    put_u32_at(hog, 16, data);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Offset 0 needs no padding. With alignment 4 and a 5-byte first member, the second starts
        // at 8; alignment must not be zero once there are two members.
        if (i > 0) {
            while ((hog.size() - data) % alignment != 0) {
                hog.push_back(0);
            }
        }
        put_u32_at(hog, table + 4 * i, static_cast<std::uint32_t>(hog.size() - data));
        hog.insert(hog.end(), members[i].second.begin(), members[i].second.end());
    }
    // The closing offset is taken before the trailing bytes are added, so they lie outside the
    // last member.
    put_u32_at(hog, table + 4 * count, static_cast<std::uint32_t>(hog.size() - data));
    hog.insert(hog.end(), trailing.begin(), trailing.end());
    return hog;
}

}  // namespace tovik::mods_test
