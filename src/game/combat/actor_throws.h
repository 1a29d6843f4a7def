#pragma once
// Throwing a grenade or a star, switching on the infrared goggles and
// swinging the knife or baton: each is a one-shot secondary clip followed by
// an action at a fixed point of that clip. These start the clips, fire the
// actions when the clips reach their trigger points, and build the goggle
// command records the combat session turns into vision-mode changes.
//
// Error texts (std::runtime_error), each beginning "Actor throw: ":
//   "nonfinite arithmetic", and for a missing callback "host " + what it
//   stands for + " required".

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "secondary_states.h"
#include "weapon_database.h"

namespace tovik {

inline constexpr std::string_view kGrenadeThrowClip = "throw_grenade_forward_stand";
inline constexpr std::string_view kStarThrowClip = "throw_chinese_star";
inline constexpr std::string_view kGogglesClip = "switch_on_ir";
inline constexpr std::string_view kKnifeClip = "knife_stabbing";
inline constexpr std::string_view kBatonClip = "stun_baton";

using ThrowTarget = std::array<std::uint8_t, 16>;

struct ItemTriggerState {
    std::uint8_t throw_state = 0;   // 0 idle, 1 throwing, 2 released
    std::uint8_t goggle_state = 0;  // 0 off, 1 switching on, 2 on
    std::uint8_t melee_state = 0;   // 0 idle, 1 swinging, 2 hit
    float release_param = 0;
    std::int32_t thrown_item = 0;
    ThrowTarget throw_target{};
    std::int32_t last_request = 0;
    std::uint8_t goggle_mode_override = 0;
    std::uint8_t goggle_mode = 0;  // last sent
    bool hum_on = false;
};

// Starts a one-shot clip by name; true when it started.
using OneShotStart = std::function<bool(const SecondaryClipName& name)>;

// Three result bytes: a start was tried, the one-shot's answer, and for a
// star the actor's star flag.
struct ThrowStart {
    std::uint8_t attempted = 0;
    std::uint8_t one_shot = 0;
    std::uint8_t star = 0;
    friend bool operator==(const ThrowStart&, const ThrowStart&) = default;
};

// Nothing starts without weapon data, or with hold flag 0x1000000 while the
// throw lock or hold flag 0x200 is set. `started` is set when the clip began.
ThrowStart start_grenade_throw(ItemTriggerState& state, std::uint32_t hold_flags,
                               std::uint8_t throw_lock, const WeaponRecord* weapon,
                               std::int32_t item, const ThrowTarget& target, float release_param,
                               const OneShotStart& start_one_shot, bool& started);
ThrowStart start_star_throw(ItemTriggerState& state, const WeaponRecord* weapon, std::int32_t item,
                            const ThrowTarget& target, float release_param, std::uint8_t star_flag,
                            const OneShotStart& start_one_shot, bool& started);
// Byte 0: a start was tried; byte 1: the one-shot's answer; with `report`
// and no off request, byte 2 is 1 and byte 3 the request value.
std::uint32_t start_goggles(ItemTriggerState& state, std::int32_t request, bool off_request,
                            bool on_request, const WeaponRecord* weapon, bool report,
                            const OneShotStart& start_one_shot);

struct ItemTriggerHost {
    std::function<bool()> gate;  // optional: replaces the gate byte
    // The progress 0..1 of a named one-shot, -1 when it is not playing.
    std::function<float(std::string_view clip)> clip_progress;
    std::function<void(float param)> release;
    std::function<std::int32_t()> thrown_item;  // the item that left the hand
    std::function<void()> star_sound;
    std::function<std::uint8_t()> goggle_byte;  // optional: replaces the goggle byte
    std::function<void(std::uint8_t)> goggle_switch;
    std::function<void(std::int32_t item)> melee_hit;
};

// Byte 0 released, byte 1 star released, byte 2 goggles on, byte 3 melee hit.
std::uint32_t run_item_triggers(ItemTriggerState& state, std::uint8_t gate,
                                std::uint8_t goggle_byte, const ItemTriggerHost& host);

struct GoggleRecord {
    std::int32_t id = -1;  // -1: no goggles
    std::uint8_t mode = 0;
    std::uint8_t flag_a = 0;
    std::uint8_t flag_b = 0;
    std::array<std::uint8_t, 16> data{};
};

// One vision command (28 bytes on the console).
struct GoggleCommand {
    std::uint32_t kind = 0;
    std::uint32_t value = 0;
    std::uint8_t flag = 0;
    std::array<std::uint8_t, 16> data{};
    friend bool operator==(const GoggleCommand&, const GoggleCommand&) = default;
};

inline constexpr std::uint32_t kGoggleViewValue = 0x4F0DF0;
inline constexpr std::uint32_t kGoggleHumValue = 0x4F1FD0;

void goggle_commands_on_change(ItemTriggerState& state, const GoggleRecord& goggles, bool active,
                               std::vector<GoggleCommand>& commands);
void goggle_commands_on_mode(ItemTriggerState& state, const GoggleRecord& goggles,
                             std::vector<GoggleCommand>& commands);

// 0.1 .. 0.7 and 5 .. 100 over min(x, 1).
float throw_ramp_a(float x);
float throw_ramp_b(float x);

}  // namespace tovik
