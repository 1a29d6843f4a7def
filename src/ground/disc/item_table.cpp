/*
 * Keeps registered items as rows numbered in order of registration, and an inventory of counts by
 * item number. ItemTable turns text keys into localization ids when an item is registered and
 * finds rows by name id. ItemInventory creates an entry only for an item that has none and leaves
 * it in place when its count drops to 0; it does not check item numbers against the table, but add
 * and remove ignore negative ones.
 */
#include "item_table.h"

#include "localization.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace tovik {
namespace {

// The console kept the description key and the resource in 32-byte fields.
constexpr std::size_t item_field_size = 32;

// The count an entry would hold after changing by `change`. The console
// wrapped silently; a wrapped count would turn a full stock into a debt (and
// is undefined in C++), so such a change is refused.
std::int32_t changed_count(std::int32_t item, std::int32_t count, std::int64_t change) {
    // Added in 64 bits so that the overflow shows: 2147483647 changed by 1 gives 2147483648, which
    // is refused.
    const std::int64_t result = std::int64_t{count} + change;
    if (result < std::numeric_limits<std::int32_t>::min() || result > std::numeric_limits<std::int32_t>::max())
        throw std::runtime_error("Inventory count of item " + std::to_string(item) + " would overflow: " +
                                 std::to_string(count) + " changed by " + std::to_string(change) +
                                 " leaves the signed 32-bit range");
    return static_cast<std::int32_t>(result);
}

}  // namespace

void ItemTable::register_item(const Localization& localization, std::string_view item_key,
                              std::string_view resource) {
    const std::string description_key = "D_" + std::string(item_key);
    // At most 31 characters pass, which leaves room for a closing NUL in 32 bytes; with "D_" in
    // front, the item key itself may have 29.
    if (description_key.size() >= item_field_size)
        throw std::runtime_error("RegisterItem key overflows the description buffer");
    if (resource.size() >= item_field_size)
        throw std::runtime_error("RegisterItem resource overflows its 32-byte field");
    // Both ids are looked up before the row is added, so an exception from either leaves the table
    // as it was.
    const std::int32_t name_id = localization.id_of(item_key);
    const std::int32_t description_id = localization.id_of(description_key);
    rows_.push_back(Row{name_id, description_id, std::string(resource), 0});
}

std::int32_t ItemTable::find(const Localization& localization, std::string_view item_key) const {
    const std::int32_t id = localization.id_of(item_key);
    // The first row wins if a name was registered twice. The -1 for no match is a number that
    // ItemInventory's add and remove ignore and index_of refuses.
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name_id == id; });
    return found == rows_.end() ? -1 : static_cast<std::int32_t>(found - rows_.begin());
}

std::size_t ItemTable::index_of(std::int32_t item) const {
    if (item < 0 || static_cast<std::size_t>(item) >= rows_.size())
        throw std::runtime_error("item table row " + std::to_string(item) +
                                 " is outside the table (*00587ff8 + index * 0x2c)");
    return static_cast<std::size_t>(item);
}

const ItemTable::Row& ItemTable::row(std::int32_t item) const { return rows_[index_of(item)]; }

std::uint32_t ItemTable::row_model(std::int32_t item) const { return row(item).model; }

void ItemTable::set_row_model(std::int32_t item, std::uint32_t model) { rows_[index_of(item)].model = model; }

ItemInventory::Entry* ItemInventory::find(std::int32_t item) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.item == item; });
    return found == entries_.end() ? nullptr : &*found;
}

const ItemInventory::Entry* ItemInventory::find(std::int32_t item) const {
    // The cast lets both overloads share one search; the other one changes nothing, and the result
    // is const again here.
    return const_cast<ItemInventory*>(this)->find(item);
}

void ItemInventory::add(std::int32_t item, std::int32_t amount, bool quiet) {
    if (item < 0)
        return;
    if (Entry* entry = find(item)) {
        // An item that already has an entry, even one with count 0, is changed without a notice,
        // whatever `quiet` says.
        entry->count = changed_count(item, entry->count, amount);
        return;
    }
    entries_.push_back(Entry{item, amount});
    if (!quiet && change_notice)
        change_notice(static_cast<std::int16_t>(item), static_cast<std::uint8_t>(amount), true);
}

std::int32_t ItemInventory::count(std::int32_t item) const {
    const Entry* entry = find(item);
    // 0 stands both for an item never added and for one used up.
    return entry ? entry->count : 0;
}

std::int32_t ItemInventory::remove(std::int32_t item, std::int32_t amount, bool quiet) {
    if (item < 0)
        return 0;
    Entry* entry = find(item);
    if (!entry)
        return 0;
    std::int32_t removed = 0;
    // From a count of 5, removing 3 leaves 2 and returns 3, while removing 8 leaves 0 and returns
    // 5.
    if (amount < entry->count) {
        // A negative amount raises the count, so the range check is needed here too. Widening
        // before the negation matters because the lowest 32-bit value has no 32-bit opposite.
        entry->count = changed_count(item, entry->count, -std::int64_t{amount});
        removed = amount;
    } else {
        removed = entry->count;
        entry->count = 0;
    }
    if (!quiet && change_notice)
        change_notice(static_cast<std::int16_t>(item), static_cast<std::uint8_t>(amount), false);
    return removed;
}

bool ItemInventory::has_any() const {
    // Counts are tested, not the presence of entries, because used-up items keep theirs. A
    // negative count also makes this true.
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.count != 0; });
}

}  // namespace tovik
