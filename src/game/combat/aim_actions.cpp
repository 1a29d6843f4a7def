/*
 * Applies one aim action to an actor's aim record, reading objects and their positions through the
 * host's callbacks. apply_aim_action picks the path by opcode; the first and second aim points
 * then choose by kind between a ready point, an object's position and an object's node, and keep
 * the record as it was when the object is not found. Points are stored only while the host is
 * active. The other functions read held-item facts from a weapon record and carry a point through
 * a 4x4 frame.
 */
#include "aim_actions.h"

#include <stdexcept>

#include "body_vector_math.h"

namespace tovik {

namespace {

constexpr std::string_view kRoutine = "Actor aim action (001a92a0)";

template <class Callback>
const Callback& member(const Callback& callback, std::string_view name) {
    return require_host_member(callback, kRoutine, name);
}

std::uint64_t find(const ActorAimHost& host, std::int32_t id) {
    return member(host.find_object, "find_object")(id);
}

void aim_at(ActorAimState& state, const ActorAimHost& host, const CombatPoint& point) {
    // An inactive host stops here, before the mode callback, so neither the mode nor the point
    // changes.
    if (host.active == 0) return;
    member(host.secondary_mode, "secondary_mode")(1);
    state.aim_set = 1;
    state.aim_point = point;
}

void second_point_at(ActorAimState& state, const ActorAimHost& host, const CombatPoint& point) {
    if (host.active == 0) return;
    state.second_point_set = 1;
    state.second_point = point;
}

void aim(ActorAimState& state, const AimAction& action, const ActorAimHost& host) {
    switch (action.kind) {
        case 5:
            if (const std::uint64_t object = find(host, action.first))
                aim_at(state, host, member(host.point_e0, "point_e0")(object));
            return;
        case 11:
            if (const std::uint64_t object = find(host, action.second))
                aim_at(state, host, member(host.eye_c0, "eye_c0")(object, action.node));
            return;
        case 4:
            aim_at(state, host, action.point);
            return;
        case 1:
            // The cast keeps the low byte alone, so a first of 0x100 passes 0. No active check
            // applies on this path.
            member(host.secondary_mode, "secondary_mode")(static_cast<std::uint8_t>(action.first));
            return;
        default:
            return;
    }
}

void second_point(ActorAimState& state, const AimAction& action, const ActorAimHost& host) {
    switch (action.kind) {
        case 4:
            second_point_at(state, host, action.point);
            return;
        case 11: {
            // An object that is gone (removed since, or one another
            // console's message names that this one never had) leaves the
            // second point as it was, as the first point's kind 11 does,
            // instead of reading its eye through nothing.
            const std::uint64_t object = find(host, action.second);
            if (object == 0) return;
            second_point_at(state, host, member(host.eye_c0, "eye_c0")(object, action.node));
            return;
        }
        case 5:
            if (const std::uint64_t object = find(host, action.first))
                second_point_at(state, host, member(host.point_e0, "point_e0")(object));
            return;
        case 1:
            // Kind 1 can clear the flag but not set it, and the old coordinates stay in
            // second_point.
            if ((action.first & 0xFF) == 0 && host.active != 0) state.second_point_set = 0;
            return;
        default:
            return;
    }
}

}  // namespace

bool apply_aim_action(ActorAimState& state, const AimAction& action, const ActorAimHost& host) {
    switch (action.opcode) {
        case 0x39:
            // A taken opcode returns true even when its kind is unknown and nothing was stored.
            aim(state, action, host);
            return true;
        case 0x3A:
            member(host.secondary_mode, "secondary_mode")(0);
            return true;
        case 0x3D:
            second_point(state, action, host);
            return true;
        case 0x3E:
            // An id that finds no object clears the aim object, the same result as opcode 0x3F.
            set_aim_object(state, host, find(host, action.first));
            return true;
        case 0x3F:
            set_aim_object(state, host, 0);
            return true;
        default:
            return false;
    }
}

void set_aim_object(ActorAimState& state, const ActorAimHost& host, std::uint64_t object) {
    state.aim_object = object;
    // The id is asked for only when there is an object, so clearing works with that callback
    // empty.
    state.aim_object_id = object != 0 ? member(host.object_id, "object_id")(object) : -1;
    state.word = 0;
}

HeldItemFacts held_item_facts(const WeaponRecord* record) {
    if (record == nullptr) return {};
    HeldItemFacts facts;
    facts.kind = weapon_record_u8(*record, weapon_field::kHoldClass);
    facts.word = weapon_record_u32(*record, weapon_field::kReticleIndex);
    facts.mode = weapon_record_u8(*record, weapon_field::kGogglesKind);
    facts.present = 1;
    return facts;
}

std::uint8_t next_held_mode(std::int32_t cycling, std::int32_t request, const WeaponRecord* record,
                            const std::optional<std::int32_t>& cycle) {
    if (record == nullptr) return 0;
    const HeldItemFacts facts = held_item_facts(record);
    // The index just decides whether a mode applies; the value returned is the record's own mode
    // byte.
    return next_held_index(cycling != 0, request != 0, facts, cycle, true) >= 0 ? facts.mode : 0;
}

CombatPoint transform_point(const CombatMatrix& frame, const CombatPoint& point) {
    // The shared helper takes a flat row-major matrix: frame[3][0] lands in flat[12].
    ConsoleMatrix flat{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) flat[r * 4 + c] = frame[r][c];
    return body_math::transform_point(point, flat);
}

}  // namespace tovik
