#pragma once
// What happens when an actor presses fire: by the hold class of the current
// weapon (record byte 240) a gun discharge, a throw motion or a melee
// attack, after the reload or dry-fire event of an empty gun. The smaller
// operations serve the throws, the NPC AI, the play session and the HUD.
//
// Error texts (std::runtime_error):
//   "Actor fire: current slot outside the slot array"
//   "Actor fire: secondary state outside the 0049f790 table"
//   "Actor fire: the throw motion (00197560) is not hosted"
//   "Actor fire: the hold-class-7 path (00197140) is not hosted"
//   "Actor fire: the melee attack (001414d0 / 00196480) is not hosted"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "weapon_discharge.h"

namespace tovik {

// Console addresses of the static dry-fire sound descriptors, by record byte 72.
inline constexpr std::int32_t kRifleDryFire = 0x004F2990;    // "G_RIFLE_DRYFIRE"
inline constexpr std::int32_t kShotgunDryFire = 0x004F2B30;  // "G_SHGUN_DRYFIRE"
inline constexpr std::int32_t kHandgunDryFire = 0x004F27F0;  // "G_HGUN_DRYFIRE"

inline constexpr std::int32_t kNoCurrentWeapon = 11;  // the hold class of an unarmed actor

// The session's fire request for one actor (40 bytes on the console).
struct WeaponFireInput {
    std::uint64_t target = 0;
    std::int32_t target_id = 0;
    std::int32_t target_node = -1;
    std::uint8_t aim_view = 0;
    std::array<std::uint8_t, 23> passed_through{};  // read only by the console's fire routine
};

// The facts of the actor status record the fire decision reads.
struct ActorFireState {
    std::uint8_t life_state = 0;  // 2 and 3: dying, dead
    std::int32_t status_word_1 = 0;
    std::int32_t status_word_3 = 0;
    std::uint8_t throw_blocked = 0;  // blocks the throw and hold-class-7 paths
    std::uint8_t melee_blocked = 0;
    std::optional<std::array<std::uint8_t, 2>> secondary;  // the hands' secondary states
    std::uint8_t agent_unlock_0 = 0;
};

// Null when nothing is held.
const WeaponRecord* current_weapon_record(const WeaponInventory& inventory,
                                          const WeaponDatabase& database);
// Record byte 240 as a signed byte; 11 when nothing is held.
std::int32_t current_hold_class(const WeaponInventory& inventory, const WeaponDatabase& database);
// Whether a hand in secondary state `state` (0..24) may fire.
bool secondary_state_entry(std::uint8_t state);
bool can_fire_current(WeaponInventory& inventory, const WeaponDatabase& database);
// Queues kind 11 (a reload is due) or kind 14 (dry fire) for an empty gun;
// true when the reload was queued.
bool queue_empty_weapon_events(const WeaponInventory& inventory, const WeaponDatabase& database,
                               std::uint8_t player, std::uint8_t controlled,
                               WeaponEventList events);
// Whether `actor_fire` of the current weapon would answer 0 now only because
// the hands are not both in their aim entries yet (they come up over a few
// frames of the secondary blend): a living actor holding a gun whose two
// secondary states are known. Throws, melee and an unarmed actor need no
// hands up; without the pair known the hands never come.
bool fire_waits_for_hands(const WeaponInventory& inventory, const WeaponDatabase& database,
                          const ActorFireState& state);
// 0 nothing, 1 the discharge returned false, 2 it returned true, 3 a throw
// motion or the hold-class-7 path started, 4 a melee attack started.
std::int32_t actor_fire(WeaponInventory& inventory, const WeaponDatabase& database,
                        const WeaponFireInput& input, const ActorFireState& state,
                        const WeaponDischargeHost& host, WeaponEventList events);

// The direction of a point as the actor sees it: the point is brought into
// the actor's frame (the dot products of its offset from `position` with the
// three axis rows), `distance` is the length of its horizontal part, `pitch`
// the angle of its height over that distance and `yaw` the turn toward it (0
// straight ahead along +y, positive toward -x), both by the console's atan2f.
struct ActorFireAim {
    float pitch = 0;
    float unused_a = 0;  // always 0
    float yaw = 0;
    float unused_b = 0;  // always 0
    float distance = 0;
};

ActorFireAim actor_fire_request(const std::array<std::array<float, 4>, 3>& rows,
                                const std::array<float, 4>& position,
                                const std::array<float, 4>& point);

}  // namespace tovik
