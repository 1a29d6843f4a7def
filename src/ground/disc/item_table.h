#pragma once
// Items registered by the game::RegisterItem native, and the item inventory
// of one actor behind game::PlayerAddItem, PlayerGetItemCount and
// PlayerRemoveItem. A row's index is the item's number everywhere.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

class Localization;

class ItemTable {
public:
    struct Row {
        std::int32_t name_id = -1;         // localization ID of the item key
        std::int32_t description_id = -1;  // localization ID of "D_" + item key
        std::string resource;              // the item's model resource, at most 31 characters
        std::uint32_t model = 0;           // filled in once the play session loaded the resource
    };

    // Appends a row; registering a key again adds another row. Keys the
    // string pools could not hold fail as in StringPool::find_key, so any
    // item key longer than 13 characters is refused.
    void register_item(const Localization& localization, std::string_view item_key,
                       std::string_view resource);

    // Number of the first row whose name ID is the key's ID, or -1. A key in
    // no pool finds the first row registered with a key missing too.
    std::int32_t find(const Localization& localization, std::string_view item_key) const;

    const Row& row(std::int32_t item) const;
    std::uint32_t row_model(std::int32_t item) const;
    void set_row_model(std::int32_t item, std::uint32_t model);

    const std::vector<Row>& rows() const { return rows_; }

private:
    std::size_t index_of(std::int32_t item) const;

    std::vector<Row> rows_;
};

class ItemInventory {
public:
    struct Entry {
        std::int32_t item = 0;
        std::int32_t count = 0;
    };
    // (item, amount, added): the console's notice takes a 16-bit item and an
    // 8-bit amount, so both arrive truncated.
    using ChangeNotice = std::function<void(std::int16_t item, std::uint8_t amount, bool added)>;

    // Adds `amount` (possibly negative) to the item's count; a new entry
    // calls the change notice unless quiet. A negative item is ignored. A
    // count that would leave the signed 32-bit range is refused and stays.
    void add(std::int32_t item, std::int32_t amount, bool quiet);

    // The item's count, 0 when it has no entry.
    std::int32_t count(std::int32_t item) const;

    // Takes up to `amount` away, keeping the entry even at 0, and returns the
    // amount taken. The notice gets the amount as requested.
    std::int32_t remove(std::int32_t item, std::int32_t amount, bool quiet);

    // True when some entry's count is not 0.
    bool has_any() const;

    const std::vector<Entry>& entries() const { return entries_; }

    ChangeNotice change_notice;

private:
    Entry* find(std::int32_t item);
    const Entry* find(std::int32_t item) const;

    std::vector<Entry> entries_;  // in the order items were first added
};

}  // namespace tovik
