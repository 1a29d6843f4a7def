/*
 * Sorts button samples into taps and holds, and turns those into flashlight and goggles changes
 * that are queued as events for the caller. A tap and a hold both reach the lights through
 * switch_flashlight, the one place here that claims pool records; switching off and
 * destroy_flashlight give them back. FlashlightState carries the on flag and both claims from call
 * to call, so a state dropped without either step leaves its records claimed in the pool.
 */
#include "flashlight.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "guarded_float.h"

namespace tovik {

namespace {

using Guarded = GuardedFloat<flashlight_flush>;

void emit(std::vector<GogglesEvent>& events, std::uint32_t kind, std::uint32_t value,
          std::uint64_t word = 0, const CombatPoint& data = {}) {
    events.push_back({kind, value, word, data});
}

// The owner flag is fixed at 1, so a tap or hold that reaches switch_flashlight raises there if
// the state's owner is 0.
FlashlightSwitchRequest request_of(const FlashlightToggleInput& input) {
    return {input.position, input.flashlight_item, 1};
}

bool controlled_player(const FlashlightToggleInput& input) {
    return input.is_player != 0 && input.controlled != 0;
}

void set_up_glare(LevelLight& record) {
    record.class_code = kGlareLightType;
    record.value = 0.0f;
    record.enabled = 0;
    record.flags = 0x10;
    record.type = 0x40;
    const CombatPoint white{1.0f, 1.0f, 1.0f, 1.0f};
    set_light_colour(record, white);
    record.position = {0.0f, 0.0f, 0.0f, 0.0f};
    // White gives 1 + 1 + 1 = 3, so inverse_intensity becomes 1/3; the fourth component takes no
    // part.
    const float squared = Guarded::add(
        Guarded::add(Guarded::mul(white[0], white[0]), Guarded::mul(white[1], white[1])),
        Guarded::mul(white[2], white[2]));
    if (squared == 0.0f) raise_flashlight_error("division by zero");
    record.inverse_intensity = Guarded::div(1.0f, squared);
}

// Claims a record and sets it up; the claim stays clear when the pool is full.
void claim(LevelLights& pool, PointLightClaim& claim, void (*set_up)(LevelLight&)) {
    const std::optional<std::uint64_t> index = claim_point_light(pool);
    if (!index) return;
    // The claim is stored before the record is set up, so it already names the record if the setup
    // throws.
    claim = {*index, true};
    set_up(point_light(pool, *index, kFlashlightPrefix));
}

void flashlight_release(LevelLights& pool, PointLightClaim& claim) {
    if (claim.claimed) release_point_light(pool, claim, false, kFlashlightPrefix);
}

}  // namespace

void raise_flashlight_error(std::string_view text) {
    throw std::runtime_error(std::string(kFlashlightPrefix) + std::string(text));
}

void raise_flashlight_not_finite() {
    raise_flashlight_error("value not finite");
}

std::uint8_t FlashlightButton::step(float analog, float dt, std::array<std::uint8_t, 4> blocking) {
    const bool now = analog != 0.0f;
    std::uint8_t result = 0;
    const bool blocked =
        blocking[0] != 0 || blocking[1] != 0 || blocking[2] != 0 || blocking[3] != 0;
    // A block silences the result, but `pressed` still follows the button below, so a release
    // during a block does not turn into a tap once the block ends.
    if (blocked) {
        result = 0;
    } else if (!now) {
        // After a reported hold hold_time is above the threshold, so letting go adds no tap. With
        // dt 0.2 the samples after the press reach 0.2, 0.4 and 0.6: a release after 0.4 is a tap,
        // while 0.6 reports the hold.
        result = pressed && hold_time < kHoldTime ? 1 : 0;
    } else if (pressed) {
        // Growth stops at the threshold, so a hold is reported once.
        if (hold_time < kHoldTime) {
            hold_time = add_flush_denormal(hold_time, dt);
            if (hold_time > kHoldTime) result = 2;
        }
    } else {
        // The sample that starts a press only resets the time; its own dt is not counted.
        hold_time = 0.0f;
    }
    // Updated last, because the branches above need the previous sample's state to tell a press or
    // a release from a steady button.
    pressed = now;
    return result;
}

FlashlightState make_flashlight(std::uint64_t owner, std::uint64_t lit_spot_id) {
    FlashlightState state;
    state.owner = owner;
    state.lit_spot_id = lit_spot_id;
    return state;
}

bool target_record_valid(const FlashlightState* state) {
    return state != nullptr && state->on != 0;
}

std::uint64_t lit_flashlight_owner(const FlashlightState* state) {
    return target_record_valid(state) ? state->lit_spot_id : 0;
}

FlashlightToggleInput flashlight_toggle_input(const WeaponInventory& inventory,
                                              const WeaponDatabase& database,
                                              const CombatPoint& position, bool is_player,
                                              bool controlled) {
    FlashlightToggleInput input;
    input.position = position;
    input.flashlight_item = inventory.slots[7].weapon_id;
    input.goggles_item = inventory.slots[6].weapon_id;
    // An empty goggles slot (-1) has no database record to look up, so goggles_kind keeps its
    // default 0.
    if (input.goggles_item != -1)
        input.goggles_kind =
            weapon_record_u8(database.record(input.goggles_item), weapon_field::kGogglesKind);
    input.is_player = is_player ? 1 : 0;
    input.controlled = controlled ? 1 : 0;
    return input;
}

void switch_flashlight(FlashlightState& state, LevelLights& pool, bool on,
                       const FlashlightSwitchRequest& request, std::vector<GogglesEvent>& events) {
    // Only the presence of an owner is compared, not which one, and this comes before the
    // no-change return, so a mismatch raises even when nothing would switch.
    if ((request.has_owner != 0) != (state.owner != 0))
        raise_flashlight_error("owner description does not match the flashlight's owner");
    // Without this return a second switch-on would claim two more records and overwrite the
    // indices of the first two, which could then no longer be released.
    if (on == (state.on != 0)) return;
    if (request.has_owner != 0) {
        emit(events, 0, 1, kFlashlightSwitchSound, request.position);
        if (request.flashlight_item != -1) emit(events, 1, on ? 1 : 0);
    }
    state.on = on ? 1 : 0;
    if (on) {
        claim(pool, state.beam_light, set_up_point_light);
        claim(pool, state.glare_light, set_up_glare);
        state.glare_intensity = 0.0f;
        state.beam_length = -1.0f;
        if (state.beam_light.claimed) {
            emit(events, 2, 0, state.lit_spot_id);
            light_point_light(pool, point_light(pool, state.beam_light.index, kFlashlightPrefix));
        }
        if (state.glare_light.claimed)
            light_point_light(pool, point_light(pool, state.glare_light.index, kFlashlightPrefix));
        return;
    }
    // Mirrors event 2 of the switch-on: a flashlight that found the pool full reports neither.
    if (state.beam_light.claimed) emit(events, 3, 0, state.lit_spot_id);
    flashlight_release(pool, state.beam_light);
    flashlight_release(pool, state.glare_light);
}

void flashlight_tap(FlashlightState& state, GogglesButtonBytes& bytes, LevelLights& pool,
                    const FlashlightToggleInput& input, std::vector<GogglesEvent>& events) {
    // Only the wanted IR mode is reported here (0 asks for 1, anything else for 0); ir_mode itself
    // is not written, and the flashlight is left alone.
    if (bytes.goggles_on != 0) {
        emit(events, 6, bytes.ir_mode == 0 ? 1 : 0);
        return;
    }
    // Without the item the wish is always off: a lit flashlight goes out, and a dark one yields
    // event 5 with 0 and then no change in switch_flashlight.
    const bool want = state.on == 0 && input.flashlight_item >= 0;
    emit(events, 5, want ? 1 : 0);
    switch_flashlight(state, pool, want, request_of(input), events);
    if (controlled_player(input) && input.flashlight_item >= 0) emit(events, 7, want ? 1 : 0);
}

void goggles_hold(FlashlightState& state, GogglesButtonBytes& bytes, LevelLights& pool,
                  const FlashlightToggleInput& input, std::vector<GogglesEvent>& events) {
    // Kept to detect a real change: with no goggles in the slot the byte stays as it was and no
    // event 8 goes out.
    const std::uint8_t before = bytes.goggles_on;
    if (bytes.goggles_on != 0) {
        if (bytes.lock != 0) return;
        if (bytes.ir_mode == 1) emit(events, 6, 0);
        bytes.goggles_on = 0;
    } else if (input.goggles_item != -1) {
        bytes.goggles_on = 1;
        // Putting goggles on darkens a lit flashlight, with event 5 queued ahead of the switch's
        // own events as in a tap.
        if (state.on != 0) {
            emit(events, 5, 0);
            switch_flashlight(state, pool, false, request_of(input), events);
        }
    }
    if (bytes.goggles_on != before && controlled_player(input)) {
        const bool went_on = bytes.goggles_on != 0 && input.goggles_item != -1;
        emit(events, 8, went_on ? input.goggles_kind : 0);
    }
}

void destroy_flashlight(FlashlightState& state, LevelLights& pool,
                        std::vector<GogglesEvent>& events) {
    // Sent whether or not the flashlight is on. The id is cleared only at the end because events 3
    // and 4 both carry it.
    emit(events, 3, 0, state.lit_spot_id);
    flashlight_release(pool, state.beam_light);
    flashlight_release(pool, state.glare_light);
    emit(events, 4, 0, state.lit_spot_id);
    state.lit_spot_id = 0;
}

const AttachSlot& flashlight_attach_point(const AttachSet* points) {
    constexpr std::size_t kFlashlightPoint = 7;
    if (points == nullptr || (*points)[kFlashlightPoint].present == 0)
        raise_flashlight_error(
            "attach point 7 is not set (the default frames of 0038e100, node 5, are not ported)");
    // The result refers into the caller's set, so it must not outlive `points`.
    return (*points)[kFlashlightPoint];
}

}  // namespace tovik
