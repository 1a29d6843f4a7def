#include "graph_fixture.h"
#include "binary_writer.h"

#include "derived_fixtures.h"
#include "graph_manifest_writer.h"
#include "hog_archive.h"

#include <stdexcept>

namespace tovik::derived_test {

const std::vector<std::uint8_t>& graph_executable() {
    return fixture("graph.elf");
}

std::uint32_t graph_symbol(std::string_view name) {
    return symbol(name, "graph.symbols");
}

void patch_word(std::vector<std::uint8_t>& executable, std::uint32_t address, std::uint32_t word) {
    const derived::ElfImage image{std::vector<std::uint8_t>(executable)};
    const std::span<const std::uint8_t> at = image.bytes_at(address, 4);
    const auto offset = static_cast<std::size_t>(at.data() - image.bytes().data());
    put_u32_at(executable, offset, word);
}

std::vector<std::uint8_t> hog_member_bytes(const std::vector<std::uint8_t>& archive,
                                           std::string_view member) {
    const Extent extent = find_hog_member(archive, archive.size(), member);
    return std::vector<std::uint8_t>(
        archive.begin() + static_cast<std::ptrdiff_t>(extent.offset),
        archive.begin() + static_cast<std::ptrdiff_t>(extent.offset + extent.size));
}

std::vector<derived::ClipInfo> fixture_clips() {
    const std::vector<std::uint8_t>& archive = fixture("SKA.HOG");
    std::vector<derived::ClipInfo> clips;
    for (const HogEntry& entry : parse_hog_entries(archive, archive.size())) {
        const std::vector<std::uint8_t> member = hog_member_bytes(archive, entry.name);
        clips.push_back(derived::read_clip_header(entry.name, member));
    }
    return clips;
}

std::vector<std::uint8_t> motion_list(std::string_view member) {
    return hog_member_bytes(fixture("SKAS.HOG"), member);
}

}  // namespace tovik::derived_test
