#pragma once
// The weapon inventory every armed actor owns: eight weapon slots, the active
// slot, the two hands of dual weapons and per-hand firing state, with the
// operations that add and remove weapons and ammunition, switch, holster,
// reload and check firing. Operations run through a `WeaponInventoryOps`
// handle that binds one inventory to the weapon database, the actor's host
// callbacks and a vector collecting `WeaponInventoryEvent`s, which the combat
// world applies afterwards. Game thread only.
//
// Slot 1 doubles as the second hand: a second copy of the weapon in slot 0
// goes there, and "slot 0" then means both hands. Active slot 6 means nothing
// is held. An unknown weapon id reads weapon record 0, as on the console, and
// an operation that fails part-way keeps the changes and events made before.
//
// Error texts (std::runtime_error):
//   "Weapon inventory: slot outside the 8-slot array"
//   "Weapon inventory: default object already exists"
//   "Weapon inventory 00142170: the game RNG is required"
//   "Weapon inventory 00142170: an amount outside the cvt.w.s range"
//   "Weapon inventory: the switch sound needs the actor's +c0 position"
//   "Weapon inventory: equip needs the actor's model attachment table"
//   "Weapon inventory: active hand outside 0/1"
//   "GetActiveWeapon 001855c0: held slot N past the slot array"

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

#include "weapon_database.h"

namespace tovik {

inline constexpr std::uint8_t kNoSlot = 6;  // in the active and last slot bytes

// Slot tables: what an equip or holster reports for a slot.
std::uint32_t weapon_slot_category(std::uint32_t slot);
std::uint32_t weapon_slot_group(std::uint32_t slot);

struct WeaponInventoryEvent {
    // The kind first, then up to eight words (floats as their bits).
    std::array<std::uint32_t, 9> words{};
    std::uint32_t kind() const { return words[0]; }
    friend bool operator==(const WeaponInventoryEvent&, const WeaponInventoryEvent&) = default;
};

// The host of one actor's inventory operations, built by the combat world.
// A default host (a new actor's) is not the player, is controlled, has no
// clip bonus and no callbacks.
struct WeaponInventoryHost {
    std::uint8_t player = 0;      // event 7 whenever a clip count is taken
    std::uint8_t controlled = 1;  // with player: event 8 (the switch sound) on equip
    std::uint8_t clip_bonus = 0;  // clip counts raised by one fifth
    // Whether the actor's attached-model entry at the point (the slot's
    // category) is set; required by equip.
    std::function<bool(std::uint8_t point)> point_occupied;
    // Where the switch sound plays; required when the sound is due.
    std::function<std::array<float, 4>()> position;
    std::function<void(const WeaponInventoryEvent&)> on_event;
    // Change notices for network and HUD: kind, slot or weapon byte, value.
    std::function<void(std::uint8_t kind, std::uint8_t slot_or_weapon, std::int32_t value)> notify;
};

class WeaponInventory;

struct WeaponFireSound {
    std::int32_t weapon_id = 0;
    std::uint8_t playing = 0;
};

struct WeaponInventoryOps {
    WeaponInventory& inventory;
    const WeaponDatabase& database;
    WeaponInventoryHost& host;
    std::vector<WeaponInventoryEvent>& events;
};

// The inventory object, created once by `create_default_object`.
struct WeaponInventoryObject {
    std::int32_t weapon_id = 0;  // an added weapon of hold class 5
    std::uint8_t present = 0;
    void* owner = nullptr;
    std::uint8_t state = 0;  // non-zero while the object is in use
    std::int32_t marker = -2;
    float aim_view_range = 0;
};

struct WeaponSlot {
    std::uint8_t flag = 0;
    std::int32_t weapon_id = -1;
    std::int32_t loaded = 0;   // rounds in the weapon
    std::int32_t reserve = 0;  // spare rounds
};

// Fields named combat_* are kept for the combat code, which reads them; every
// field starts from a defined value.
class WeaponInventory {
public:
    WeaponInventoryObject inventory_object;
    std::uint8_t inventory_object_exists = 0;
    std::array<WeaponSlot, 8> slots{};
    std::uint8_t active_slot = kNoSlot;
    std::uint8_t last_slot = kNoSlot;
    void* owner = nullptr;
    std::int32_t combat_word_a = 0;
    std::uint64_t burst_target = 0;
    std::int32_t burst_target_id = -1;
    std::uint8_t combat_byte_a = 0;
    std::int32_t combat_word_d = 0;
    std::uint8_t combat_byte_b = 0;
    std::uint8_t use_block = 0;
    // The highest level value among the carried weapons as last announced;
    // an equip or holster sets -1 so the next weapon update announces it.
    std::int32_t inventory_level = 0;
    std::uint8_t combat_byte_c = 0;
    std::uint8_t active_hand = 0;
    std::array<float, 2> cooldown{};
    std::array<float, 2> since_shot{10000.0f, 10000.0f};
    std::array<std::int32_t, 2> burst_left{};
    std::array<std::uint8_t, 2> combat_hand_bytes{};
    std::array<float, 2> spin_up{};
    // The burst memory's aim point and scope flag, and each hand's looping
    // fire sound, which the weapon discharge keeps.
    std::int32_t burst_target_node = 0;
    std::uint8_t burst_aim_view = 0;
    std::array<WeaponFireSound, 2> fire_sound{};
    // The weapon torch: the point-light record it holds, its flicker effect
    // and the flicker values, which a new inventory leaves as the console's
    // fill pattern until a light is claimed.
    std::uint64_t torch_light = 0;
    std::uint8_t torch_light_claimed = 0;
    std::uint32_t torch_flicker = 0;  // 0 none
    std::uint8_t torch_emitter_wanted = 0;
    std::uint8_t torch_emitter_attached = 0;
    std::int32_t torch_effect = -1;
    float flicker_target = std::bit_cast<float>(0xA5A5A5A5u);
    float flicker_level = std::bit_cast<float>(0xA5A5A5A5u);
    float flicker_rate = std::bit_cast<float>(0xA5A5A5A5u);
    float zoom = 180.0f;  // the aiming zoom level in degrees
    // The aiming zoom's state between frames: a stepped zoom's press latch,
    // the aiming mode of the last frame, a view still gliding after the
    // mode changed, and whether the zoom sound plays.
    std::uint8_t zoom_step_latch = 0;
    std::uint8_t zoom_held_last = 0;
    std::uint8_t zoom_settling = 0;
    std::uint8_t zoom_sound_on = 0;
    std::array<std::uint8_t, 3> combat_bytes{};
    std::uint8_t change_block = 0;
    std::uint8_t combat_byte_e = 0;
    float aim_view_range = 0;  // the scope's range, valid with the flag set
    std::uint8_t aim_view_range_set = 0;
    // Set for NPC inventories and while a kept slot snapshot is active: a
    // reload does not lower the held slot's reserve.
    std::uint8_t unlimited_ammo = 0;
    // The second AI byte: the AI-driven actor's weapon is being reloaded.
    std::uint8_t ai_reloading = 0;
    // Set when a dead NPC drops no weapons into its backpack.
    std::uint8_t keep_weapons = 0;
    // Word 372: the weapon whose reticle index a cycling reticle shows (-1 none).
    std::int32_t reticle_weapon = -1;
    // The word +448 of the 568-byte combat entry: the pickup menu writes -1
    // when a take changes the held weapon.
    std::int32_t inventory_request = 0;

