#pragma once
// The small rules the play session applies to the console's weapon and
// backpack records and key words. Records are handed in as bytes as the
// console laid them out; every read checks the record is long enough.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio_test_events.h"
#include "gun_model_draw.h"
#include "mission_script_host.h"
#include "weapon_database.h"

namespace tovik {

// Weapon records (320 bytes each): the 32-bit word at 0x13C (the weapon's
// model; 0 without one).
std::uint32_t weapon_record_value(const WeaponRecord& record);
// The name at byte 128, up to its NUL or 32 bytes.
std::string weapon_record_name(const WeaponRecord& record);

class LevelLoadMemory;
// The byte at console address 005721c0 of the LAN core's memory image is not
// 0: this console hosts the network game.
bool lan_host_flag(LevelLoadMemory& lan_memory);

// The light distance game::setFxLightDist stored for a vision mode (0 to 4);
// none when the scripts stored none or the mode is above 4.
std::optional<std::int32_t> vision_light_distance(
    std::span<const MissionScriptHost::FxLightDistance> distances, std::uint32_t mode);
std::optional<std::int32_t> vision_light_distance(const MissionScriptHost& host,
                                                  std::uint32_t mode);

// A backpack handle as the play session holds it: the console address of the
// backpack object (0 without one), the removed flag and the record that
// holds the object's bytes. Live: an object, not removed, and the object's
// signature at +4 is 0xBEBAAFDE.
bool backpack_is_live(std::uint32_t object_address, std::uint8_t removed,
                      const BackpackRecord& backpack);

class SoloActorSimulation;
// Where the play session anchors an actor for the zone tracker and the test
// teleport: the physical state's predicted position once its frame made it
// valid, else the actor's working position, plus the physical state's probe
// offset.
std::array<float, 4> anchor_position(SoloActorSimulation& actor);

std::uint32_t flag_key(std::uint8_t byte);

}  // namespace tovik
