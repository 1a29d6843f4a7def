/*
 * Resolves effect texture names to list positions and reads 16-bit header fields from raw bytes.
 */
#include "effect_texture_lookups.h"

namespace tovik::play {

std::function<std::int32_t(const std::string& name)> specfx_texture_handle(
    std::vector<std::string>& texture_names, const std::set<std::string>& members) {
    return [&texture_names, &members](const std::string& name) -> std::int32_t {
        std::string key = name;
        for (char& c : key) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (!members.contains(key)) return -1;
        // The handle is a position, so entries must not be removed or reordered afterwards. With
        // three names already listed, a match gets 3.
        texture_names.push_back(std::move(key));
        return static_cast<std::int32_t>(texture_names.size() - 1);
    };
}

std::uint16_t tdx_header_u16(const std::vector<std::uint8_t>& member, std::uint64_t offset) {
    const auto at = static_cast<std::size_t>(offset);
    // Bytes 0x34 and 0x12 give 0x34 + 256 * 0x12 = 0x1234.
    return static_cast<std::uint16_t>(member[at] + 256u * member[at + 1]);
}

}  // namespace tovik::play
