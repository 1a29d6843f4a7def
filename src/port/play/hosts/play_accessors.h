#pragma once
// The small rules the play session applies to the console's pad, vibration
// and key words. Records are handed in as bytes as the console laid them out;
// every read checks the record is long enough.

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

// Pad record: a 16-bit button word (little-endian) in bytes 0..1, stick
// bytes, twelve pressure bytes from byte 6.
inline constexpr std::size_t pad_pressure_offset = 6;
inline constexpr std::size_t pad_pressure_count = 12;

bool pad_button_down(std::span<const std::uint8_t> pad, std::uint16_t mask);
// The pressure of one of the twelve pressure buttons while it is held, else
// 0; an index of 12 or more raises std::out_of_range.
std::uint8_t button_pressure(std::span<const std::uint8_t> pad, std::size_t index);
// 6 while the record's third byte is 0, else 0: the console's pad state word
// of pad 0.
std::uint32_t pad_state_word(std::span<const std::uint8_t> pad_input);
// Bit 0 of byte 4.
bool vibration_small_motor(std::span<const std::uint8_t> vibration);
// The eight bits after the small-motor bit.
std::uint8_t vibration_large_motor(std::span<const std::uint8_t> vibration);

// Weapon records (320 bytes each). A table's count is its byte length over
// the record size; a length that is not a whole number of records raises.
std::size_t weapon_record_count(std::span<const std::uint8_t> table);
// The 32-bit word at 0x13C (the weapon's model; 0 without one) and at 240.
std::uint32_t weapon_record_value(const WeaponRecord& record);
std::uint32_t weapon_record_word_240(const WeaponRecord& record);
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

// The audio-device test starts without a device: its first event is the
// "absent" one.
bool audio_events_start_absent(const std::vector<audio::TestAudioDeviceEvent>& events);

// A backpack handle as the play session holds it: the console address of the
// backpack object (0 without one), the removed flag and the record that
// holds the object's bytes. Live: an object, not removed, and the object's
// signature at +4 is 0xBEBAAFDE. Linked: the list head at +40 no longer
// points at the object's own +36.
bool backpack_is_live(std::uint32_t object_address, std::uint8_t removed,
                      const BackpackRecord& backpack);
bool backpack_link_set(std::uint32_t object_address, const BackpackRecord& backpack);

class SoloActorSimulation;
// Where the play session anchors an actor for the zone tracker and the test
// teleport: the physical state's predicted position once its frame made it
// valid, else the actor's working position, plus the physical state's probe
// offset.
std::array<float, 4> anchor_position(SoloActorSimulation& actor);

class GameSoundManager;
// One sound event of the combat frame report: only kind 2 plays, the static
// sound of the event's sound ID posted at the event's position; an ID that
// names no static sound raises the sound manager's error.
void play_static_sound_event(GameSoundManager& sounds, std::int32_t kind, std::uint32_t sound_id,
                             const std::array<float, 4>& position);

std::uint32_t object_key_from_parts(std::uint32_t group, std::uint32_t number);
std::uint32_t field_15_11(std::uint32_t value);
std::uint32_t flag_key(std::uint8_t byte);

}  // namespace tovik
