#pragma once
// --unlock-all in a --combat level without a front end: the new game's agent
// record with every port unlock applied, and the weapons its unlock rows give
// (the partners' loadout pool and the check of --loadout's items).

#include <cstdint>
#include <ostream>
#include <vector>

#include "agent_data.h"
#include "award_registries.h"

namespace tovik {
struct DiscImage;
struct ProfileAwards;
}  // namespace tovik

namespace tovik::play {

struct LevelUnlockAll {
    AgentData agent;
    std::vector<std::int32_t> weapons;  // in unlock-row order
    std::size_t rows = 0;               // the weapon unlock rows walked
};

// A new profile's record from the boot resources' registries, with
// port_unlock_all applied, and the weapons of the rows whose bits it holds.
LevelUnlockAll unlock_all_new_game(const ProfileAwards& boot);

// Reads the front end's boot resources (COMMON, STRINGS.DAT, WEAPONS.WDB and
// the AWARDS script) from the disc for `unlock_all_new_game`.
LevelUnlockAll unlock_all_from_disc(DiscImage& disc);

// "PORT-ONLY cheat --unlock-all: port_unlock_all on the new game's record
// (perks: ...; 00332ac0 gives N of M unlock rows' weapons)\n".
void report_unlock_all(const LevelUnlockAll& unlocked, std::ostream& out);

// Every non-negative item of the loadout must be one the unlock rows give:
// "--loadout: item <n> is not in 00332ac0's list after --unlock-all".
void check_loadout_after_unlock_all(const std::vector<std::int32_t>& items,
                                    const LevelUnlockAll& unlocked);

}  // namespace tovik::play
