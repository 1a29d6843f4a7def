#pragma once
// The player's buttons: hotbox events and the per-frame pressures of the
// primary, secondary and aim buttons become pad action codes, delivered at
// once through the host, and the actor's aim request and control mode.

#include <cstdint>
#include <functional>

#include "hotbox_registry.h"

namespace tovik {

struct PlayerButtonState {
    std::uint8_t secondary_down = 0;
    std::uint8_t primary_down = 0;
    std::uint8_t primary_consumed = 0;
    std::uint8_t use_started = 0;
    std::uint8_t in_use_box = 0;       // inside a type-9 box
    std::uint8_t use_box_blocked = 0;
    std::uint32_t control_flags = 0;   // 0x10 routes type-9 presses through release_use_box
    std::int32_t control_mode = -1;    // highest request bit among 0..11; 8 is aiming
    std::uint32_t mode_requests = 0;
    std::uint8_t drop_kind = 0;        // 45 instead of 44
    std::uint8_t use_flag = 0;
    std::int32_t use_timer = 0;
    std::int32_t use_target = 0;
    std::uint8_t secondary_disabled = 0;
    std::uint8_t in_box_15_16 = 0;
    std::uint8_t box_15_16_kind = 0;   // 1 type 15, 2 type 16
    std::uint32_t box_15_16_id = 0;
    std::int32_t box_13_count = 0;
    std::uint8_t pickup_pending = 0;
    // The pickup menu's use and confirm latches, the use-held byte, the
    // interact-active byte with its copy of the previous frame, and a
    // jump-zone request the pad frame turns into a jump-zone action.
    std::uint8_t use_latch = 0;
    std::uint8_t confirm_latch = 0;
    std::uint8_t use_held = 0;
    std::uint8_t interact_active = 0;
    std::uint8_t interact_active_previous = 0;
    std::uint8_t jump_zone_pending = 0;
    std::uint8_t jump_zone_byte = 0;
    std::uint32_t jump_zone_box = 0;
    // With the check set, the end of each frame notes whether the actor's
    // speed has dropped below a quarter unit per second.
    std::uint8_t rest_check = 0;
    std::uint8_t at_rest = 0;

    bool operator==(const PlayerButtonState&) const = default;
};

struct PlayerButtonActorView {
    std::int32_t action = 0;  // the priority action
    std::uint8_t action_flag = 0;
    std::uint8_t edge_gate = 0;
    std::uint8_t latch_flag = 0;
    std::uint8_t busy_flag = 0;
    std::uint8_t life_state = 0;
    std::uint8_t use_box_gate = 0;
};

struct PlayerButtonHost {
    std::function<PlayerButtonActorView()> view;
    std::function<void(std::int32_t code, bool alternate)> send;
    std::function<bool()> trigger_action_hotboxes;
    std::function<bool(std::uint32_t object)> object_lookup;
    std::function<void(std::uint32_t object, PlayerButtonState&)> object_trigger;
    std::function<void(std::uint32_t object)> object_leave;  // may be empty
    std::function<void(std::uint64_t slot)> passive_latch;
    std::function<bool()> camera_moving;
    std::function<void(std::uint8_t value)> set_byte_2e00;
    std::function<void()> net_clear_point;
};

struct PlayerButtonInput {
    float primary_pressure = 0.0f;
    float secondary_pressure = 0.0f;
    std::uint32_t pad_flags = 0;  // bit 3 keeps the buttons live in action 2
    float aim_pressure = 0.0f;
    float block_pressure = 0.0f;
    std::int32_t control_mode = 0;
    std::int32_t previous_mode = 0;
    std::uint8_t aim_blocked = 0;
    std::uint8_t has_net_clear_point = 0;
};

// Whether the player's hotbox routine takes events of this box type: 8, 9,
// 12 to 16 and 18.
bool hotbox_event_accepted(std::int32_t type);

// One hotbox event (types 8, 9, 12 to 16 and 18); `action` is the phase:
// 0 entering, 2 leaving, anything else ignored; `value` is the box's id.
void deliver_player_hotbox(PlayerButtonState& state, const HotboxActorEvent& event,
                           PlayerButtonHost& host);

// Sends pad action 10 unless the actor shows its action, edge and latch flags
// all set; true when it sent.
bool release_use_box(PlayerButtonHost& host);

void update_player_buttons(PlayerButtonState& state, const PlayerButtonInput& input,
                           PlayerButtonHost& host);
void update_primary_button(PlayerButtonState& state, float pressure, PlayerButtonHost& host);
void update_secondary_button(PlayerButtonState& state, float pressure, PlayerButtonHost& host);

}  // namespace tovik
