#pragma once
// The play session's level light set, built once at level load from the
// level's light sections and the colour patch sets of the registered models,
// each set switched by the PNT light its record names.

#include <cstdint>
#include <span>

#include "colour_patch_model.h"
#include "level_lights.h"
#include "patch_set_record.h"

namespace tovik {

struct PlayLevelLightSources {
    std::span<const LightSectionBytes> light_records;
    // On with --mission-scripts and with --combat: the link pass runs.
    std::uint8_t mission_scripts = 0;
    std::span<const ColourPatchModel> models;  // registration order
    std::span<const PatchSetRecord> patch_sets;
};

// Each model's patch-set light ids, read from its first copy's records; a
// model without copies lists none.
std::vector<ModelPatchLights> model_patch_lights(const PlayLevelLightSources& sources);
LevelLights make_play_level_lights(const PlayLevelLightSources& sources);

}  // namespace tovik
