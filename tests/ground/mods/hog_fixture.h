#pragma once
// HOG archives for the mods tests, with the members' offsets relative to the
// data area padded to a chosen alignment and bytes after the last member.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tovik::mods_test {

std::vector<std::uint8_t> make_hog(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members,
    std::uint32_t alignment, const std::vector<std::uint8_t>& trailing = {});

}  // namespace tovik::mods_test
