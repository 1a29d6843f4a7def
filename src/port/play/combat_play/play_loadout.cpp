/*
 * Turns a text selection of carried items into one change of the player's inventory. The parser
 * fills a selection indexed by category; applying it checks the wanted and the present items
 * against the weapon database, then describes both as model numbers for accept_equipment_modify.
 * Each item involved gets a model number of its own in a private database copy, so a model can be
 * turned back into exactly one item. Refusals are thrown as runtime errors before the accept
 * routine is called.
 */
#include "play_loadout.h"

#include <limits>
#include <stdexcept>

namespace tovik {

// The position in this table is the category index used by selection.items and by kHipCategory and
// kMeleeCategory, so reordering the rows means changing those constants too.
const std::array<LoadoutCategory, kLoadoutCategories> kLoadoutCategoryTable = {{
    {"back", 2},
    {"hip", 3},
    {"leg", 5},
    {"grenade", 8},
    {"melee", 9},
}};

namespace {

constexpr std::int32_t kFreshHipItem = 106;
constexpr std::int32_t kFreshMeleeItem = 129;
constexpr std::size_t kHipCategory = 1;
constexpr std::size_t kMeleeCategory = 4;

[[noreturn]] void loadout_error(const std::string& sentence) {
    throw std::runtime_error("--loadout: " + sentence);
}

[[noreturn]] void unknown_loadout_category(std::string_view name) {
    loadout_error("unknown category '" + std::string(name) +
                  "' (back, hip, leg, grenade, melee, hand)");
}

// The category index of a name; kLoadoutCategories when none matches.
std::size_t loadout_category_index(std::string_view name) {
    for (std::size_t i = 0; i < kLoadoutCategories; ++i)
        if (kLoadoutCategoryTable[i].name == name) return i;
    return kLoadoutCategories;
}

// "none" is -1; otherwise digits with an optional leading minus that must
// read as a non-negative 32-bit value ("-0" is 0).
std::int32_t loadout_item_value(std::string_view value) {
    // Maps straight to the "no item" value, so a typed -1 is not another way to say it: the sign
    // rule below refuses that.
    if (value == "none") return -1;
    std::string_view digits = value;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    std::int64_t number = 0;
    bool valid = !digits.empty();
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        number = number * 10 + (c - '0');
        // Tested after each digit, so number is at most 2147483647 before the next multiplication
        // and the 64-bit sum cannot overflow. 2147483647 passes; 2147483648 stops the loop.
        if (number > std::numeric_limits<std::int32_t>::max()) {
            valid = false;
            break;
        }
    }
    // Empty text and a lone minus fail for want of digits. A minus is accepted only before zero:
    // "-0" gives 0, "-5" reaches number 5 and is refused.
    if (!valid || (negative && number != 0))
        loadout_error("'" + std::string(value) + "' is not an item ID or none");
    return static_cast<std::int32_t>(number);
}

// Must run before an item is used as an index into records, as set_loadout_model does not check
// it.
void check_loadout_item(const WeaponDatabase& database, std::int32_t item) {
    if (item < 0 || static_cast<std::uint64_t>(item) >= database.records.size())
        loadout_error("item " + std::to_string(item) +
                      " is outside the weapon database (00147840 would select record 0)");
}

// Writes the item's own model number into its record: item 106 gets 65536 + 106 = 65642. Pass the
// private copy here, not the shared database.
void set_loadout_model(WeaponDatabase& copy, std::int32_t item) {
    set_weapon_record_u32(copy.records[static_cast<std::size_t>(item)], weapon_field::kModelHandle,
                          static_cast<std::uint32_t>(loadout_model(item)));
}

}  // namespace

// Real models stay below 0x10000, so a larger number in word 4 can only come from loadout_model.
bool is_loadout_attach_event(const WeaponInventoryEvent& event) {
    return event.kind() == 3 && event.words[4] > 0xffffu;
}

