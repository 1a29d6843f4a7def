/*
 * Tests the in-game pane that shows one weapon or counted item at a time, and the buttons that
 * step, equip, scroll and close it. A recording host answers the runtime from the fixture's
 * fields, so a test sets those fields, opens the pane, sends button events and then reads the
 * widgets, the fields or the recorded calls. Weapons are shown under their item number and counted
 * items under 10000 plus theirs, so item 7 is value 10007. Tests that depend on the first value
 * shown set the held weapon and the inventory before opening.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "loadout_fixture.h"
#include "recording_gui_host.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::gui_bytes;
using tovik::test::LoadoutWeapons;
using tovik::test::node;
using tovik::test::NodeSpec;
using tovik::test::RecordingGuiHost;

// The weapon's name has two text widgets, one inside the display and one directly under the root;
// the weapon test expects the same name in both.
NodeSpec equipment_pane_file() {
    NodeSpec root = node("GuiWidget", "eqpane");
    NodeSpec display = node("GuiWeaponDisplay", "weapon_placement");
    display.children = {node("GuiTextWidget", "value_weaponname")};
    NodeSpec description = node("GuiMLTextWidget", "weapon_desc");
    description.rect = {10.0f, 20.0f, 400.0f, 20.0f};  // two lines of ten pixels
    root.children = {display, description, node("GuiScrollBarWidget", "vscroll"),
                     node("GuiTextWidget", "label_weaponname"),
                     node("GuiWeaponStats", "value_weaponstats")};
    return root;
}

// The in-game equipment pane over an inventory the test keeps: slot classes
// by item (weapons), items with counts, the goggles switch.
struct EquipmentPaneTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    LoadoutWeapons weapons;
    InventorySlots slots;
    std::vector<ItemEntry> items;
    // -1 means no weapon is held; the pane then opens on the first value of its list.
    std::int32_t held = -1;
    bool goggles = false;
    // Null until open() has run, which the stepping test uses to tell whether an earlier pane has
    // to be destroyed.
    Widget* pane = nullptr;

    void SetUp() override {
        runtime.native_screens = true;
        runtime.in_game = true;
        weapons.install(host);
        // The name has no entry in host.strings, so the pane shows the key itself. The description
        // key is "D_" plus the name, cut to 15 characters, which gives "D_WPN_VERYLONGN".
        weapons.weapons[23] = {3, "WPN_VERYLONGNAME_X", 2, 12, 4, 1, 123};
        host.strings = {{"WPN_PISTOL", "Pistol"},
                        {"D_WPN_PISTOL", "A small gun."},
                        {"D_WPN_VERYLONGN", "Long."},
                        {"ItemCount", "Count"},
                        {"WeaponStat0", "Rate"}};
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{10}; };
        // Eight pixels a character, and a count past the end of the text adds nothing. The
        // 400-pixel description therefore holds 50 characters a line.
        host.on_text_width = [](std::int32_t, const std::string& text, std::int32_t count) {
            return 8 * std::min<std::int32_t>(count, static_cast<std::int32_t>(text.size()));
        };
        host.on_has_equipment_player = [] { return true; };
        // This and the other callbacks that capture the fixture read its fields at call time, so a
        // test can change them without installing a callback again.
        host.on_held_weapon = [this] { return held; };
        host.on_inventory_slots = [this] { return slots; };
        host.on_item_list = [this] { return items; };
        host.on_item_name = [](std::int32_t item) {
            return std::optional<std::string>("Item" + std::to_string(item));
        };
        host.on_item_description = [](std::int32_t item) {
            return std::optional<std::string>("About item " + std::to_string(item));
        };
        host.on_item_resource_model = [](std::int32_t item) { return 500 + item; };
        // Items 60, 61 and 50 get the classes with special handling, 7, 6 and 8; every other item
        // is an ordinary class 2 weapon.
        host.on_weapon_slot_class = [](std::int32_t item) -> std::uint8_t {
            if (item == 60) return 7;
            if (item == 61) return 6;
            return item == 50 ? 8 : 2;
        };
        host.on_is_held_weapon = [this](std::int32_t item) { return item == held; };
        host.on_equip_weapon = [this](std::int32_t item) { held = item; };
        host.on_goggles_active = [this] { return goggles; };
        host.on_goggles_toggle = [this] { goggles = !goggles; };
        host.files["eqpane"] = host.files["eqpane.GUI"] = gui_bytes(equipment_pane_file());
    }

    // Returns void because gtest's ASSERT_ macros leave the function with a plain return.
    void open() {
        pane = tovik::test::open_loadout_screen(runtime, "GuiEquipmentPane", "eqpane");
        ASSERT_NE(pane, nullptr);
    }
    GuiEquipmentPaneData& data() { return *pane->data.equipment_pane; }
    std::int32_t shown() { return data().display->data.weapon_display->shown; }
    // Returns whether the pane consumed the button.
    bool press(std::uint16_t code) {
        GuiInputEvent event;
        event.code = code;
        return runtime.input_by_type(*pane, event);
    }
    std::size_t sounds() { return host.calls_of("play_widget_sound").size(); }
    // The column comes first: column 0 holds the labels and column 1 their values.
    std::string cell(std::uint32_t column, std::uint32_t row) {
        return GuiRuntime::text_array_cell(*data().stats, column, row)->text;
    }
};

TEST_F(EquipmentPaneTest, L2AndR2StepThroughWeaponsOnceEachThenCountedItems) {
    struct Case {
        std::vector<std::int32_t> weapons;
        std::vector<ItemEntry> items;
        std::int32_t held;
        std::uint16_t button;
        std::int32_t shown;
        std::size_t sounds;
    };
    // In the later rows the second 10 and item 5 with count 0 drop out, leaving 10, 20, 10007. A
    // held weapon outside that list counts as standing on the first entry, so from 99 R2 gives 20
    // and L2 wraps round to 10007.
    const Case cases[] = {
        {{10, 20}, {}, 20, kPadR2, 10, 1},  // from the second weapon back to the first
        {{10, 20}, {}, 10, kPadL2, 20, 1},
        {{10}, {}, 10, kPadR2, 10, 0},                           // one value: no sound
        {{10, 20, 10}, {{5, 0}, {7, 2}}, 20, kPadR2, 10007, 1},  // the empty item is left out
        {{10, 20, 10}, {{5, 0}, {7, 2}}, 99, kPadR2, 20, 1},     // not in the list: from the start
        {{10, 20, 10}, {{5, 0}, {7, 2}}, 99, kPadL2, 10007, 1},  // backward: the last value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        slots = InventorySlots{};
        for (std::size_t i = 0; i < c.weapons.size(); ++i) slots.items[i] = c.weapons[i];
        items = c.items;
        held = c.held;
        // The pane opens on the held weapon even when no slot contains it, so 99 needs a record of
        // its own.
        weapons.weapons[99] = {2, "WPN_DROPPED", 1, 1, 1, 1, 199};
        if (pane) {
            runtime.destroy_widget(pane);
            runtime.destroy_roots();
        }
        open();
        EXPECT_EQ(shown(), c.held);
        // Drops the calls made while opening, so that only the sound of the press is counted.
        host.calls.clear();
        EXPECT_TRUE(press(c.button));
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(sounds(), c.sounds);
    }
}

TEST_F(EquipmentPaneTest, AWeaponShowsItsTextsAndStatisticsByItsSlotClass) {
    // -1 marks an empty slot. R2 walks 20, 23, 50 in slot order.
    slots.items = {20, 23, 50, -1, -1, -1, -1, -1};
    held = 20;
    open();
    EXPECT_EQ(data().name_text->text, "Pistol");
    EXPECT_EQ(data().description->data.ml_text->lines, (std::vector<std::string>{"A small gun."}));
    EXPECT_EQ(cell(0, 0), "Rate");
    EXPECT_EQ(cell(1, 0), "V");
    EXPECT_TRUE(data().stats->has(kWidgetShown));
    EXPECT_EQ(data().display->data.weapon_display->model, 120);
    EXPECT_EQ(GuiRuntime::find_widget(pane, "value_weaponname")->text, "Pistol");
    press(kPadR2);
    EXPECT_EQ(data().name_text->text, "WPN_VERYLONGNAME_X");
    EXPECT_EQ(data().description->data.ml_text->lines, (std::vector<std::string>{"Long."}));
    press(kPadR2);  // slot class 8: no statistics
    EXPECT_FALSE(data().stats->has(kWidgetShown));
    // The pane looks the record up again on each show, so removing it after item 23 was already
    // displayed still raises the error.
    weapons.weapons.erase(23);
    EXPECT_EQ(error_of([&] { runtime.equipment_pane_show(*pane, 23); }),
              "gui runtime: unhosted weapon record of item 23 is null (00441094)");
}

TEST_F(EquipmentPaneTest, AnItemShowsItsModelDescriptionAndCount) {
    // The entry is an item number and its count, here three of item 7.
    items = {{7, 3}};
    open();  // nothing held: the first value
    EXPECT_EQ(shown(), 10007);
    EXPECT_EQ(data().display->data.weapon_display->model, 507);
    EXPECT_EQ(data().name_text->text, "Item7");
    EXPECT_EQ(data().description->data.ml_text->lines, (std::vector<std::string>{"About item 7"}));
    EXPECT_EQ(cell(0, 0), "");
    EXPECT_EQ(cell(1, 0), "");
    // An item uses only the third row of the table; the rows a weapon would fill stay blank.
    EXPECT_EQ(cell(0, 2), "Count");
    EXPECT_EQ(cell(1, 2), "3");
    EXPECT_EQ(cell(0, 3), "");
    EXPECT_TRUE(data().stats->has(kWidgetShown));
}

TEST_F(EquipmentPaneTest, CrossEquipsTheShownWeaponOrSwitchesTheGoggles) {
    struct Case {
        std::int32_t value;
        bool goggles_before;
        std::int32_t held_after;
        bool goggles_after;
        std::size_t sounds;
    };
    const Case cases[] = {
        {10, false, 10, false, 1}, {20, false, 20, false, 0},  // already held: nothing
        {61, false, 20, true, 1},  {61, true, 20, true, 0},    // class 6 only turns them on
        {60, true, 20, false, 1},  {60, false, 20, false, 0},  // class 7 only turns them off
        {50, false, 20, false, 0},                             // class 8: nothing
    };
    // Showing a weapon reads its record, so item 61 gets one before the loop reaches it.
    weapons.weapons[61] = {6, "WPN_NV", 0, 0, 0, 0, 161};
    open();
    for (const Case& c : cases) {
        // Each case starts again from weapon 20, because the first one equips 10.
        held = 20;
        goggles = c.goggles_before;
        // Shows the value directly, without stepping, so the test can leave the inventory lists
        // unfilled.
        runtime.equipment_pane_show(*pane, c.value);
        host.calls.clear();
        EXPECT_FALSE(press(kPadCross)) << c.value;  // never consumed
        EXPECT_EQ(held, c.held_after) << c.value;
        EXPECT_EQ(goggles, c.goggles_after) << c.value;
        EXPECT_EQ(sounds(), c.sounds) << c.value;
    }
}

TEST_F(EquipmentPaneTest, UpAndDownScrollTheDescriptionOneLine) {
    open();
    std::string many;
    // 270 characters at 50 a line need at least six lines, while the widget shows two.
    for (int word = 0; word < 40; ++word) many += "word" + std::to_string(word) + " ";
    runtime.ml_text_append(*data().description, many);
    GuiMLTextWidgetData& text = *data().description->data.ml_text;
    // Without lines below the visible ones Down would have nowhere to go and the checks that
    // follow would prove nothing.
    ASSERT_GT(text.lines.size(), static_cast<std::size_t>(text.visible_lines));
    EXPECT_TRUE(press(kPadUp));  // at the top: consumed, nothing moves
    EXPECT_EQ(text.top_line, 0);
    EXPECT_TRUE(press(kPadDown));
    EXPECT_EQ(text.top_line, 1);
    EXPECT_TRUE(press(kPadUp));
    EXPECT_EQ(text.top_line, 0);
    // Left has no use here and is left unconsumed, unlike Up, which is consumed even when the text
    // cannot move.
    EXPECT_FALSE(press(kPadLeft));
}

TEST_F(EquipmentPaneTest, StartClosesThePaneAndThePauseMenu) {
    host.on_world_fader = [](std::int32_t) {};
    open();
    // Stands for a pause menu open behind the pane; Start has to reset it as well as empty the
    // canvas.
    runtime.menu_open = 1;
    EXPECT_TRUE(press(kPadStart));
    EXPECT_TRUE(runtime.canvas.children.empty());
    EXPECT_EQ(runtime.menu_open, 0);
    EXPECT_EQ(host.calls_of("world_fader"), (std::vector<std::string>{"world_fader(0)"}));
}

}  // namespace
}  // namespace tovik::gui
