/*
 * Picks a batch's lights by mask: light i stays when bit i is set, and lights past 32 drop out.
 */
#include "terrain_relight_state.h"

namespace tovik {

std::vector<TerrainLight> terrain_lights_on(const TerrainBatchLighting& batch, std::uint32_t mask) {
    std::vector<TerrainLight> on;
    for (std::size_t i = 0; i < batch.lights.size() && i < 32; ++i) {
        if ((mask >> i & 1u) != 0) on.push_back(batch.lights[i]);
    }
    return on;
}

}  // namespace tovik
