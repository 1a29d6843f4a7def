#pragma once
// The player's fire trigger once per combat frame (001437a0): by the held
// weapon's fire mode the trigger fires on the press, repeats while held,
// charges a throw while held and throws on release, or latches until
// released. A press that comes while the weapon is not ready is remembered
// for 0.75 seconds. Every shot is one fire request to the session's `send`,
// at the player's current target or at an aim point. Also the pickup menu's
// entry step, the other pad hook of the session's weapon stage.
//
// Error texts (std::runtime_error):
//   "Pad weapon block: host <operation> required"
//   "Pad weapon block: nonfinite throw curve"
//   "pickup menu: the cursor +94 is outside the five entries"
// and the secondary-state table's own for a state of 25 or more.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "player_targeting.h"

namespace tovik {

struct PadWeaponInput {
    float trigger = 0.0f;  // nonzero: held
    std::uint8_t first_flag = 0;
    std::uint8_t second_flag = 0;
    float dt = 0.0f;
};

struct ActorFireRequest {
    std::uint64_t target = 0;
    std::int32_t target_id = -1;
    std::int32_t subtarget = -1;
    std::uint8_t free_aim = 0;
    CombatPoint aim_point{};
    float charge = 0.0f;
    friend bool operator==(const ActorFireRequest&, const ActorFireRequest&) = default;
};

// Fire modes of the held weapon (low byte of 001437a0).
inline constexpr std::uint8_t kFireModeThrow = 1;
inline constexpr std::uint8_t kFireModeLatched = 5;
inline constexpr std::uint8_t kFireModeAimedThrow = 7;
inline constexpr std::uint32_t kFireLatch = 0x02;  // status and flag word bit
inline constexpr float kRememberedPress = 0.75f;
inline constexpr float kAimAheadAfterFire = 3.0f;

struct PadWeaponHost {
    std::function<std::int32_t()> fire_mode;  // 001437a0
    std::array<std::uint8_t, 2> secondary_states{};
    std::uint8_t check_flag = 0;
    std::function<std::int32_t()> first_count;      // 00143870
    std::function<std::int32_t()> second_count;     // 00143940
    std::function<bool()> repeats;                  // 00143820
    std::function<void()> release_latch;            // 00143770
    std::function<bool(std::uint64_t, std::int32_t)> target_usable;  // 0014d350 / 00150c60
    std::function<CombatPoint(std::uint64_t)> lock_point;            // lock +e4
    std::function<void(const ActorFireRequest&)> send;
    std::function<void(const CombatPoint& aim_point, float charge)> throw_preview;  // 0025cdc0
    std::function<void()> before_plain_fire;                                         // 00249530
    std::function<CombatMatrix()> controller_matrix;  // controller +64
    std::function<float()> aim_distance;              // inventory +f4
    std::function<CombatMatrix()> actor_matrix;       // actor +f4
};

// Runs one frame on the player's targeting state; returns free_aim.
bool pad_weapon_block(TargetingState& state, const PadWeaponInput& input,
                      const PadWeaponHost& host);

// The pickup menu: the owning backpack's identity, five entries and the cursor.
struct PickupCycleEntry {
    std::int32_t value = 0;
};

struct PickupCycleMenu {
    std::int32_t backpack = 0;
    std::array<PickupCycleEntry, 5> entries{};
    std::int32_t cursor = 0;  // +94
};

struct PickupCycleHost {
    std::function<std::int32_t(std::int32_t backpack, std::int32_t value, std::int32_t direction)>
        backpack_value_step;
    std::function<void(std::string_view text, std::uint32_t receiver, std::int32_t count)>
        send_message;
};

inline constexpr std::uint32_t kSoundManager = 0x004FFB50;

// Moves the selected entry's value by one step (direction 1 next, 0
// previous) and plays "GS_SELECT" when it changed.
void pickup_menu_step(PickupCycleMenu& menu, const PickupCycleHost& host,
                      std::int32_t direction);

}  // namespace tovik