// Entries start from the selection's defaults and overwrite them from left to right, so the last
// of two entries for one category wins. "hip=106,melee=129" sets items[1] and items[4] and leaves
// the hand at 3. "default" counts only as the whole value.
EquipmentLoadoutSelection parse_loadout_option(std::string_view value) {
    EquipmentLoadoutSelection selection;
    if (value == "default") {
        selection.items[kHipCategory] = kFreshHipItem;
        selection.items[kMeleeCategory] = kFreshMeleeItem;
        selection.hand = kLoadoutCategoryTable[kHipCategory].point;
        return selection;
    }
    std::size_t pos = 0;
    // A trailing comma puts pos at the end and is accepted; a leading or doubled comma makes an
    // empty entry, which is refused for having no '='.
    while (pos < value.size()) {
        const std::size_t comma = value.find(',', pos);
        const std::string_view entry =
            value.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            loadout_error("entry '" + std::string(entry) + "' is not name=value");
        const std::string_view name = entry.substr(0, equals);
        const std::string_view item = entry.substr(equals + 1);
        if (name == "hand") {
            if (item == "none") {
                selection.hand = 0;
            } else {
                // The hand is named by category but stored as that category's point: "hand=leg"
                // finds index 2 and stores 5.
                const std::size_t category = loadout_category_index(item);
                if (category == kLoadoutCategories) unknown_loadout_category(item);
                selection.hand = kLoadoutCategoryTable[category].point;
            }
        } else {
            const std::size_t category = loadout_category_index(name);
            if (category == kLoadoutCategories) unknown_loadout_category(name);
            selection.items[category] = loadout_item_value(item);
        }
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return selection;
}

// Compares items only; the hand and the point-4 item do not affect the answer.
bool is_fresh_profile_selection(const EquipmentLoadoutSelection& selection) {
    const auto& items = selection.items;
    return items[0] == -1 && items[2] == -1 && items[3] == -1 &&
           (items[kHipCategory] == -1 || items[kHipCategory] == kFreshHipItem) &&
           (items[kMeleeCategory] == -1 || items[kMeleeCategory] == kFreshMeleeItem);
}

std::vector<std::int32_t> fresh_profile_items() { return {kFreshHipItem, kFreshMeleeItem}; }

std::array<EquipmentAcceptStep, 4> apply_equipment_loadout(
    WeaponInventory& inventory, const WeaponDatabase& database, const WeaponInventoryHost& host,
    const EquipmentLoadoutSelection& selection, std::vector<WeaponInventoryEvent>& events) {
    // These checks all come before the first change, so an error in a later category leaves the
    // inventory as it was.
    for (std::size_t i = 0; i < kLoadoutCategories; ++i) {
        const std::int32_t item = selection.items[i];
        if (item < 0) continue;
        check_loadout_item(database, item);
        const std::uint8_t item_class =
            weapon_record_u8(database.record(item), weapon_field::kClass);
        if (item_class != kLoadoutCategoryTable[i].point)
            loadout_error("item " + std::to_string(item) + " has class " +
                          std::to_string(item_class) + ", not the " +
                          std::string(kLoadoutCategoryTable[i].name) + " point " +
                          std::to_string(kLoadoutCategoryTable[i].point) +
                          " (002bf090 lists items by class)");
    }
    if (selection.hand != 0) {
        bool category_point = false;
        for (const LoadoutCategory& category : kLoadoutCategoryTable)
            category_point = category_point || category.point == selection.hand;
        if (!category_point) loadout_error("the hand point must be a category's point");
    }
    // A point-4 item past the records would otherwise stamp its model on
    // record 0 and add an item that does not exist.
    if (selection.has_point4_item && selection.point4_item >= 0)
        check_loadout_item(database, selection.point4_item);
    // The carried items are also used as record indices below, so they need the same range check
    // as the selected ones.
    for (const WeaponSlot& slot : inventory.slots)
        if (slot.weapon_id != -1) check_loadout_item(database, slot.weapon_id);

    WeaponDatabase copy = database;
    EquippedModels current{};
    EquippedModels resting{};
    // Builds two views of the carried items. current places the active slot by weapon_slot_group
    // and the others by category; resting places each by category, as if nothing were drawn.
    for (std::uint32_t s = 0; s < inventory.slots.size(); ++s) {
        const std::int32_t item = inventory.slots[s].weapon_id;
        if (item == -1) continue;
        set_loadout_model(copy, item);
        std::uint32_t point = s == inventory.active_slot ? weapon_slot_group(s)
                                                          : weapon_slot_category(s);
        // Slot 1 overrides that rule: its item sits at point 1 while slot 0 or 1 is active, and at
        // point 4 otherwise.
        if (s == 1) point = inventory.active_slot == 0 || inventory.active_slot == 1 ? 1 : 4;
        current[point] = loadout_model(item);
        resting[weapon_slot_category(s)] = loadout_model(item);
    }

    // A wanted item need not be carried yet, so its record is stamped here as well. No item
    // becomes model 0.
    const auto requested = [&copy](std::int32_t item) {
        if (item < 0) return 0;
        set_loadout_model(copy, item);
        return loadout_model(item);
    };
    EquipmentModifyScreen screen;
    for (std::size_t i = 0; i < kLoadoutCategories; ++i)
        screen.choice[kLoadoutCategoryTable[i].point] = requested(selection.items[i]);
    // Without a point-4 choice the present item stays. With one, a negative item clears the point,
    // which is why the separate flag is needed.
    screen.choice[4] = selection.has_point4_item ? requested(selection.point4_item) : resting[4];
    screen.choice[6] = resting[6];
    screen.choice[7] = resting[7];
    screen.hand_point = selection.hand;

    // Undoes loadout_model: 65642 gives item 106 again. A smaller number was never stamped here
    // and is refused.
    const AttachedModelLookup item_of_model = [](std::int32_t model) {
        if (model < kLoadoutModelBase) loadout_error("a model that is not a stand-in");
        return AttachedModel{model - kLoadoutModelBase, 0};
    };
    return accept_equipment_modify(inventory, copy, host, current, screen, item_of_model, events,
                                   false);
}

// Lists occupied slots in slot order as loaded/reserve. With no weapons and no active slot the
// text is just "; nothing held".
std::string inventory_summary(const WeaponInventory& inventory) {
    std::string text;
    for (std::size_t s = 0; s < inventory.slots.size(); ++s) {
        const WeaponSlot& slot = inventory.slots[s];
        if (slot.weapon_id == -1) continue;
        if (!text.empty()) text += ", ";
        text += "slot " + std::to_string(s) + " item " + std::to_string(slot.weapon_id) + " " +
                std::to_string(slot.loaded) + "/" + std::to_string(slot.reserve);
    }
    if (inventory.active_slot == kNoSlot)
        text += "; nothing held";
    else
        text += "; holding slot " + std::to_string(inventory.active_slot);
    return text;
}

}  // namespace tovik
