#pragma once
// Human state synchronisation: the console that controls a human (byte +20
// set) writes its health, item flag and stance into the player state record
// at +13700; every other console reads them back into its mirror, with the
// record's flag byte +80 (flags word +12872, bytes +12723..+12725, stance
// kind +81) and its wanted weapon (+34). Also the removal of a human whose
// client has left, and the setters through which the LAN core writes the
// local player's target and weapon into its record (through the controller
// record's cached words +320, the state record, and +316, its weapon
// sub-record).

#include <cstdint>
#include <functional>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

// (inventory record, wanted item) in place of the console's item selection.
using WeaponHook = std::function<void(std::uint32_t, std::uint32_t)>;

// The weapon step is the host's call of console 0x1b2d20 on the character.
void sync_human_state(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t character,
                      std::uint32_t frame);
void sync_human_weapon(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t character,
                       const WeaponHook& hook);
std::uint32_t remove_departed_human(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t character, std::uint32_t frame);

std::uint32_t cached_remote_state(LevelLoadMemory& memory, std::uint32_t record,
                                  std::uint32_t character);
std::uint32_t cached_weapon_record(LevelLoadMemory& memory, std::uint32_t record,
                                   std::uint32_t character);
void state_set_weapon_flag(LevelLoadMemory& memory, std::uint32_t record, std::uint32_t character,
                           std::uint32_t value);
void state_set_object_target(LevelLoadMemory& memory, std::uint32_t record, std::uint32_t character,
                             std::uint32_t word, std::uint32_t key_address, std::uint32_t byte);
void state_set_position_target(LevelLoadMemory& memory, std::uint32_t record,
                               std::uint32_t character, std::uint32_t position);
void state_count_weapon_request(LevelLoadMemory& memory, std::uint32_t record,
                                std::uint32_t character);
// Writes 0 to the active byte of the weapon sub-record alone (the record's
// target state is left as it is); nothing without the sub-record.
void state_clear_weapon_active(LevelLoadMemory& memory, std::uint32_t record,
                               std::uint32_t character);
void state_publish_current_weapon(LevelLoadMemory& memory, std::uint32_t record,
                                  std::uint32_t character);

}  // namespace tovik::lan
