#include "play_accessors.h"

#include <array>
#include <stdexcept>
#include <string>

#include "game_sound_manager.h"
#include "level_load_memory.h"
#include "solo_actor_simulation.h"
#include "sound_descriptors.h"

namespace tovik {
namespace {

// The button bit of each pressure byte, in the pressure bytes' order.
constexpr std::array<std::uint16_t, pad_pressure_count> pressure_buttons{
    0x2000, 0x8000, 0x1000, 0x4000, 0x10, 0x20, 0x40, 0x80, 0x4, 0x8, 0x1, 0x2};

void need_bytes(std::span<const std::uint8_t> record, std::size_t count, const char* what) {
    if (record.size() < count) {
        throw std::out_of_range(std::string(what) + " record of " + std::to_string(record.size()) +
                                " bytes is shorter than " + std::to_string(count) + " bytes.");
    }
}

std::uint16_t button_word(std::span<const std::uint8_t> pad) {
    need_bytes(pad, 2, "Pad");
    return static_cast<std::uint16_t>(pad[0] | (pad[1] << 8));
}

}  // namespace

bool pad_button_down(std::span<const std::uint8_t> pad, std::uint16_t mask) {
    return (button_word(pad) & mask) != 0;
}

std::uint8_t button_pressure(std::span<const std::uint8_t> pad, std::size_t index) {
    if (index >= pad_pressure_count) {
        throw std::out_of_range("Pressure button " + std::to_string(index) +
                                " is out of range (0..11).");
    }
    if ((button_word(pad) & pressure_buttons[index]) == 0) return 0;
    need_bytes(pad, pad_pressure_offset + index + 1, "Pad");
    return pad[pad_pressure_offset + index];
}

std::uint32_t pad_state_word(std::span<const std::uint8_t> pad_input) {
    need_bytes(pad_input, 3, "Pad input");
    return pad_input[2] == 0 ? 6u : 0u;
}

bool vibration_small_motor(std::span<const std::uint8_t> vibration) {
    need_bytes(vibration, 5, "Vibration");
    return (vibration[4] & 1) != 0;
}

std::uint8_t vibration_large_motor(std::span<const std::uint8_t> vibration) {
    need_bytes(vibration, 6, "Vibration");
    return static_cast<std::uint8_t>(((vibration[5] << 7) & 0xFF) | (vibration[4] >> 1));
}

std::size_t weapon_record_count(std::span<const std::uint8_t> table) {
    if (table.size() % kWeaponRecordSize != 0) {
        throw std::out_of_range("Weapon table of " + std::to_string(table.size()) +
                                " bytes is not a whole number of records.");
    }
    return table.size() / kWeaponRecordSize;
}

std::uint32_t weapon_record_value(const WeaponRecord& record) {
    return weapon_record_u32(record, 0x13C);
}

std::uint32_t weapon_record_word_240(const WeaponRecord& record) {
    return weapon_record_u32(record, 240);
}

std::string weapon_record_name(const WeaponRecord& record) {
    return weapon_record_string(record, 128, 32);
}

bool lan_host_flag(LevelLoadMemory& lan_memory) {
    return lan_memory.read(0x005721C0, 1) != 0;
}

std::optional<std::int32_t> vision_light_distance(
    std::span<const MissionScriptHost::FxLightDistance> distances, std::uint32_t mode) {
    if (mode >= distances.size() || !distances[mode].set) return std::nullopt;
    return static_cast<std::int32_t>(distances[mode].distance);
}

std::optional<std::int32_t> vision_light_distance(const MissionScriptHost& host,
                                                  std::uint32_t mode) {
    return vision_light_distance(host.fx_light_distances, mode);
}

bool audio_events_start_absent(const std::vector<audio::TestAudioDeviceEvent>& events) {
    return !events.empty() && events.front().kind == audio::TestAudioDeviceEvent::kAbsent;
}

bool backpack_is_live(std::uint32_t object_address, std::uint8_t removed,
                      const BackpackRecord& backpack) {
    constexpr std::uint32_t kSignature = 0xBEBAAFDE;
    return object_address != 0 && removed == 0 && backpack_field_u32(backpack, 4) == kSignature;
}

bool backpack_link_set(std::uint32_t object_address, const BackpackRecord& backpack) {
    return backpack_field_u32(backpack, 40) != object_address + 36;
}

std::array<float, 4> anchor_position(SoloActorSimulation& actor) {
    const ActorPhysicalFrameState& state = actor.physical_state();
    const Float4 base =
        state.position_valid != 0 ? state.prediction.position : actor.current_position();
    std::array<float, 4> anchor{};
    for (std::size_t i = 0; i < anchor.size(); ++i) {
        anchor[i] = base[i] + state.response.probe_offset[i];
    }
    return anchor;
}

void play_static_sound_event(GameSoundManager& sounds, std::int32_t kind, std::uint32_t sound_id,
                             const std::array<float, 4>& position) {
    if (kind != 2) return;
    const GameSoundRequest request = static_sound_request(find_static_sound_descriptor(sound_id));
    sounds.post(sounds.play_at_message(request, position));
}

std::uint32_t object_key_from_parts(std::uint32_t group, std::uint32_t number) {
    return (group << 16) | number;
}

std::uint32_t field_15_11(std::uint32_t value) { return (value >> 15) & 0x7FF; }

std::uint32_t flag_key(std::uint8_t byte) { return 0xF0000000u | byte; }

}  // namespace tovik
