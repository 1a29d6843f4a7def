/*
 * Gathers the patch-set light ids of every registered model and feeds them, with the light pools
 * chosen from the level's records, into the light set builder. Each call works from the spans it
 * is given and keeps no state.
 */
#include "play_level_lights.h"

#include <stdexcept>
#include <string>

namespace tovik {

std::vector<ModelPatchLights> model_patch_lights(const PlayLevelLightSources& sources) {
    std::vector<ModelPatchLights> entries;
    entries.reserve(sources.models.size());
    for (std::size_t i = 0; i < sources.models.size(); ++i) {
        const ColourPatchModel& model = sources.models[i];
        // Model numbers are the registration position plus 1, so a model without copies still gets
        // an entry with an empty key list.
        ModelPatchLights entry{static_cast<std::uint32_t>(i + 1), {}};
        if (!model.copies.empty()) {
            const std::uint64_t first = model.copies.front();
            const std::uint64_t count = sources.patch_sets.size();
            // Comparing with count - first avoids overflow in first + patch_set_count. With 10
            // records, first 8 and 3 sets, 3 > 2 throws; first 10 with 0 sets passes.
            if (first > count || model.patch_set_count > count - first) {
                throw std::runtime_error(
                    "level lights: model " + std::to_string(i + 1) + " lists patch sets " +
                    std::to_string(first) + ".." + std::to_string(first + model.patch_set_count) +
                    " past the scene's " + std::to_string(count) + " patch-set records");
            }
            for (std::uint64_t s = 0; s < model.patch_set_count; ++s) {
                entry.keys.push_back(sources.patch_sets[first + s].light_id);
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

LevelLights make_play_level_lights(const PlayLevelLightSources& sources) {
    LightSections sections = select_level_light_pools(sources.light_records);
    // The link flag has to be set before the build, which receives the sections.
    sections.link_pass = sources.mission_scripts != 0;
    return build_level_lights(sections, model_patch_lights(sources));
}

}  // namespace tovik
