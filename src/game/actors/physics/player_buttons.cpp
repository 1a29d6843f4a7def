/*
 * Turns button pressures and hotbox events into numbered codes sent through the host. Hotbox
 * events leave their mark in PlayerButtonState, above all in_use_box, which later button steps
 * read to choose their codes. Each frame update_player_buttons settles the aim request and control
 * mode, runs the primary and then the secondary step, and stores both down bytes, by which the
 * next frame tells a fresh press from a held one.
 */
#include "player_buttons.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "host_slot.h"

namespace tovik {

namespace {

constexpr const char* kPlayerButtonsBundle = "PlayerButtonHost";

[[noreturn]] void player_buttons_fail(const std::string& text) {
    throw std::runtime_error(text);
}

PlayerButtonActorView view_of(PlayerButtonHost& host) {
    return host_slot(host.view, kPlayerButtonsBundle, "view")();
}

void send(PlayerButtonHost& host, std::int32_t code, bool alternate = false) {
    host_slot(host.send, kPlayerButtonsBundle, "send")(code, alternate);
}

// The highest set bit among 11 to 0 wins: requests 0x120 give mode 8, and clearing bit 8 leaves 5.
// With none set the mode is -1.
void recompute_mode(PlayerButtonState& state) {
    state.control_mode = -1;
    for (int bit = 11; bit >= 0; --bit) {
        if (state.mode_requests & (1u << bit)) {
            state.control_mode = bit;
            return;
        }
    }
}

void send_use_fallback(PlayerButtonHost& host) {
    send(host, 15);
    send(host, 27);
}

// With control flag 0x10 a press sends 10; if the release is refused, it falls through to codes 15
// and 27 like a press outside a box.
void use_box_step(PlayerButtonState& state, PlayerButtonHost& host) {
    if (state.control_flags & 0x10u) {
        if (release_use_box(host)) return;
    } else if (state.in_use_box) {
        send(host, 9);
        return;
    }
    send_use_fallback(host);
}

}  // namespace

bool release_use_box(PlayerButtonHost& host) {
    const PlayerButtonActorView v = view_of(host);
    if (v.action_flag && v.edge_gate && v.latch_flag) return false;
    send(host, 10);
    return true;
}

bool hotbox_event_accepted(std::int32_t type) {
    return type == 8 || type == 9 || (type >= 12 && type <= 16) || type == 18;
}

void deliver_player_hotbox(PlayerButtonState& state, const HotboxActorEvent& event,
                           PlayerButtonHost& host) {
    if (!host.view || !host.send)
        player_buttons_fail("Player hotbox event: actor and send hosts required");
    // Other phases leave before the type is looked at, so an unknown type throws just on entering
    // or leaving.
    if (event.action != 0 && event.action != 2) return;
    const bool entering = event.action == 0;
    const auto id = static_cast<std::uint32_t>(event.value);
    switch (event.type) {
    case 8:
    case 12:
    case 14:
        return;
    case 9:
        // Recorded whatever the gate says, since the button steps depend on it. Without flag 0x10,
        // entering sends nothing and code 9 waits for a press.
        state.in_use_box = entering ? 1 : 0;
        if (!entering) {
            if (view_of(host).use_box_gate) release_use_box(host);
        } else if (state.control_flags & 0x10u) {
            if (view_of(host).use_box_gate) send(host, 9);
        }
        return;
    case 13:
        // A count, so boxes can overlap: entering two and leaving one leaves 1.
        state.box_13_count += entering ? 1 : -1;
        return;
    case 15:
    case 16:
        if (entering) {
            state.in_box_15_16 = 1;
            state.box_15_16_kind = event.type == 15 ? 1 : 2;
            state.box_15_16_id = id;
        } else {
            state.in_box_15_16 = 0;
        }
        return;
    case 18:
        if (!host.object_lookup || !host.object_trigger) {
            player_buttons_fail(
                "Player hotbox code 0x12: the object lookup 0040c540 and its trigger "
                "0021b790/003c9420 are not hosted");
        }
        if (!host.object_lookup(id)) return;
        if (!entering) {
            if (host.object_leave) host.object_leave(id);
            return;
        }
        // Set before the trigger runs, which receives the state and may change it further.
        state.use_flag = 0;
        state.pickup_pending = 1;
        host.object_trigger(id, state);
        return;
    default:
        player_buttons_fail("Player hotbox code " + std::to_string(event.type) +
                            " is not forwarded to the component");
    }
}

void update_primary_button(PlayerButtonState& state, float pressure, PlayerButtonHost& host) {
    const bool down = pressure > 0.0f;
    const bool fresh = down && !state.primary_down;
    state.primary_down = down ? 1 : 0;
    if (!down) {
        state.primary_consumed = 0;
        return;
    }
    // A consumed press stays silent until a release clears the byte above.
    if (state.primary_consumed) return;
    if (!fresh) {
        if (state.in_use_box && !state.use_box_blocked) {
            use_box_step(state, host);
        } else {
            send_use_fallback(host);
        }
        return;
    }
    send(host, state.drop_kind ? 45 : 44);
    if (view_of(host).action == 20) {
        send(host, 40, true);
        return;
    }
    const PlayerButtonActorView first = view_of(host);
    if ((first.edge_gate && first.busy_flag) || first.life_state == 2 || first.life_state == 3) {
        use_box_step(state, host);
        return;
    }
    const std::int32_t action = view_of(host).action;
    // The test short-circuits, so hotboxes are triggered in actions 0, 17 and 18 alone. In other
    // actions, or when the trigger reports false, the press goes to the box step.
    if ((action != 0 && action != 17 && action != 18) ||
        !host_slot(host.trigger_action_hotboxes, kPlayerButtonsBundle,
                   "trigger_action_hotboxes")()) {
        use_box_step(state, host);
        return;
    }
    state.mode_requests &= ~(1u << 5);
    state.use_flag = 1;
    state.use_timer = 0;
    state.use_target = -1;
    state.use_started = 1;
    recompute_mode(state);
}

void update_secondary_button(PlayerButtonState& state, float pressure, PlayerButtonHost& host) {
    bool down = pressure > 0.0f;
    const bool fresh = down && !state.secondary_down;
    state.secondary_down = down ? 1 : 0;
    // A box step that uses up the press clears down, so code 2 goes out below instead of 16. A
    // refused release leaves it set.
    if (fresh || (down && state.in_use_box && !state.use_box_blocked)) {
        if (state.control_flags & 0x10u) {
            if (release_use_box(host)) down = false;
        } else if (state.in_use_box) {
            send(host, 9);
            down = false;
        }
    }
    if (view_of(host).action == 16) send(host, down ? 28 : 29);
    if (down) {
        send(host, 16);
        send(host, state.in_use_box ? 2 : 1);
    } else {
        send(host, 2);
    }
}

void update_player_buttons(PlayerButtonState& state, const PlayerButtonInput& input,
                           PlayerButtonHost& host) {
    if (!host.view || !host.send || !host.trigger_action_hotboxes) {
        player_buttons_fail("Player buttons: complete host required");
    }
    if (!host.passive_latch) player_buttons_fail("Player buttons: passive latch host required");
    // NaN would read as up in the > 0 tests and as down in the != 0 tests at the end.
    if (std::isnan(input.primary_pressure) || std::isnan(input.secondary_pressure)) {
        player_buttons_fail("Player buttons: nonfinite pressure");
    }
    // Aim slots are checked at the moment of use, so a host without them works until mode 8 comes
    // into play.
    const auto aim_host = [](const auto& slot, const char* name) -> const auto& {
        if (!slot) player_buttons_fail(std::string("Player aim entry: host ") + name + " required");
        return slot;
    };
    const bool buttons_only = view_of(host).action == 2 && (input.pad_flags & 0x8u) == 0;
    if (!buttons_only) {
        // Block pressure cancels aiming unless flag 0x100 is set: aim 1 with block 0.5 is a
        // request with the flag and none without it. Flag 0x800 suppresses the request below in
        // either case.
        const bool requested = !input.aim_blocked &&
                               (input.block_pressure == 0.0f || (state.control_flags & 0x100u)) &&
                               input.aim_pressure != 0.0f;
        if (input.control_mode == 8 && !aim_host(host.camera_moving, "camera_moving")()) {
            aim_host(host.set_byte_2e00, "set_byte_2e00")(2);
        }
        if (requested && (state.control_flags & 0x800u) == 0) {
            state.mode_requests |= 1u << 8;
        } else {
            state.mode_requests &= ~(1u << 8);
        }
        recompute_mode(state);
        // Compares the modes handed in by the caller, not the one just recomputed, so 0 is sent
        // when the input itself goes from 8 to another mode.
        if (input.previous_mode == 8 && input.control_mode != 8) {
            aim_host(host.set_byte_2e00, "set_byte_2e00")(0);
            if (input.has_net_clear_point) aim_host(host.net_clear_point, "net_clear_point")();
        }
        if ((state.control_flags & (0x2u | 0x100u)) == 0) {
            update_primary_button(state, input.primary_pressure, host);
        }
    }
    if (!state.secondary_disabled) update_secondary_button(state, input.secondary_pressure, host);
    if (view_of(host).edge_gate) {
        host.passive_latch(7);
        host.passive_latch(8);
    }
    // Written even when a step was skipped, so a button held through the skip is not taken for a
    // fresh press later.
    state.secondary_down = input.secondary_pressure != 0.0f ? 1 : 0;
    state.primary_down = input.primary_pressure != 0.0f ? 1 : 0;
}

}  // namespace tovik
