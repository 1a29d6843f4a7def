/*
 * Turns the per-point choices of the equipment screen into inventory operations and keeps the
 * equipped array in step with them. Operations append events to a shared vector, and after each
 * one the new events are replayed into the array. That array answers the host's point_occupied
 * query and tells the loop what is worn, so skipping a replay would let the next operation decide
 * on old contents.
 */
#include "equipment_accept.h"

#include <stdexcept>
#include <utility>

namespace tovik {

namespace {

constexpr std::uint32_t kTrackedClasses = 7;

// The fixed-size array's own complaint, the same on every platform.
std::int32_t& at_point(EquippedModels& equipped, std::uint64_t point) {
    if (point >= kAttachPoints) throw std::out_of_range("invalid array<T, N> subscript");
    return equipped[point];
}

AttachedModel looked_up(const AttachedModelLookup& lookup, std::int32_t item) {
    if (!lookup)
        throw std::runtime_error("Equipment accept: the attached-model lookup is not hosted");
    return lookup(item);
}

}  // namespace

void replay_equipment_events(EquippedModels& equipped,
                             const std::vector<WeaponInventoryEvent>& events, std::size_t from,
                             const AttachedModelLookup& lookup) {
    for (std::size_t i = from; i < events.size(); ++i) {
        const WeaponInventoryEvent& event = events[i];
        const std::uint32_t point = event.words[2];
        switch (event.kind()) {
            case 3: {
                const auto model = static_cast<std::int32_t>(event.words[4]);
                // Model 0 needs no lookup and empties the point. A class above 7 leaves whatever
                // the point already held.
                if (model != 0 && looked_up(lookup, model).attach_class >
                                      static_cast<std::int32_t>(kTrackedClasses))
                    break;
                at_point(equipped, point) = model;
                break;
            }
            case 4:
                at_point(equipped, point) = 0;
                break;
            case 5:
                // Both points pass the bounds check before anything is exchanged.
                std::swap(at_point(equipped, point), at_point(equipped, event.words[3]));
                break;
            default:
                break;
        }
    }
}

std::array<EquipmentAcceptStep, 4> accept_equipment_modify(
    WeaponInventory& inventory, const WeaponDatabase& database, WeaponInventoryHost host,
    EquippedModels& equipped, EquipmentModifyScreen screen, const AttachedModelLookup& lookup,
    std::vector<WeaponInventoryEvent>& events, bool multiplayer) {
    if (multiplayer)
        throw std::runtime_error(
            "Equipment accept: the multiplayer path (00414790 / 00418a80) is not hosted");
    if (screen.hand_point < 0 || screen.hand_point >= static_cast<std::int32_t>(kAttachPoints))
        throw std::runtime_error("Equipment accept: hand point +fc outside the attach table");
    auto& choice = screen.choice;
    const auto hand_point = static_cast<std::size_t>(screen.hand_point);
    // The hand item is filed under its carrying point, replacing any choice there; the removal and
    // addition loop starts at point 2 and would otherwise never see it.
    if (choice[0] != 0 && hand_point != 0) {
        choice[hand_point] = choice[0];
        choice[0] = 0;
    }
    if (choice[1] != 0) {
        choice[4] = choice[1];
        choice[1] = 0;
    }

    // Overrides the callback in this function's own copy of the host, so occupancy is answered
    // from the array being replayed.
    host.point_occupied = [&equipped](std::uint8_t point) {
        return at_point(equipped, point) != 0;
    };
    WeaponInventoryOps ops{inventory, database, host, events};
    // Each operation's events are replayed before the next one runs.
    const auto replayed = [&](auto&& operation) {
        const std::size_t from = events.size();
        operation();
        replay_equipment_events(equipped, events, from, lookup);
    };

    replayed([&] { WeaponInventory::holster(ops); });
    for (std::size_t point = 2; point < kAttachPoints; ++point) {
        // Read afresh for each point because earlier replays may have moved models. Worn 12 and
        // chosen 30 clears, then adds; chosen 0 only clears; worn 0 only adds.
        const std::int32_t worn = equipped[point];
        if (worn == choice[point]) continue;
        if (worn != 0)
            replayed([&] {
                WeaponInventory::clear_slot(
                    ops, weapon_class_slot(static_cast<std::uint32_t>(point)), false);
            });
        if (choice[point] != 0)
            replayed([&] {
                WeaponInventory::add_weapon(ops, looked_up(lookup, choice[point]).weapon_id, true,
                                            true);
            });
    }
    // Runs after the additions so that a weapon just put on can be found by slot_of_weapon.
    if (hand_point != 0 && choice[hand_point] != 0)
        replayed([&] {
            const std::int32_t weapon = looked_up(lookup, choice[hand_point]).weapon_id;
            WeaponInventory::equip_slot(ops, WeaponInventory::slot_of_weapon(ops, weapon));
        });
    // The same four steps are returned whichever operations ran.
    return {EquipmentAcceptStep::kHolster, EquipmentAcceptStep::kRemove, EquipmentAcceptStep::kAdd,
            EquipmentAcceptStep::kDraw};
}

}  // namespace tovik
