#include "level_coop.h"

#include <memory>
#include <vector>

#include "actor_world.h"
#include "level_load_steps.h"
#include "level_mission_effects.h"
#include "level_setup.h"

namespace tovik::play {

CoopAgentSlotTable* set_up_level_agent_slots(LevelLoad& load, LevelObjects& objects,
                                             std::ostream& out) {
    std::vector<CoopAgentRecord> partners;
    for (const auto& figure : load.npc_figures) {
        if (figure && figure->kind == LevelNpcFigure::Kind::partner && figure->actor) {
            partners.push_back({*figure->actor, static_cast<std::int32_t>(figure->actor_id)});
        }
    }
    if (partners.empty() || !load.actors) return nullptr;
    CoopAgentSlotTable& table = objects.own("agent slots", std::make_unique<CoopAgentSlotTable>());
    ActorWorld& world = *load.actors->world;
    const auto player_object = static_cast<std::int32_t>(
        roster_player_object(load.roster.entries, load.population.population));
    coop_set_up_agent_slots(
        table, player_object, partners,
        [&world](int slot, std::uint64_t actor) { world.set_agent_slot(slot, actor); }, out);
    return &table;
}

}  // namespace tovik::play
