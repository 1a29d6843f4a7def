/*
 * Joins a level to its LAN session in both directions: LevelLanEventBinding lets received events
 * act on the level, and LanShatterAnnouncement sends this console's own shatters out. Both set
 * their handlers on construction and clear them on destruction, so the handlers never outlast the
 * binding object.
 */
#include "level_lan_events.h"

#include <algorithm>
#include <ostream>

#include "combat_play.h"
#include "lan_net_core.h"
#include "level_shatter.h"
#include "network_event_step.h"
#include "population.h"
#include "scripted_effects.h"
#include "simulation_script_world.h"

namespace tovik::play {

// Handlers are set only for the services that are there, except has_glass, which is always set and
// answers false without a population. The captured pointers must stay valid while this object
// lives.
LevelLanEventBinding::LevelLanEventBinding(NetworkEventStep& step,
                                           const LevelLanEventServices& services)
    : step_(step) {
    const Population* population = services.population;
    step.has_glass = [population](std::uint32_t glass) {
        if (population == nullptr) return false;
        return std::ranges::any_of(population->objects, [glass](const PopulationObject& object) {
            return object.id == glass;
        });
    };
    if (CombatPlaySession* combat = services.combat) {
        step.kill_statistics = [combat](std::uint64_t actor, std::uint8_t type,
                                        std::uint8_t category) {
            return combat->apply_remote_kill_statistics(actor, type, category);
        };
    }
    // The level's shatter needs no combat here, so a window another console
    // broke breaks in a level without --combat too. It breaks here only: the
    // script world's shatter would announce it to every client again.
    if (LevelShatter* shatter = services.shatter) {
        step.shatter = [shatter](std::uint32_t glass, const std::array<float, 4>& transform) {
            shatter_population_gob(shatter->effects, glass,
                                   {transform[0], transform[1], transform[2], transform[3]});
        };
    }
}

// Needs the step to be still alive, since it writes to it. The handlers are emptied, not put back
// to earlier ones.
LevelLanEventBinding::~LevelLanEventBinding() {
    step_.has_glass = {};
    step_.kill_statistics = {};
    step_.shatter = {};
}

LanShatterAnnouncement::LanShatterAnnouncement(SimulationScriptWorld& world, lan::LanNetCore& core,
                                               std::ostream& out)
    : world_(world) {
    world.shatter_notice_handler = [&world, &core, &out](std::uint32_t glass, std::uint32_t other,
                                                         bool other_is_player) {
        // A player is named by the session-wide key, any other destroyer by the id passed in:
        // other = 7 and not a player sends 7.
        const std::uint32_t destroyer = other_is_player ? core.local_player_key() : other;
        core.send_shatter(glass, destroyer);
        out << "LAN (134lt18): 00230de0 cNetShatterMsg glass " << glass << " destroyer 0x"
            << lan::hex8_text(destroyer) << " to every client at frame " << world.frame << "\n";
    };
}

// The handler refers to the core and the stream, so this object must go before either of them.
LanShatterAnnouncement::~LanShatterAnnouncement() {
    world_.shatter_notice_handler = {};
}

}  // namespace tovik::play
