#pragma once
// The port cheats' unlocks on an agent record: everything the AWARDS
// registrations can unlock (--unlock-all and the front end's unlock-all
// switch), or only the weapons. Both work on the record in place; an error
// leaves what was unlocked before it.

#include <cstdint>
#include <optional>
#include <string>

#include "agent_data.h"
#include "agent_load_state.h"
#include "awards_registration.h"
#include "string_pool.h"

namespace tovik {

// Sets unlock bit `bit` (bit bit mod 8 of byte +0xB08 + bit / 8); a bit past
// the 576 the record holds fails with "port cheat: an unlock bit past +b4f".
void set_port_unlock_bit(AgentData& record, std::uint32_t bit);

// The key text of a registry name index when it is one the natives can be
// given: inside the pool, 1 to 15 printable characters, and the pool's own
// answer for that text is the same index.
std::optional<std::string> port_unlock_key(const StringPool& pool, std::int32_t index);

// Every level (through UnlockLevel when its name is a valid key, else its
// bit), every weapon, the specials 0 to 5, every part of PARTS.PRN and the
// requirements of the five award lists; then clears `level_lock`.
void port_unlock_all(AgentData& record, AgentLoadState& state, const ProfileAwards& awards,
                     bool& level_lock);

// The unlock bit of every weapon registration, in order.
void port_unlock_weapons(AgentData& record, const ProfileAwards& awards);

}  // namespace tovik
