#pragma once
// The level's skies and lights (with --objects): the SKY section's skies, the
// level lights from the PNT, DIR and ENV sections, one sky drawable for each
// sky an environment names, and the sky the current environment draws.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "level_lights.h"
#include "level_load.h"
#include "skybox.h"

namespace tovik {
struct DiscImage;
}

namespace tovik::play {

struct LevelSky {
    std::vector<Sky> skies;
    LevelLights lights;
    // Built skies, one per sky an environment uses; per environment record
    // the index of its drawable.
    std::vector<Skybox> drawables;
    std::vector<std::optional<std::size_t>> environment_drawables;
    // Per environment record the key of its sky (none without one).
    std::vector<std::optional<std::uint32_t>> environment_sky_keys;
    std::optional<std::size_t> drawn;
};

// The population's PNT, DIR and ENV sections, in population order, with
// the PNT records as the population reader decoded them: from version 59 on
// the file gives each record two more words (88 bytes) than the light set's
// 80-byte record, whose flag bytes follow the value-present byte. The
// sections' spans point into `pnt` (moving the record keeps them valid).
struct LevelLightSections {
    std::vector<std::uint8_t> pnt;
    std::vector<LightSectionBytes> sections;
    LevelLightSections() = default;
    LevelLightSections(LevelLightSections&&) = default;
    LevelLightSections& operator=(LevelLightSections&&) = default;
    LevelLightSections(const LevelLightSections&) = delete;
    LevelLightSections& operator=(const LevelLightSections&) = delete;
};
LevelLightSections level_light_sections(const LevelPopulation& population);

// One decoded PNT record in the light set's 80-byte layout.
void append_pnt_record(std::vector<std::uint8_t>& out, const PopulationPointLight& light);

// Nothing without a SKY section or with a record count of 0. "SKY: section
// bounds" when the records would lie outside DATA.POP.
LevelSky load_level_sky(DiscImage& disc, const std::string& level, const LevelPopulation& population,
                        bool link_pass, LevelContainers& containers, std::ostream& out);

}  // namespace tovik::play
