/*
 * Advances a held weapon by one time step, changing the inventory in place and reporting through
 * the event list. update_weapon fires pending burst rounds first, then steps both hands, and ends
 * with the level, the inventory object and the torch. The hand timers decide when muzzle smoke
 * appears and when a fire sound stops. Host callbacks are required only when their branch is
 * reached, so a missing one throws after earlier steps have already taken effect.
 */
#include "weapon_update.h"

#include <algorithm>
#include <stdexcept>

#include "actor_fire.h"
#include "combat_actors.h"
#include "torch_light.h"

namespace tovik {

namespace {

constexpr float kSmokeFrameRate = 35.0f;
constexpr float kSmokeStart = 0.5f;  // also when a resting hand's fire sound stops
constexpr float kSmokeEnd = 1.5f;
constexpr std::int32_t kNoMuzzleHoldClass = 8;
constexpr std::uint64_t kLevelSlots = 6;

void fire_burst_follow_ups(WeaponInventory& inventory, const WeaponDatabase& database,
                           const WeaponUpdateInput& input, const WeaponDischargeHost& host,
                           WeaponEventList events) {
    // At most one discharge per hand is requested in an update; this loop only reads burst_left
    // and does not lower it.
    for (std::size_t hand = 0; hand < 2; ++hand) {
        if (inventory.burst_left[hand] <= 0) continue;
        // A stale target is dropped for this round only: the local copy becomes 0, while the
        // stored handle is kept and checked again for the next round.
        std::uint64_t target = inventory.burst_target;
        if (target != 0 &&
            !require_callback(input.target_valid,
                              "Weapon update: no weak-handle check for the burst target")(
                target, inventory.burst_target_id))
            target = 0;
        WeaponDischargeInput follow_up;
        follow_up.target = target;
        follow_up.target_id = inventory.burst_target_id;
        follow_up.target_node = inventory.burst_target_node;
        follow_up.aim_view = inventory.burst_aim_view;
        follow_up.burst_follow_up = 1;
        discharge_weapon(inventory, database, follow_up, host, events);
    }
}

void step_hand(WeaponInventory& inventory, const WeaponDatabase& database, std::size_t hand,
               float dt, bool smoke, const WeaponDischargeHost& host,
               WeaponEventList events) {
    // The cooldown may end slightly below zero and then rests there, so code that tests for its
    // end must accept negative values. spin_up below is held at 0 instead.
    if (inventory.cooldown[hand] > 0.0f) inventory.cooldown[hand] -= dt;
    inventory.since_shot[hand] += dt;
    const float since = inventory.since_shot[hand];
    // Both ends are exclusive, and one puff goes out per update inside the window: about 60 at a
    // steady 60 updates a second.
    if (smoke && kSmokeStart < since && since < kSmokeEnd) {
        const auto& shot_frame =
            require_callback(host.shot_frame, "Weapon update: no shot frame for the muzzle smoke");
        WeaponEvent puff;
        puff.kind = 15;
        puff.value = static_cast<std::int32_t>(hand);
        puff.frame = shot_frame(hand != 0, false);
        events.push_back(puff);
    }
    // Reached on each update while the hand rests; stop_fire_sound returns early when nothing
    // plays, so a sound gets one stop event.
    if (inventory.burst_left[hand] == 0 && since > kSmokeStart)
        stop_fire_sound(inventory, database, static_cast<std::uint8_t>(hand), events);
    if (inventory.spin_up[hand] > 0.0f)
        inventory.spin_up[hand] = std::max(0.0f, inventory.spin_up[hand] - dt);
}

void announce_level(WeaponInventory& inventory, const WeaponDatabase& database,
                    WeaponEventList events) {
    // Flagged slots and the active one count. With flagged levels 2 and 3 and an unflagged 5, the
    // level is 3 until the 5 becomes the active slot. Starting at 0 gives an inventory with no
    // counted weapon the level 0.
    std::int32_t level = 0;
    for (std::uint64_t s = 0; s < kLevelSlots; ++s) {
        const WeaponSlot& slot = inventory.slots[s];
        if ((slot.flag == 0 && s != inventory.active_slot) || slot.weapon_id == -1) continue;
        level = std::max(level,
                         weapon_record_i32(database.record(slot.weapon_id), weapon_field::kLevel));
    }
    if (level == inventory.inventory_level) return;
    inventory.inventory_level = level;
    WeaponEvent announced;
    announced.kind = 17;
    announced.value = level;
    events.push_back(announced);
}

}  // namespace

void update_weapon(WeaponInventory& inventory, const WeaponDatabase& database, float dt,
                   const WeaponUpdateInput& input, const WeaponDischargeHost& host,
                   WeaponEventList events) {
    fire_burst_follow_ups(inventory, database, input, host, events);

    const std::int32_t hold_class = current_hold_class(inventory, database);
    // Smoke never follows a shot taken through the scope: the aim-view flag
    // of the last discharge decides.
    const bool smoke = inventory.burst_aim_view == 0 && input.rating != kNoWeaponRating &&
                       input.frame_rate > kSmokeFrameRate && hold_class != kNoMuzzleHoldClass;
    for (std::size_t hand = 0; hand < 2; ++hand)
        step_hand(inventory, database, hand, dt, smoke, host, events);

    // A player value in the input wins over the host's, even when it is 0.
    if (input.player.value_or(host.player) != 0) announce_level(inventory, database, events);

    if (inventory.inventory_object_exists && inventory.inventory_object.state != 0)
        require_callback(input.update_notify,
                         "Weapon update: the inventory object's states 1-3 (00264e10 / 00263890 / "
                         "00262e00) are not hosted")(dt);

    const bool on = torch_wanted(hold_class, input.life_state);
    // An unwanted torch is still stepped while a light is claimed or flicker remains, so its state
    // can be wound down. Because of this return the torch has to stay the last step: code added
    // below would be skipped whenever the torch is idle.
    if (!on && !inventory.torch_light_claimed && inventory.torch_flicker == 0) return;
    if (input.torch == nullptr)
        throw std::runtime_error(
            "Weapon update: the torch branch (00144330: the light 00373e70 and the flicker "
            "object) is not hosted");
    // The update stands first in the condition so that it runs even without a light manager.
    if (update_torch_light(inventory, on, dt, *input.torch) && input.torch->light_manager)
        input.torch->light_manager->lights_changed = true;
}

void stop_fire_sound(WeaponInventory& inventory, const WeaponDatabase& database, std::uint8_t hand,
                     WeaponEventList events) {
    if (hand > 1) throw std::runtime_error("Weapon update: hand outside 0/1");
    WeaponFireSound& sound = inventory.fire_sound[hand];
    if (!sound.playing) return;
    WeaponEvent stopped;
    stopped.kind = 16;
    stopped.value = hand;
    // The name comes from the weapon stored with the sound, not from the held slot, so a change of
    // weapon does not alter which sound is stopped.
    stopped.sound_name =
        weapon_record_string(database.record(sound.weapon_id), weapon_field::kFireSound, 16);
    events.push_back(stopped);
    sound.playing = 0;
}

}  // namespace tovik
