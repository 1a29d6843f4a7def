#pragma once
// The AI record of one NPC: its mode and mode request, priority-gated
// requests, timers, bursts, travel speed, activation radius, stuck watch,
// look entries and path follower. It lives in the NPC's controller and is
// handed with the NPC's host to every translated AI routine; fields keep the
// console record's order, and the messages cite some by offset (+f4, +164).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "npc_path_follower.h"

namespace tovik {

struct NpcAiHost;
struct NpcAiSystem;
struct NpcPerception;
struct WeaponInventoryOps;

// Notes name console steps the program does not run; they are literals.
using NpcNotes = std::vector<std::string_view>;

struct NpcLookEntry {
    std::uint64_t object = 0;
    std::int32_t object_id = -1;
    float timer = 0.0f;
    std::int32_t priority = 0;
    std::uint8_t active = 0;
    std::uint8_t changed = 0;
};

struct NpcAiComponent {
    std::int32_t mode = 0;
    std::int32_t pending_mode = 0;
    std::int32_t pending_mode_priority = 0;
    std::uint8_t mode_change_pending = 1;
    std::uint8_t quiet_activation = 0;
    std::uint8_t quiet_deactivation = 0;
    std::uint8_t cleared = 0;  // zeroed at activation
    float skill = 1.0f;
    std::int32_t team = 4;
    std::array<std::uint8_t, 2> bytes_a{};
    std::uint32_t los_pending = 0;
    float burst_pause = 0.0f;
    float shot_cooldown = 0.0f;
    float reaction_delay = 0.0f;
    std::int32_t burst_count = 0;
    std::int32_t burst_fired = 0;
    std::int32_t stored_weapon = 0;
    std::int32_t held_weapon = 0;
    std::uint8_t look_around_active = 0;
    float notice_timer = -1.0f;
    float travel_speed = 0.1f;
    std::int32_t travel_speed_priority = 0;
    float firing_threshold = -1.0f;
    float pause_timer = 0.0f;
    float activation_radius_sq = 0.0f;
    std::int32_t crouch_priority = -1;
    std::int32_t move_priority = 0;
    std::int32_t notice_countdown = 0;
    std::int32_t link_action = 0;
    std::int32_t weapon_ready_priority = -1;
    std::uint32_t posture_bits = 0;
    float posture_timer = 0.0f;
    std::int32_t pending_node = -1;  // also mode 7's target node
    std::int32_t mode_object = -1;   // +f4
    std::array<std::int32_t, 2> words_a{};
    std::int32_t mode_place = -1;
    std::array<float, 4> follow_offset{};
    std::int32_t saved_weapon = 0;  // +12c
    std::int32_t forced_fire_pending = 0;
    std::int32_t forced_fire_interval = 0;
    std::uint8_t move_state = 0;  // 0 stopped, 1 moving, 2 turning toward the path
    std::uint8_t weapon_ready = 0;
    std::uint8_t fire_permission = 1;
    std::uint8_t search_kind = 0;
    std::uint8_t last_search_kind = 0;
    std::int32_t fire_permission_priority = 0;
    // Shots the firing gate held back because firing was not permitted while
    // one was due (a burst under way, the gun ready and cooled): the co-op
    // partner reports the shots its hold-fire order cost.
    std::uint32_t held_shot_counter = 0;
    std::uint8_t ai_flags = 0;
    std::array<std::uint8_t, 2> transfer_bytes{};
    float transfer_float = 2.0f;
    std::uint64_t transfer_word = 0;
    float cooldown = 0.0f;
    std::uint8_t grounded = 0;
    std::uint8_t inactive = 1;
    std::uint8_t hotbox_occupied = 0;  // +1b4
    float think_time = 0.0f;
    float stuck_best = 999999.0f;
    float stuck_time = 0.0f;
    // The port's own: the follower's target and next node that stuck_best
    // measures toward. A walk given a new target (a route started while the
    // NPC was already moving, with no waypoint passed) is watched afresh,
    // not against the best distance to the old one.
    std::array<float, 3> stuck_target{};
    std::int32_t stuck_node = -1;
    std::int32_t look_node = -1;
    std::uint8_t radius_released = 0;
    std::uint8_t radius_triggered = 0;
    std::uint8_t posture_sound_pending = 0;
    std::uint8_t perception_flags = 0;
    float aggressiveness = 0.0f;
    float look_clock = 100.0f;
    std::uint8_t look_entry0_set = 0;
    std::int16_t requesting_mode = 0;
    std::int16_t follow_up_mode = 0;
    std::array<NpcLookEntry, 3> looks{};
    std::int32_t look_priority = 0;
    std::uint8_t look_entry = 0;  // +164
    std::uint8_t look_resume = 0;
    float look_time = 0.0f;
    std::uint8_t look_nearest = 0;
    std::int32_t firing_node = -1;
    std::int32_t cover_node = -1;
    std::int32_t mode_stage = 0;
    float range_low = -100.0f;
    float range_high = 100.0f;
    std::int32_t range_priority = 20;
    float throw_spread = 4.0f;
    float throw_pitch = 35.0f;
    float close_weapon_range = 0.0f;
    std::array<std::uint32_t, 9> allowed_regions{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::int32_t request_value = -1;
    std::uint64_t aim_object = 0;
    std::int32_t aim_object_id = -1;
    std::uint8_t look_point_chosen = 0;
    std::uint8_t looking = 0;
    std::int32_t look_slot = -1;
    NpcPathFollower path;
    // Written by the actor's damage handling and its dead landing.
    std::uint8_t flag_1d6 = 0;
    std::int32_t death_word = 0;

    void reset_stuck_watch() {
        stuck_best = 999999.0f;
        stuck_time = 0.0f;
    }
};

// ai_flags bits.
inline constexpr std::uint8_t kNpcRadiusSet = 0x80;
inline constexpr std::uint8_t kNpcLinkSpeed = 0x40;
inline constexpr std::uint8_t kNpcReequip = 0x20;

// One NPC registered by activation; read by the thinker and the node searches.
struct NpcThinkListEntry {
    NpcAiComponent* component = nullptr;
    std::function<bool()> eligible;
    std::function<std::uint8_t()> life_state;
    std::uint32_t ai_seed = 0;
    std::function<bool()> dying_check;
    std::uint8_t thinker_candidate = 1;
};

// Built by the controller for one activation or deactivation.
struct NpcActivationHost {
    std::function<void()> refused;
    std::function<bool()> dying_check;
    std::function<void()> dead_list;
    NpcPerception* perception = nullptr;
    std::uint32_t ai_seed = 0;
    WeaponInventoryOps* inventory = nullptr;
    std::function<bool()> random;  // the game's random coin
    std::function<void()> activated;
    std::function<void()> kept;
    std::function<void(NpcAiSystem&)> released;
};

// Built by the controller for one radius check.
struct NpcRadiusHost {
    std::function<std::optional<float>()> closest_player_distance_sq;
    std::function<void()> activate;
    std::function<void()> deactivate;
    std::uint32_t seed = 0;
    std::uint8_t networked = 0;
    std::function<bool()> network_predicate;
    std::function<std::int32_t()> network_activate;
    std::function<void()> network_deactivate;
};

NpcNotes npc_activate(NpcAiComponent& c, NpcAiSystem& system, NpcAiHost& host,
                      NpcActivationHost& activation);
NpcNotes npc_deactivate(NpcAiComponent& c, NpcAiSystem& system, NpcAiHost& host,
                        NpcActivationHost& activation);
// The per-player activation record: when `predicate` answers true, `action` runs.
NpcNotes npc_player_activation(const std::function<bool()>& predicate,
                               const std::function<void()>& action);
std::int32_t npc_radius_watch(NpcAiComponent& c, NpcAiSystem& system, NpcAiHost& host,
                              NpcRadiusHost& radius);

// Burst length of the held weapon: (seed & 7) + 3, one more on the random coin,
// capped to half the clip when the clip is shorter.
void reroll_burst(NpcAiComponent& c, WeaponInventoryOps& inventory, std::uint32_t ai_seed,
                  const std::function<bool()>& random);
void drop_weapon(NpcAiComponent& c, WeaponInventoryOps& inventory, std::int32_t weapon_id,
                 std::uint32_t ai_seed, const std::function<bool()>& random);
void equip_weapon_or_first(NpcAiComponent& c, WeaponInventoryOps& inventory, std::int32_t weapon_id,
                           std::uint32_t ai_seed, const std::function<bool()>& random);
void holster_weapon(NpcAiComponent& c, WeaponInventoryOps& inventory, std::uint32_t ai_seed,
                    const std::function<bool()>& random);

void npc_posture_request(NpcAiComponent& c, std::int32_t request, std::int32_t priority,
                         float value, NpcAiHost& host);
void npc_send_action(NpcAiHost& host, std::int32_t action);
void npc_move_request(NpcAiComponent& c, std::uint8_t state, std::int32_t priority,
                      NpcAiHost& host);
float npc_travel_speed(std::int32_t speed_enum);
std::int32_t npc_speed_class(const NpcAiComponent& c);

// One 20-byte player slot: x, y, z, a word and the present byte.
struct NpcPlayerSlot {
    std::array<float, 3> position{};
    std::uint32_t word = 0;
    std::uint8_t present = 0;
};
float scan_player_slots(const std::array<float, 4>& position,
                        const std::vector<NpcPlayerSlot>& slots);

std::uint8_t initial_ai_flags(std::uint8_t value);

// Mode 7 toward a node: the node becomes the pending node, no object.
void request_go_to_node(NpcAiComponent& c, std::int32_t node);

void set_team(NpcAiComponent& c, std::int32_t team);
std::int32_t team(const NpcAiComponent& c);
void set_skill(NpcAiComponent& c, float skill);
float set_firing_threshold(NpcAiComponent& c, float threshold);
bool request_mode(NpcAiComponent& c, std::int32_t mode, std::int32_t priority);
void set_weapon_ready(NpcAiComponent& c, std::uint8_t value, std::int32_t priority);
void set_fire_permission(NpcAiComponent& c, std::uint8_t value, std::int32_t priority);
bool set_flag_by_kind(NpcAiComponent& c, std::int32_t kind, float value, std::int32_t priority);
void set_activation_radius(NpcAiComponent& c, float radius);
void clear_activation_radius(NpcAiComponent& c);
void set_range(NpcAiComponent& c, std::int32_t priority, float centre, float width);
void set_script_travel_speed(NpcAiComponent& c, float speed);
void clear_travel_speed_priority(NpcAiComponent& c);
void clear_next_node(NpcAiComponent& c);
// A grenade target received from the owning console: the object, its
// identity and the spread; a short throw sets bit 0x10 of `ai_flags`.
void set_grenade_source(NpcAiComponent& c, std::uint64_t object, std::int32_t identity,
                        float spread, bool short_throw);

}  // namespace tovik
