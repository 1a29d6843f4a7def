// The population file's GRP section (the level's regions of path nodes)
// over any bytes: the first byte is the level's node count, the second where
// the section starts, the third where the next section starts (0: the file's
// end); the rest is the file. A section is read whole or refused with a
// "GRP: " message, and every node a group names is one of the level's.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "npc_region_groups.h"
#include "population.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::span<const std::uint8_t> file(data + 3, size - 3);
    tovik::Population population;
    population.nodes.resize(data[0]);
    tovik::PopulationSection section;
    section.tag = "GRP";
    section.start = data[1];
    section.end = data[2] == 0 ? file.size() : data[2];
    population.sections.push_back(section);
    try {
        const auto groups = tovik::read_grp_sections(file, population);
        for (const auto& group : groups) {
            if (group.size() > file.size() / 4) __builtin_trap();
            for (const std::uint32_t node : group)
                if (node >= population.nodes.size()) __builtin_trap();
        }
    } catch (const std::runtime_error& e) {
        if (!std::string_view(e.what()).starts_with("GRP: ")) __builtin_trap();
    }
    return 0;
}
