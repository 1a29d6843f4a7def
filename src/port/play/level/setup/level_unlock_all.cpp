/*
 * Builds a fresh agent record with the port's unlocks applied, lists the weapons that record
 * gives, and uses the list to report and to check a requested loadout. The disc variant only loads
 * the boot resources and passes them on.
 */
#include "level_unlock_all.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "agent_load_state.h"
#include "awards_registration.h"
#include "frontend_disc.h"
#include "level_coop.h"
#include "port_unlocks.h"
#include "spawned_actor_services.h"

namespace tovik::play {

LevelUnlockAll unlock_all_new_game(const ProfileAwards& boot) {
    LevelUnlockAll unlocked;
    AgentLoadState state;
    // The order matters: the record is initialized from the registries, then unlocked, and only
    // then asked for its weapons, so the pool reflects the unlocks.
    unlocked.agent.initialize(state, boot.registries);
    bool level_lock = false;
    port_unlock_all(unlocked.agent, state, boot, level_lock);
    unlocked.weapons = agent_loadout_pool(unlocked.agent, boot.registries);
    // Counts all weapon rows in the registry, so the report can set the weapons given against the
    // total.
    unlocked.rows = boot.registries.weapons.size();
    return unlocked;
}

LevelUnlockAll unlock_all_from_disc(DiscImage& disc) {
    ProfileAwards boot;
    load_boot_resources(boot, disc, awards_script_recorder());
    return unlock_all_new_game(boot);
}

void report_unlock_all(const LevelUnlockAll& unlocked, std::ostream& out) {
    const auto bit = [&](std::uint32_t n) { return agent_unlock_bit(unlocked.agent, n) ? 1 : 0; };
    out << "PORT-ONLY cheat --unlock-all: port_unlock_all on the new game's record (perks: NeckSnap "
        << bit(0) << ", subtargeting " << bit(2) << ", dual wield " << bit(1) << ", increased ammo "
        << bit(5) << "; 00332ac0 gives " << unlocked.weapons.size() << " of " << unlocked.rows
        << " unlock rows' weapons)\n";
}

void check_loadout_after_unlock_all(const std::vector<std::int32_t>& items,
                                    const LevelUnlockAll& unlocked) {
    for (const std::int32_t item : items) {
        // Negative entries name no item and are skipped; the first other item missing from the
        // pool throws.
        if (item < 0) continue;
        if (std::find(unlocked.weapons.begin(), unlocked.weapons.end(), item) == unlocked.weapons.end()) {
            throw std::runtime_error("--loadout: item " + std::to_string(item) +
                                     " is not in 00332ac0's list after --unlock-all");
        }
    }
}

}  // namespace tovik::play
