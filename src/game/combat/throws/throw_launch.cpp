/*
 * Builds a launch request and turns it into an item in flight, with its starting velocity and a
 * list of notes for the caller. The request takes its target from the status record; the inventory
 * launch then reads the held slot's record, makes the item, picks the aim point and solves the
 * velocity. The inventory and the output object are both changed in place.
 */
#include "throw_launch.h"

#include <stdexcept>

#include "actor_animation_receivers.h"
#include "projectile_flight.h"
#include "weapon_inventory.h"

namespace tovik {

ThrowLaunchRequest make_launch_request(const ActorAnimationReceiverState& state, float launch_value,
                                       const ThrowLaunchRequest& partial,
                                       const ThrowTargetLookup& lookup) {
    if (!lookup)
        throw std::runtime_error("Throw world: the named-object lookup (0040c540) is not hosted");
    // The key and launch number stay 0 here; ThrowWorld::launch_held fills them in before the
    // launch.
    ThrowLaunchRequest request;
    request.launch_matrix = partial.launch_matrix;
    request.frame_matrix = partial.frame_matrix;
    // The status record keeps the target id in the low word at +248.
    if (const auto target = lookup(static_cast<std::uint32_t>(state.projectile_id))) {
        // When the lookup finds nothing, has_target stays 0 and the launch aims by target_offset
        // instead.
        request.target_point = target->point;
        request.target_object = target->object;
        request.has_target = 1;
    }
    request.target_offset = state.projectile_aim;
    request.launch_value = launch_value;
    request.fire_notice = partial.fire_notice;
    request.owner = partial.owner;
    return request;
}

// The solver starts from item.position, so the item must be initialised before this call.
void set_launch_velocity(ThrownItem& item, const WeaponRecord& record, const CombatPoint& target,
                         float launch_value, float gravity_z,
                         const ThrownProjectileTuning& tuning) {
    LaunchParameters parameters;
    parameters.gravity = gravity_z;
    parameters.min_angle = tuning.second;
    parameters.extra_gravity = 10.0f;
    item.launch_velocity = launch_thrown_weapon(
        item.position, target, launch_value, weapon_record_u8(record, weapon_field::kHoldClass),
        weapon_record_i32(record, weapon_field::kPower), parameters);
}

ThrowLaunch& launch_from_inventory(ThrowLaunch& out, WeaponInventory& inventory,
                                   const WeaponDatabase& database, ThrowLaunchRequest& request,
                                   float gravity_z, const ThrownProjectileTuning& tuning) {
    const std::uint8_t held = inventory.active_slot;
    if (held > 7) throw std::runtime_error("Inventory launch: no held slot");
    WeaponSlot& slot = inventory.slots[held];
    const auto index = static_cast<std::int32_t>(database.record_index(slot.weapon_id));
    const WeaponRecord& record = database.records[static_cast<std::size_t>(index)];
    // The caller may pass the same output again, so notes of an earlier launch are dropped first.
    out.notes.clear();
    out.notes.push_back({0, request.owner.handle, 0.0f, 0});
    out.flight = init_thrown_item(request.key, request.launch_number, request.owner,
                                  request.launch_matrix, record, index, tuning);
    CombatPoint aim = request.target_point;
    if (request.has_target == 0) {
        aim = request.target_offset;
        // An offset with w 0 is local to the root pose: w becomes 1 so that it transforms as a
        // point. With any other w the offset is the aim point as it stands.
        if (aim[3] == 0.0f) {
            aim[3] = 1.0f;
            aim = vec_transform(aim, request.frame_matrix);
        }
    }
    // The velocity is solved before the reserve is touched, so a solver error costs no ammunition.
    set_launch_velocity(out.flight, record, aim, request.launch_value, gravity_z, tuning);
    out.target = aim;
    if (request.fire_notice != 0) {
        out.notes.push_back({1, request.target_object, 0.0f, 0});
        out.notes.push_back(
            {2, request.owner.handle, weapon_record_f32(record, weapon_field::kNoiseRadius), 0});
    }
    if (inventory.unlimited_ammo == 0) {
        slot.reserve -= 1;
        out.notes.push_back({3, 0, 0.0f, 0});
    }
    // The flag reads the request's own offset, not the aim: a local offset with w 0 gives flag 0
    // although its aim now has w 1.
    if (weapon_record_u8(record, weapon_field::kHoldClass) == 7)
        out.notes.push_back(
            {4, 0, 0.0f, request.target_offset[3] == 1.0f ? std::uint8_t{1} : std::uint8_t{0}});
    return out;
}

}  // namespace tovik
