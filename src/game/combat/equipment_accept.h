#pragma once
// Leaving the equipment screen: the choice of an item per attach point
// becomes inventory operations (holster the held weapon, take off what was
// removed, put on what was added, draw the item chosen for the hand), and
// the model id kept per attach point follows the inventory events those
// operations report. The same replay serves the combat world's own events.
// Only the single-player path exists.
//
// Error texts:
//   "Equipment accept: the multiplayer path (00414790 / 00418a80) is not hosted"
//   "Equipment accept: hand point +fc outside the attach table"
//   "invalid array<T, N> subscript" (std::out_of_range) for an attach point above 9

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "weapon_inventory.h"

namespace tovik {

inline constexpr std::size_t kAttachPoints = 10;

// The model id at each attach point (0 nothing); 0 and 1 are the hands.
using EquippedModels = std::array<std::int32_t, kAttachPoints>;

struct EquipmentModifyScreen {
    std::array<std::int32_t, kAttachPoints> choice{};  // the item per attach point, 0 none
    std::int32_t hand_point = 0;                       // the point whose item goes into the hand
};

// What the model lookup answers for an item.
struct AttachedModel {
    std::int32_t weapon_id = -1;
    std::int32_t attach_class = 0;  // above 7: not kept in the equipped array
};

using AttachedModelLookup = std::function<AttachedModel(std::int32_t item)>;

enum class EquipmentAcceptStep : std::uint8_t {
    kHolster = 0,
    kRemove = 1,
    kAdd = 2,
    kDraw = 3,
};

// Applies events [from, end) to the equipped array: kind 3 attaches a
// tracked model, 4 clears a point, 5 swaps two points.
void replay_equipment_events(EquippedModels& equipped,
                             const std::vector<WeaponInventoryEvent>& events, std::size_t from,
                             const AttachedModelLookup& lookup);

std::array<EquipmentAcceptStep, 4> accept_equipment_modify(
    WeaponInventory& inventory, const WeaponDatabase& database, WeaponInventoryHost host,
    EquippedModels& equipped, EquipmentModifyScreen screen, const AttachedModelLookup& lookup,
    std::vector<WeaponInventoryEvent>& events, bool multiplayer);

}  // namespace tovik
