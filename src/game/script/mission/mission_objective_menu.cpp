/*
 * Builds the objective menu from the mission's stage records and configured prototypes, and
 * derives two counts from it. Each count rebuilds the menu from the mission, so nothing is cached
 * and both follow the same lists as the menu.
 */
#include "mission_objective_menu.h"

#include <vector>

#include "mission_script_host.h"

namespace tovik {
namespace {

// The completed count stops here, as the console's list of 20 does.
constexpr std::int32_t kCompletedObjectiveLimit = 20;

}  // namespace

ObjectiveMenu mission_objective_menu(const MissionScriptHost& mission) {
    const ObjectiveNatives& natives = mission.objective_natives;
    std::vector<ObjectiveMenuRow> rows;
    // Removed records are passed on too, with their flag, so dropping them is left to the menu
    // builder.
    for (const ObjectiveStages::Record& record : natives.stages().records()) {
        rows.push_back({static_cast<std::uint32_t>(record.id), record.stage, record.state, record.outcome,
                        record.removed});
    }
    std::vector<ObjectiveProperties> properties;
    for (const ObjectiveHost::Prototype& prototype : natives.configuration().prototypes())
        properties.push_back(prototype.properties);
    return build_objective_menu(rows, natives.stages().current_stage(), properties);
}

std::uint32_t mission_objective_total(const MissionScriptHost& mission) {
    return static_cast<std::uint32_t>(mission_objective_menu(mission).lists().count());
}

std::uint32_t mission_objectives_complete(const MissionScriptHost& mission) {
    const ObjectiveMenu menu = mission_objective_menu(mission);
    // With 23 completed objectives this gives 20, while the total above has no such limit.
    return static_cast<std::uint32_t>(
        filter_objectives(menu.lists(), kCompletedObjectiveLimit, ObjectiveFilter::completed(true)).size());
}

}  // namespace tovik
