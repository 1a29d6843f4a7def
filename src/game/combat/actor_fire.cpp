/*
 * Decides what one press of fire does for an actor and starts it. actor_fire takes the hold class
 * of the current weapon, queues the reload or dry-fire event of an empty gun, then sends the press
 * down one of three branches: throw, discharge or melee. The throw and melee motions run through
 * callbacks of the discharge host, while the gun branch calls discharge_weapon itself. The smaller
 * queries are shared by these branches, so a caller asking in advance gets the same answers.
 * actor_fire_request stands apart and turns a point into aim angles.
 */
#include "actor_fire.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "zh_math.h"

namespace tovik {

namespace {

// 1: a hand in this secondary state allows firing.
constexpr std::array<std::uint8_t, 25> kSecondaryFireTable = {0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1,
                                                              0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0};

// Any one of these bits in status_word_1 stops throws and melee; the gun branch of actor_fire does
// not look at them.
constexpr std::int32_t kBlockingStatus = 0x1001B0;

// Reads the byte unsigned: a record value of 0xFF is 255 here, which matches no class and cannot
// fire, where current_hold_class gives -1.
std::uint8_t unsigned_hold_class(const WeaponInventory& inventory, const WeaponDatabase& database) {
    const WeaponRecord* record = current_weapon_record(inventory, database);
    return record ? weapon_record_u8(*record, weapon_field::kHoldClass)
                  : static_cast<std::uint8_t>(kNoCurrentWeapon);
}

}  // namespace

const WeaponRecord* current_weapon_record(const WeaponInventory& inventory,
                                          const WeaponDatabase& database) {
    // kNoSlot is tested before the range, so empty hands answer null instead of throwing.
    const std::uint8_t slot = inventory.active_slot;
    if (slot == kNoSlot) return nullptr;
    if (slot >= 8) throw std::runtime_error("Actor fire: current slot outside the slot array");
    return &database.record(inventory.slots[slot].weapon_id);
}

std::int32_t current_hold_class(const WeaponInventory& inventory, const WeaponDatabase& database) {
    const WeaponRecord* record = current_weapon_record(inventory, database);
    if (!record) return kNoCurrentWeapon;
    return static_cast<std::int8_t>(weapon_record_u8(*record, weapon_field::kHoldClass));
}

// States 2 and 23, for example, allow firing, 7 and 24 do not.
bool secondary_state_entry(std::uint8_t state) {
    if (state >= kSecondaryFireTable.size())
        throw std::runtime_error("Actor fire: secondary state outside the 0049f790 table");
    return kSecondaryFireTable[state] != 0;
}

bool can_fire_current(WeaponInventory& inventory, const WeaponDatabase& database) {
    if (!current_weapon_record(inventory, database)) return false;
    switch (unsigned_hold_class(inventory, database)) {
        case 0:
        case 8:
        case 9: {
            WeaponInventoryHost host;
            // Whatever the readiness check queues lands in this local list and is dropped, so
            // asking adds no events for the caller.
            std::vector<WeaponInventoryEvent> events;
            WeaponInventoryOps ops{inventory, database, host, events};
            return WeaponInventory::ready_to_fire(ops, false);
        }
        case 1:
        case 7:
            // These are the classes actor_fire throws; they count the reserve alone and ignore the
            // loaded rounds.
            return inventory.slots[inventory.active_slot].reserve > 0;
        case 3:
        case 4:
        case 10:
        case 5:
            return true;
        default:
            return false;
    }
}

bool queue_empty_weapon_events(const WeaponInventory& inventory, const WeaponDatabase& database,
                               std::uint8_t player, std::uint8_t controlled,
                               WeaponEventList events) {
    const WeaponRecord* record = current_weapon_record(inventory, database);
    if (!record || weapon_record_u8(*record, weapon_field::kHoldClass) != 0) return false;
    const WeaponSlot& slot = inventory.slots[inventory.active_slot];
    if (slot.loaded != 0) return false;
    // Comes before the player test below, so any actor can get a reload: loaded 0 with reserve 12
    // queues kind 11 and answers true.
    if (slot.reserve > 0) {
        WeaponEvent reload;
        reload.kind = 11;
        events.push_back(std::move(reload));
        return true;
    }
    // The dry-fire event needs a controlled player. The answer is false with or without it, so the
    // result alone does not tell whether an event was queued.
    if (player == 0 || controlled == 0) return false;
    WeaponEvent dry;
    dry.kind = 14;
    switch (weapon_record_u8(*record, weapon_field::kItemKind)) {
        case 2:
            dry.value = kRifleDryFire;
            break;
        case 4:
            dry.value = kShotgunDryFire;
            break;
        default:
            dry.value = kHandgunDryFire;
            break;
    }
    events.push_back(std::move(dry));
    return false;
}

bool fire_waits_for_hands(const WeaponInventory& inventory, const WeaponDatabase& database,
                          const ActorFireState& state) {
    if (state.life_state == 2 || state.life_state == 3 || !state.secondary) return false;
    const std::uint8_t h = unsigned_hold_class(inventory, database);
    if (h == 1 || h == 7 || h == 3 || h == 4 || h == 10 || h == kNoCurrentWeapon) return false;
    // One hand in a refusing state is enough to wait. The classes returned early above are those
    // actor_fire starts without reading the secondary states.
    return !secondary_state_entry((*state.secondary)[0]) ||
           !secondary_state_entry((*state.secondary)[1]);
}

std::int32_t actor_fire(WeaponInventory& inventory, const WeaponDatabase& database,
                        const WeaponFireInput& input, const ActorFireState& state,
                        const WeaponDischargeHost& host, WeaponEventList events) {
    if (state.life_state == 2 || state.life_state == 3) return 0;
    const std::uint8_t h = unsigned_hold_class(inventory, database);
    const bool melee = h == 3 || h == 4 || h == 10;
    queue_empty_weapon_events(inventory, database, host.player, host.controlled, events);
    // Empty hands skip this test because can_fire_current would refuse them, and the melee branch
    // is still ahead. An event queued just above stays in the list when 0 is returned here.
    if (h != kNoCurrentWeapon && !can_fire_current(inventory, database)) return 0;
    // Value 4 in status_word_1 also blocks, unless value 8 in status_word_3 lifts it: words 4 and
    // 0 block, 4 and 8 do not.
    const bool blocked = (state.status_word_1 & kBlockingStatus) != 0 ||
                         ((state.status_word_1 & 4) != 0 && (state.status_word_3 & 8) == 0);

    if (h == 1 || h == 7) {
        if (blocked || state.throw_blocked) return 0;
        if (!host.throw_motion)
            throw std::runtime_error(
                h == 1 ? "Actor fire: the throw motion (00197560) is not hosted"
                       : "Actor fire: the hold-class-7 path (00197140) is not hosted");
        host.throw_motion(h);
        return 3;
    }
    // Past the tests above, the classes left for this branch are 0, 5, 8 and 9. Unknown hand
    // states count as a refusal, not an error.
    if (!melee && h != kNoCurrentWeapon) {
        if (!state.secondary || !secondary_state_entry((*state.secondary)[0]) ||
            !secondary_state_entry((*state.secondary)[1]))
            return 0;
        WeaponDischargeInput discharge;
        discharge.target = input.target;
        discharge.target_id = input.target_id;
        discharge.target_node = input.target_node;
        discharge.aim_view = input.aim_view;
        discharge.burst_follow_up = 0;
        return 1 + (discharge_weapon(inventory, database, discharge, host, events) ? 1 : 0);
    }
    // Empty hands need agent_unlock_0 to strike; classes 3, 4 and 10 do not.
    if (blocked || (h == kNoCurrentWeapon && state.agent_unlock_0 == 0) || state.melee_blocked)
        return 0;
    if (!host.melee_attack)
        throw std::runtime_error(
            "Actor fire: the melee attack (001414d0 / 00196480) is not hosted");
    host.melee_attack();
    return 4;
}

ActorFireAim actor_fire_request(const std::array<std::array<float, 4>, 3>& rows,
                                const std::array<float, 4>& position,
                                const std::array<float, 4>& point) {
    const float dx = point[0] - position[0];
    const float dy = point[1] - position[1];
    const float dz = point[2] - position[2];
    float local[3];
    for (int i = 0; i < 3; ++i) local[i] = (dx * rows[i][0] + dy * rows[i][1]) + dz * rows[i][2];
    ActorFireAim aim;
    // With identity rows, the position at the origin and the point (-3, 4, 5), distance is 5,
    // pitch is atan2(5, 5), about 0.785, and yaw is atan2(3, 4), about 0.644, positive because x
    // is negated.
    aim.distance = std::sqrt(local[0] * local[0] + local[1] * local[1]);
    aim.pitch = zh_math::atan2f(local[2], aim.distance);
    aim.yaw = zh_math::atan2f(-local[0], local[1]);
    return aim;
}

}  // namespace tovik
