#pragma once
// The port's ten cheats, which the console game did not have: one
// process-wide state byte each, shared by the front end and every level,
// plus the cheat menu switch and the one listener the play session installs
// to act on changes. The Cheats pages of both GUI hosts read and change it.

#include <cstdint>
#include <functional>
#include <string_view>

namespace tovik {

enum class PortCheat : std::uint8_t {
    InfiniteHealth = 0,
    InfiniteArmour = 1,
    InfiniteAmmo = 2,
    EndLevel = 3,
    SuperAgent = 4,
    NpcsIgnoreYou = 5,
    UnlockAllWeapons = 6,
    UnlockAllLevels = 7,
    MaxRank = 8,
    UnlockAllRankRewards = 9,
};

inline constexpr std::int32_t kPortCheatCount = 10;

// The row text of a cheat, also its name in messages; a cheat of 10 or more
// fails like an array subscript.
std::string_view port_cheat_name(PortCheat cheat);

// The Cheats page's rows as both GUI hosts answer them: ten, and whether a
// row is a one-click action (3 and 6 to 9; false for any other row).
std::int32_t port_cheat_row_count();
bool port_cheat_row_is_action(std::int32_t row);
// The cheat of a Cheats page row; a row past the ten fails with
// "port-only Cheats: row out of range" before anything changes.
PortCheat port_cheat_of_row(std::int64_t row);

std::uint8_t port_cheat_on(PortCheat cheat);
// Stores the state; when it changed, tells the listener.
void set_port_cheat(PortCheat cheat, bool on);
// A one-click action only tells the listener (with true); nothing is stored.
void trigger_port_cheat_action(PortCheat cheat);
void set_port_cheat_listener(std::function<void(PortCheat, bool)> listener);

bool port_cheat_menu_enabled();
void set_port_cheat_menu_enabled(bool on);

}  // namespace tovik