    static void initialise(WeaponInventory& inventory, void* owner, bool create_default,
                           const WeaponDatabase& database, WeaponInventoryHost& host,
                           std::vector<WeaponInventoryEvent>& events);
    static void create_default_object(WeaponInventoryOps& ops);

    static void add_weapon(WeaponInventoryOps& ops, std::int32_t weapon_id, bool with_ammo,
                           bool announce);
    static std::int32_t add_reserve_ammo(WeaponInventoryOps& ops, std::uint32_t slot,
                                         std::int32_t amount, bool force);
    static std::int32_t add_ammo_for_weapon(WeaponInventoryOps& ops, std::int32_t weapon_id,
                                            std::int32_t amount);
    static std::int32_t take_reserve_ammo(WeaponInventoryOps& ops, std::uint32_t slot,
                                          std::int32_t amount, bool silent);
    static void add_random_ammo(WeaponInventoryOps& ops,
                                const std::function<std::int32_t()>& random, float low, float high);
    static std::int32_t clip_capacity(WeaponInventoryOps& ops, std::int32_t clips);

    // Slot 6 here means the active slot (0 when nothing is held).
    static std::int32_t loaded_ammo(WeaponInventoryOps& ops, std::uint32_t slot);
    static std::int32_t reserve_ammo(WeaponInventoryOps& ops, std::uint32_t slot);
    static std::int32_t clip_size(WeaponInventoryOps& ops, std::uint32_t slot);

    static bool set_loaded_ammo(WeaponInventoryOps& ops, std::uint32_t slot, std::int32_t value);
    static void split_dual_ammo(WeaponInventoryOps& ops);

    static bool equip_slot(WeaponInventoryOps& ops, std::uint32_t slot);
    static bool equip_weapon(WeaponInventoryOps& ops, std::int32_t weapon_id);
    static void equip_first_weapon(WeaponInventoryOps& ops);
    static void cycle_weapon(WeaponInventoryOps& ops, bool holster_after_last);
    static void holster_slot(WeaponInventoryOps& ops, std::uint32_t slot);
    static void holster(WeaponInventoryOps& ops);
    // Puts the held weapon away; nothing with nothing held or while blocked.
    static void force_holster(WeaponInventoryOps& ops);

    static bool can_change_weapon(WeaponInventoryOps& ops);
    static bool ready_to_fire(WeaponInventoryOps& ops, bool force);
    static bool can_reload(WeaponInventoryOps& ops);
    static bool active_weapon_full_auto(WeaponInventoryOps& ops);

    static void clear_slot(WeaponInventoryOps& ops, std::uint32_t slot, bool release);
    static void clear_all_slots(WeaponInventoryOps& ops);
    static void reset_to_weapons(WeaponInventoryOps& ops, std::int32_t first_id,
                                 std::int32_t second_id);
    static std::uint32_t slot_of_weapon(WeaponInventoryOps& ops, std::int32_t weapon_id);

    // -1 when nothing is held.
    std::int32_t held_weapon_id() const;
};

}  // namespace tovik
