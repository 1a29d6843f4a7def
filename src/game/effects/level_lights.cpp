/*
 * Looks up the selected environment record and its far distance, answering null or an empty
 * optional when no valid one is selected.
 */
#include "level_lights.h"

namespace tovik {

const EnvironmentRecord* LevelLights::current() const {
    if (!has_current_environment || current_environment >= environments.size()) return nullptr;
    return &environments[current_environment];
}

std::optional<float> LevelLights::far_distance() const {
    const EnvironmentRecord* record = current();
    if (!record) return std::nullopt;
    return record->far_distance;
}

}  // namespace tovik
