/*
 * Small stateless reads of weapon and backpack records, the LAN memory image, stored light
 * distances and an actor's physical state; each works only on what it is handed and keeps nothing
 * between calls.
 */
#include "play_accessors.h"

#include <array>
#include <stdexcept>
#include <string>

#include "game_sound_manager.h"
#include "level_load_memory.h"
#include "solo_actor_simulation.h"
#include "sound_descriptors.h"

namespace tovik {

std::uint32_t weapon_record_value(const WeaponRecord& record) {
    return weapon_record_u32(record, 0x13C);
}

std::string weapon_record_name(const WeaponRecord& record) {
    return weapon_record_string(record, 128, 32);
}

bool lan_host_flag(LevelLoadMemory& lan_memory) {
    return lan_memory.read(0x005721C0, 1) != 0;
}

std::optional<std::int32_t> vision_light_distance(
    std::span<const MissionScriptHost::FxLightDistance> distances, std::uint32_t mode) {
    // The size test comes first, so an out-of-range mode never indexes the span.
    if (mode >= distances.size() || !distances[mode].set) return std::nullopt;
    return static_cast<std::int32_t>(distances[mode].distance);
}

std::optional<std::int32_t> vision_light_distance(const MissionScriptHost& host,
                                                  std::uint32_t mode) {
    return vision_light_distance(host.fx_light_distances, mode);
}

bool backpack_is_live(std::uint32_t object_address, std::uint8_t removed,
                      const BackpackRecord& backpack) {
    constexpr std::uint32_t kSignature = 0xBEBAAFDE;
    return object_address != 0 && removed == 0 && backpack_field_u32(backpack, 4) == kSignature;
}

std::array<float, 4> anchor_position(SoloActorSimulation& actor) {
    const ActorPhysicalFrameState& state = actor.physical_state();
    const Float4 base =
        state.position_valid != 0 ? state.prediction.position : actor.current_position();
    std::array<float, 4> anchor{};
    // All four components are summed, so w of the result is the base's w plus the offset's w, not
    // a fixed value.
    for (std::size_t i = 0; i < anchor.size(); ++i) {
        anchor[i] = base[i] + state.response.probe_offset[i];
    }
    return anchor;
}

// The byte fills the low eight bits under a fixed top nibble: 0x2A gives 0xF000002A.
std::uint32_t flag_key(std::uint8_t byte) { return 0xF0000000u | byte; }

}  // namespace tovik
