#pragma once
// Equipment loadouts: which item the player carries at each of the five body
// points (back, hip, leg, grenade, melee) and which of them is in the hand,
// made in one step like the loadout screen's Accept (002bcb50). The option
// `--loadout` gives a selection as text; the accept routine of the combat
// world makes the changes on the inventory.
//
// Error texts (std::runtime_error):
//   "--loadout: entry '<entry>' is not name=value"
//   "--loadout: unknown category '<name>' (back, hip, leg, grenade, melee, hand)"
//   "--loadout: '<value>' is not an item ID or none"
//   "--loadout: item <id> is outside the weapon database (00147840 would select record 0)"
//   "--loadout: item <id> has class <class>, not the <category> point <point> (002bf090 lists items by class)"
//   "--loadout: the hand point must be a category's point"
//   "--loadout: a model that is not a stand-in"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "equipment_accept.h"
#include "weapon_database.h"
#include "weapon_inventory.h"

namespace tovik {

inline constexpr std::size_t kLoadoutCategories = 5;

struct LoadoutCategory {
    std::string_view name;
    std::uint8_t point;  // also the weapon class its items must have
};

// back, hip, leg, grenade, melee, in that order.
extern const std::array<LoadoutCategory, kLoadoutCategories> kLoadoutCategoryTable;

struct EquipmentLoadoutSelection {
    std::array<std::int32_t, kLoadoutCategories> items{-1, -1, -1, -1, -1};  // negative: none
    std::uint8_t hand = 3;  // 0 nothing drawn, else 2, 3, 5, 8 or 9
    std::int32_t point4_item = -1;
    bool has_point4_item = false;
    friend bool operator==(const EquipmentLoadoutSelection&,
                           const EquipmentLoadoutSelection&) = default;
};

// While one accept runs, every item it touches carries this model at record
// +13c of a private copy of the database; real models stay below 0x10000.
inline constexpr std::int32_t kLoadoutModelBase = 0x10000;
constexpr std::int32_t loadout_model(std::int32_t item) { return item + kLoadoutModelBase; }
bool is_loadout_attach_event(const WeaponInventoryEvent& event);

EquipmentLoadoutSelection parse_loadout_option(std::string_view value);
bool is_fresh_profile_selection(const EquipmentLoadoutSelection& selection);
// What a fresh profile's lists offer: the hip item, then the melee item.
std::vector<std::int32_t> fresh_profile_items();

// Validates the selection and the inventory first (a refusal changes
// nothing), then runs the accept routine; `events` collects the inventory
// events. The database is not changed.
std::array<EquipmentAcceptStep, 4> apply_equipment_loadout(
    WeaponInventory& inventory, const WeaponDatabase& database, const WeaponInventoryHost& host,
    const EquipmentLoadoutSelection& selection, std::vector<WeaponInventoryEvent>& events);

// "slot 0 item 106 15/45, slot 5 item 129 0/0; holding slot 0"
std::string inventory_summary(const WeaponInventory& inventory);

}  // namespace tovik
