/*
 * Builds a HOG archive in memory from named members: a 20-byte header, a table of count + 1
 * offsets, the zero-terminated names, then the data and any trailing bytes.
 */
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
    put32(hog, 0, 0x21474F48);
    put32(hog, 4, count);
    put32(hog, 8, table);
    put32(hog, 12, names);
    put32(hog, 16, data);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Padding is measured from the start of the data, so alignment must not be 0 with two or
        // more members. At alignment 4, members of 3 and 5 bytes get offsets 0 and 4, and the
        // closing offset is 9.
        if (i > 0) {
            while ((hog.size() - data) % alignment != 0) {
                hog.push_back(0);
            }
        }
        put32(hog, table + 4 * i, static_cast<std::uint32_t>(hog.size() - data));
        hog.insert(hog.end(), members[i].second.begin(), members[i].second.end());
    }
    put32(hog, table + 4 * count, static_cast<std::uint32_t>(hog.size() - data));
    hog.insert(hog.end(), trailing.begin(), trailing.end());
    return hog;
}

}  // namespace tovik::mods_test
