// The mods' HOG index reader and the rebuild over an archive the fuzzer
// writes whole; every member the index returns must lie inside the input, and
// a rebuild that replaces the first member must read back.

#include "mod_resolve.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> archive(data, size);
    std::vector<tovik::mods::HogMember> members;
    try {
        members = tovik::mods::read_hog_index(archive);
    } catch (const std::exception&) {
        return 0;
    }
    for (const tovik::mods::HogMember& member : members) {
        if (member.offset > size || member.size > size - member.offset) {
            std::abort();
        }
    }
    const auto rebuilt = tovik::mods::rebuild_hog(
        archive, {{members.front().name, std::vector<std::uint8_t>(3, 7)}});
    if (tovik::mods::read_hog_index(rebuilt).size() != members.size()) {
        std::abort();
    }
    return 0;
}
