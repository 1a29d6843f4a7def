/*
 * Checks the item table, which ties a key to its name and description text IDs, and the inventory,
 * which counts items and reports changes through a callback. The table tests share a two-pool
 * Localization, so the expected IDs follow from the order in which keys are added there. The
 * inventory tests record the notices in a list and compare it whole, which also shows when no
 * notice was sent. Refusals are compared by their exact error text, and several cases then check
 * that the state before the call is kept.
 */
#include "item_table.h"

#include "localization.h"
#include "string_pool_writer.h"
#include "error_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace tovik {
namespace {

using test::error_of;
using testing::StringPoolWriter;

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

// IDs: 0 "keycard", 1 "d_keycard", 2 "medkit", 3 "thirteen_char", 4 "d_thirteen_char";
// the level pool's "d_medkit" is 5.
Localization item_texts() {
    Localization loc(parse_string_pool(StringPoolWriter()
                                           .add("KeyCard", "Key card")
                                           .add("D_KeyCard", "Opens doors")
                                           .add("medkit", "Medical kit")
                                           .add("thirteen_char", "Thirteen")
                                           .add("d_thirteen_char", "Long description")
                                           .bytes()));
    // IDs of the second pool continue after the first pool's five, so medkit has its name in one
    // pool (2) and its description in the other (5).
    loc.add_pool(parse_string_pool(StringPoolWriter().add("D_medkit", "Heals").bytes()));
    return loc;
}

using RowValues = std::tuple<std::int32_t, std::int32_t, std::string, std::uint32_t>;

// Packs a row into a tuple so that one EXPECT_EQ compares the four fields together.
RowValues values(const ItemTable::Row& row) { return {row.name_id, row.description_id, row.resource, row.model}; }

TEST(ItemTable, RegisterLooksUpNameAndDescription) {
    const Localization loc = item_texts();
    ItemTable table;
    table.register_item(loc, "keycard", "KEYCARD.WXM");
    table.register_item(loc, "MEDKIT", "");
    // A key in no pool still gets a row, with -1 for both texts.
    table.register_item(loc, "flare", "FLARE.WXM");
    // Both lengths are the longest accepted: "d_" plus 13 characters is 15, which with its NUL
    // fills a 16-byte pool key, and 31 characters plus NUL fill the 32-byte resource field.
    table.register_item(loc, "thirteen_char", std::string(31, 'r'));
    ASSERT_EQ(table.rows().size(), 4u);
    EXPECT_EQ(values(table.row(0)), RowValues(0, 1, "KEYCARD.WXM", 0));
    EXPECT_EQ(values(table.row(1)), RowValues(2, 5, "", 0));
    EXPECT_EQ(values(table.row(2)), RowValues(-1, -1, "FLARE.WXM", 0));
    EXPECT_EQ(values(table.row(3)), RowValues(3, 4, std::string(31, 'r'), 0));
}

TEST(ItemTable, RegisterRefusesOversizedKeysAndResourcesUnchanged) {
    const Localization loc = item_texts();
    struct Case {
        std::string key;
        std::string resource;
        std::string error;
    };
    // The description key is "d_" plus the key. With 14 characters it has 16 and no pool could
    // hold it; with 29 it still passes the buffer check and fails at the lookup; 30 is the first
    // length the buffer check refuses. That check comes before the resource check, as the case
    // with both too long shows.
    const std::vector<Case> cases = {
        {"fourteen_chars", "R", "Malformed or unsupported string pool"},
        {std::string(29, 'k'), "R", "Malformed or unsupported string pool"},
        {std::string(30, 'k'), "R", "RegisterItem key overflows the description buffer"},
        {std::string(30, 'k'), std::string(32, 'r'), "RegisterItem key overflows the description buffer"},
        {"keycard", std::string(32, 'r'), "RegisterItem resource overflows its 32-byte field"},
        {"bad\x01", "R", "Malformed or unsupported string pool"},
    };
    for (const Case& c : cases) {
        ItemTable table;
        // One good row goes in first, so that a refused call can be seen to leave the count at 1.
        table.register_item(loc, "medkit", "M");
        EXPECT_EQ(error_of([&] { table.register_item(loc, c.key, c.resource); }), c.error) << c.key;
        EXPECT_EQ(table.rows().size(), 1u) << c.key;
    }
}

TEST(ItemTable, FindGivesTheFirstRowOfTheKeysId) {
    const Localization loc = item_texts();
    ItemTable table;
    // An unknown key has ID -1, and -1 is also the answer for no row; here no row exists that
    // could match.
    EXPECT_EQ(table.find(loc, "flare"), -1);
    table.register_item(loc, "keycard", "A");
    table.register_item(loc, "medkit", "B");
    table.register_item(loc, "KeyCard", "C");
    EXPECT_EQ(table.find(loc, "flare"), -1);
    table.register_item(loc, "flare", "D");
    table.register_item(loc, "rope", "E");
    struct Case {
        std::string key;
        std::int32_t item;
    };
    // Rows are matched by name ID and the lowest index wins, so "KEYCARD" gives row 0 although row
    // 2 has the same ID. "d_keycard" has a text ID, but it stands in the table just as a
    // description, so no row is found.
    const std::vector<Case> cases = {
        {"KEYCARD", 0}, {"medkit", 1}, {"flare", 3},
        {"rope", 3},  // a key in no pool finds the first row registered with a missing key
        {"d_keycard", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.find(loc, c.key), c.item) << c.key;
    // A 16-character key leaves no room for its NUL and throws, unlike an absent key.
    EXPECT_EQ(error_of([&] { table.find(loc, "sixteen_chars_xx"); }), "Malformed or unsupported string pool");
}

TEST(ItemTable, RowsOutsideTheTableFail) {
    const Localization loc = item_texts();
    ItemTable table;
    table.register_item(loc, "keycard", "A");
    table.register_item(loc, "medkit", "B");
    table.set_row_model(1, 0xC0FFEE);
    EXPECT_EQ(table.row_model(1), 0xC0FFEEu);
    EXPECT_EQ(table.row_model(0), 0u);
    // With two rows, -1 and 2 are the nearest indexes outside the table; the reading and the
    // writing calls fail with the same message.
    for (const std::int32_t item : {-1, 2, int_max, int_min}) {
        const std::string message =
            "item table row " + std::to_string(item) + " is outside the table (*00587ff8 + index * 0x2c)";
        EXPECT_EQ(error_of([&] { table.row(item); }), message);
        EXPECT_EQ(error_of([&] { table.row_model(item); }), message);
        EXPECT_EQ(error_of([&] { table.set_row_model(item, 1); }), message);
    }
}

// The widths a notice carries: a 16-bit item and an 8-bit amount. The defaulted comparison lets
// whole lists be compared.
struct Notice {
    std::int16_t item;
    std::uint8_t amount;
    bool added;
    bool operator==(const Notice&) const = default;
};

// The callback captures `this`, so the object has to stay where it was built; a copy's callback
// would still write into the first object's list.
struct RecordedInventory {
    ItemInventory inventory;
    std::vector<Notice> notices;
    RecordedInventory() {
        inventory.change_notice = [this](std::int16_t item, std::uint8_t amount, bool added) {
            notices.push_back({item, amount, added});
        };
    }
};

// The second add to item 4 raises the count to 5 without a notice, the quiet add of item 9 gives
// none, and the negative item leaves neither an entry nor a notice.
TEST(ItemInventory, AddNotifiesOnlyForNewEntries) {
    RecordedInventory r;
    r.inventory.add(4, 3, false);
    r.inventory.add(4, 2, false);
    r.inventory.add(9, 1, true);
    r.inventory.add(-1, 6, false);
    EXPECT_EQ(r.inventory.count(4), 5);
    EXPECT_EQ(r.inventory.count(9), 1);
    EXPECT_EQ(r.inventory.count(-1), 0);
    EXPECT_EQ(r.inventory.count(2), 0);
    EXPECT_EQ(r.notices, (std::vector<Notice>{{4, 3, true}}));
    EXPECT_EQ(r.inventory.entries().size(), 2u);
}

TEST(ItemInventory, RemoveTakesAtMostTheCount) {
    struct Case {
        std::int32_t held;
        std::int32_t amount;
        std::int32_t removed;
        std::int32_t left;
    };
    // The amount removed is the smaller of held and asked, by signed comparison: 5 held and 7
    // asked removes 5; -4 held and 3 asked removes -4 and leaves 0; a negative request adds, so 5
    // with -3 leaves 8.
    const std::vector<Case> cases = {
        {5, 7, 5, 0},    {5, 5, 5, 0},    {5, 2, 2, 3},     {5, 0, 0, 5},
        {5, -3, -3, 8},  {-4, 3, -4, 0},  {-4, -6, -6, 2},  {0, 1, 0, 0},
        {int_max, int_max, int_max, 0}, {int_min, int_max, int_min, 0},
    };
    for (const Case& c : cases) {
        RecordedInventory r;
        // Added quietly, so that the list holds just the removal's notice.
        r.inventory.add(4, c.held, true);
        EXPECT_EQ(r.inventory.remove(4, c.amount, false), c.removed) << c.held << " - " << c.amount;
        EXPECT_EQ(r.inventory.count(4), c.left) << c.held << " - " << c.amount;
        // The notice carries the amount asked for, cut to a byte.
        EXPECT_EQ(r.notices, (std::vector<Notice>{{4, static_cast<std::uint8_t>(c.amount), false}}))
            << c.held << " - " << c.amount;
    }
}

TEST(ItemInventory, RemoveWithoutEntryOrQuietlyNotifiesNothing) {
    RecordedInventory r;
    r.inventory.add(4, 5, true);
    EXPECT_EQ(r.inventory.remove(3, 1, false), 0);
    EXPECT_EQ(r.inventory.remove(-4, 1, false), 0);
    EXPECT_EQ(r.inventory.remove(4, 2, true), 2);
    EXPECT_EQ(r.inventory.count(4), 3);
    EXPECT_TRUE(r.notices.empty());
}

TEST(ItemInventory, NoticeCutsItemAndAmountToTheConsoleWidths) {
    RecordedInventory r;
    r.inventory.add(70000, 300, false);
    r.inventory.add(5, -4, false);
    r.inventory.remove(70000, 513, false);
    // 70000 - 65536 is 4464, 300 - 256 is 44, -4 as a byte is 252, and 513 - 512 is 1. The
    // inventory itself keeps full widths: item 70000 held 300, and asking for 513 empties it.
    EXPECT_EQ(r.notices, (std::vector<Notice>{{4464, 44, true}, {5, 252, true}, {4464, 1, false}}));
    EXPECT_EQ(r.inventory.count(70000), 0);
    EXPECT_EQ(r.inventory.count(5), -4);
}

TEST(ItemInventory, EmptiedEntriesStayWithCountZero) {
    ItemInventory inventory;
    EXPECT_FALSE(inventory.has_any());
    inventory.add(1, 2, false);  // no notice installed
    inventory.add(2, -1, false);
    EXPECT_TRUE(inventory.has_any());
    inventory.remove(1, 2, false);
    // has_any looks for a count other than zero, so a negative one counts as well.
    EXPECT_TRUE(inventory.has_any());  // item 2 is at -1
    inventory.add(2, 1, false);
    EXPECT_FALSE(inventory.has_any());
    // Entries keep the order in which they were first added, also at zero.
    ASSERT_EQ(inventory.entries().size(), 2u);
    EXPECT_EQ(inventory.entries()[0].item, 1);
    EXPECT_EQ(inventory.entries()[0].count, 0);
    EXPECT_EQ(inventory.entries()[1].item, 2);
    EXPECT_EQ(inventory.entries()[1].count, 0);
}

TEST(ItemInventory, CountsThatWouldOverflowAreRefused) {
    struct Case {
        std::int32_t held;
        bool add;
        std::int32_t amount;
        std::string error;
    };
    // The smaller-of rule applies first and the check then sees the signed change. Removing
    // int_min from 5 is a change of +2147483648 and is refused; from -1 the same removal gives
    // exactly 2147483647 and passes.
    const std::vector<Case> cases = {
        {int_max, true, 1, "Inventory count of item 4 would overflow: 2147483647 changed by 1 leaves the signed 32-bit range"},
        {int_min, true, -1, "Inventory count of item 4 would overflow: -2147483648 changed by -1 leaves the signed 32-bit range"},
        {5, false, int_min, "Inventory count of item 4 would overflow: 5 changed by 2147483648 leaves the signed 32-bit range"},
        {int_max, false, -1, "Inventory count of item 4 would overflow: 2147483647 changed by 1 leaves the signed 32-bit range"},
        {int_max - 1, true, 1, ""},
        {int_min + 1, true, -1, ""},
        {-1, false, int_min, ""},
        {int_max - 1, false, -1, ""},
    };
    for (const Case& c : cases) {
        RecordedInventory r;
        r.inventory.add(4, c.held, true);
        const std::string error = error_of([&] {
            if (c.add)
                r.inventory.add(4, c.amount, false);
            else
                r.inventory.remove(4, c.amount, false);
        });
        EXPECT_EQ(error, c.error) << c.held << (c.add ? " + " : " - ") << c.amount;
        // The refusal has to come before the count is written or a notice sent.
        if (!c.error.empty()) {
            EXPECT_EQ(r.inventory.count(4), c.held);
            EXPECT_TRUE(r.notices.empty());
        }
    }
}

}  // namespace
}  // namespace tovik
