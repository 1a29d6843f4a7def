#pragma once
// Sound modules that binutils made at build time (make_sound_module.py), with
// the sections readelf lists for each.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

struct ListedSection {
    const char* name;
    std::uint32_t address;
    std::uint32_t offset;
    std::uint32_t size;
};

struct ModuleFixture {
    const char* made_by;
    const std::uint8_t* bytes;
    std::size_t size;
    const ListedSection* sections;
    std::size_t section_count;
};

extern const ModuleFixture kModuleFixtures[];
extern const std::size_t kModuleFixtureCount;

// What the module's assembly holds.
inline constexpr std::uint32_t kModuleRandomIndex = 17;
inline constexpr std::uint32_t kModuleReverbSize1 = 0x6000;

}  // namespace tovik::test
