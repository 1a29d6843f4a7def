/*
 * Tests the loadout screen over a small set of weapons: which weapons each slot button lists, how
 * a choice moves weapons between the hand and the slots, and how the screen confirms, resets or
 * quits. The fixture's host callbacks read its members, so a test changes those before open().
 * Focusing a slot button fills the list, pressing it enters the list, and a chosen row changes
 * data().chosen, the working copy of the loadout. A derived fixture adds two network players and
 * the countdown to the start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

using Loadout = std::array<std::int32_t, 10>;

// The y matters beyond looks, because the screen places the weapon list from the height of the
// focused button.
NodeSpec placed(const std::string& class_name, const std::string& name, float y) {
    NodeSpec spec = node(class_name, name);
    spec.rect = {20.0f, y, 120.0f, 24.0f};
    return spec;
}

NodeSpec eqmodify_file() {
    NodeSpec root = node("GuiWidget", "eqmodify");
    // The order of the buttons decides the first focus: the back button normally, and the reset
    // button when the slot buttons are disabled.
    root.children = {
        placed("GuiButtonWidget", "backbutton", 400.0f),
        placed("GuiButtonWidget", "hipbutton", 335.0f),
        placed("GuiButtonWidget", "legbutton", 300.0f),
        placed("GuiButtonWidget", "grenadebutton", 250.0f),
        placed("GuiButtonWidget", "meleebutton", 200.0f),
        placed("GuiButtonWidget", "equipbutton", 100.0f),
        placed("GuiButtonWidget", "resetbutton", 450.0f),
        node("GuiWidget", "select_weapon_highlight"),
        node("GuiCharacterDisplay", "playercharacter"),
        node("GuiCharacterDisplay", "1weaponbox"),
        node("GuiCharacterDisplay", "2weaponbox"),
    };
    NodeSpec list = node("GuiTextListWidget", "weaponlist");
    // The y of 400 is the base from which the placement tests count upward, and the height of 240
    // sets how many rows fit.
    list.rect = {300.0f, 400.0f, 200.0f, 240.0f};
    root.children.push_back(list);
    for (const char* name :
         {"value_agent", "value_rank", "waitingforhost", "previousmenu", "levelname1"})
        root.children.push_back(node("GuiTextWidget", name));
    // Column 1 describes the weapon in the slot and column 2 the one on the current list row.
    for (const char* column : {"1", "2"})
        for (const char* name : {"value_weaponname", "value_firerate", "value_damage",
                                 "value_clip_size", "value_max_rounds"})
            root.children.push_back(node("GuiTextWidget", name + std::string(column)));
    return root;
}

// The loadout screen over the test weapons: a pistol (class 3) in hand, a
// rifle, a frag and a knife in their classes, the leg and melee slots empty.
struct EquipmentModifyTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    LoadoutWeapons weapons;
    // Entry 0 is the weapon in hand and entry 1 the one in the second hand. Classes 2, 3, 5, 8 and
    // 9 are the slots behind the back, hip, leg, grenade and melee buttons, and -1 marks an empty
    // entry. While the pistol is in hand its own slot, 3, is empty.
    Loadout attached{20, -1, 10, -1, -1, -1, -1, -1, 40, -1};
    std::vector<std::int32_t> unlocked{10, 11, 20, 21, 22, 30, 40, 156, 50};
    bool perk = false;
    Widget* screen = nullptr;

    void SetUp() override {
        runtime.native_screens = true;
        runtime.in_game = true;
        // Adds a class 3 weapon that can be chosen, next to item 21, which has no model and cannot
        // be.
        weapons.weapons[22] = {3, "WPN_MAGNUM", 5, 50, 6, 2, 122};
        weapons.install(host);
        // Some weapons have no string here on purpose: the list then shows the key itself, as with
        // WPN_SNIPER.
        host.strings = {
            {"NoneOption", "None"},   {"WPN_PISTOL", "Pistol"}, {"WPN_RIFLE", "Rifle"},
            {"WPN_FRAG", "Frag"},     {"WPN_KNIFE", "Knife"},   {"DMG_NONLETH", "Stun"},
            {"ExitMission", "Abort"}, {"ExitScreen", "Back"},   {"level_techname1", "Docks"}};
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{8}; };
        // The table is built anew on each call, so a changed attached member takes effect at the
        // next open().
        host.on_player_attach_table = [this](std::int32_t) { return AttachTable{attached}; };
        host.on_disguise_skeleton_count = [] { return 0; };
        host.on_player_agent_record = [](std::int32_t, AgentRecordBytes&) { return false; };
        host.on_string_from_pool = [](const std::string&, std::int32_t) {
            return std::optional<std::string>("Recruit");
        };
        host.on_unlocked_weapons = [this](std::vector<std::int32_t>& list) { list = unlocked; };
        host.on_dual_wield_perk = [this] { return perk; };
        // These callbacks do nothing themselves. The tests look at the calls the host records,
        // with their arguments and order.
        host.on_inventory_from_loadout = [](const Loadout&, std::int32_t) {};
        host.on_level_start_after_loadout = [] {};
        host.on_game_resume_after_loadout = [] {};
        host.on_mission_end_request = [](std::int32_t) {};
        host.files["eqmodify"] = host.files["eqmodify.GUI"] = gui_bytes(eqmodify_file());
    }

    // ASSERT_NE needs a function that returns void, so the screen is handed over through the
    // member.
    void open() {
        screen = tovik::test::open_loadout_screen(runtime, "GuiEquipmentModify", "eqmodify");
        ASSERT_NE(screen, nullptr);
    }
    GuiEquipmentModifyData& data() { return *screen->data.equipment_modify; }
    Widget& widget(const std::string& name) { return tovik::test::named_widget(screen, name); }
    Widget& list() { return widget("weaponlist"); }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const GuiListRow& row : list().data.text_list->entries) out.push_back(row.text);
        return out;
    }
    void focus(const std::string& button) { runtime.set_focus(&widget(button)); }
    // A list row chosen with Cross, as the list reports it.
    void choose(std::int32_t row) { runtime.send_message(&list(), screen, kMsgCellChosen, 0, row); }
    // Goes straight to the screen's input handler, past the routing, and returns whether the
    // screen consumed the button.
    bool press(std::uint16_t code) {
        GuiInputEvent event;
        event.code = code;
        return runtime.input_by_type(*screen, event);
    }
    std::string text(const std::string& name) { return widget(name).text; }
};

TEST_F(EquipmentModifyTest, CreationTakesTheHandWeaponsClassAndActivationBindsTheScreen) {
    open();
    EXPECT_EQ(data().held_class, 3);
    EXPECT_EQ(data().saved_held_class, 3);
    // The hand weapon comes first, then the filled slots in class order, with the empty ones
    // skipped.
    EXPECT_EQ(data().starting_weapons, (std::vector<std::int32_t>{20, 10, 40}));
    EXPECT_EQ(data().list_x, 300);
    EXPECT_EQ(data().list_y, 400);
    // A font line height of 8 gives rows of 12. Twenty of them would fill the height of 240, and
    // the screen counts one fewer as visible.
    EXPECT_EQ(data().row_height, 12);
    EXPECT_EQ(data().visible_rows, 19);
    EXPECT_EQ(widget("playercharacter").data.figure_callback, 0x2C2340u);
    EXPECT_EQ(widget("1weaponbox").data.figure_owner, screen);
    EXPECT_EQ(data().box2, &widget("2weaponbox"));
    EXPECT_EQ(text("value_agent"), "Player");
    EXPECT_EQ(text("value_rank"), "Recruit");
    EXPECT_EQ(text("previousmenu"), "Abort");
    EXPECT_EQ(text("levelname1"), "Docks");
    EXPECT_FALSE(widget("waitingforhost").has(kWidgetShown));
    EXPECT_EQ(data().countdown_format, "Starting in %d Seconds...");
    // The list cannot take the focus until a slot button has been pressed, so moving around the
    // buttons does not land in it.
    EXPECT_FALSE(list().has(kWidgetFocusable));
    // The first button took the focus: the back slot's list (class 2).
    EXPECT_EQ(data().mode, 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Rifle", "WPN_SNIPER", "None"}));
    EXPECT_EQ(text("value_weaponname1"), "Rifle");
    EXPECT_EQ(text("value_firerate1"), "III");
    EXPECT_EQ(text("value_max_rounds1"), "180");
    EXPECT_EQ(text("value_weaponname2"), "");  // the list is not entered yet
}

TEST_F(EquipmentModifyTest, TheEquipListHoldsTheHandWeaponFirstAndNoneEmptiesTheHand) {
    open();
    focus("equipbutton");
    EXPECT_EQ(data().listed, (std::vector<std::int32_t>{20, 10, 40}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Pistol", "Rifle", "Frag", "None"}));
    // Placed without the view's bound: 400 - 12 x (300 / 12 - 1) + 1.
    EXPECT_FLOAT_EQ(list().rect[1], 113.0f);
    runtime.send_message(&widget("equipbutton"), screen, kMsgPressed, 0, 0);
    EXPECT_EQ(data().list_active, 1);
    EXPECT_EQ(runtime.focused(), &list());
    // Row 3 is None. The pistol is not lost but goes back to slot 3, the class held until now.
    choose(3);
    EXPECT_EQ(data().chosen, (Loadout{-1, -1, 10, 20, -1, -1, -1, -1, 40, -1}));
    // Slots 5 and 9 are empty at this point, and the later one is taken as the held class.
    EXPECT_EQ(data().held_class, 9);  // the last empty class of 2, 3, 5, 8, 9
    EXPECT_EQ(data().remembered[0], 3);
    choose(1);  // the rifle into the hand
    // The rifle moves instead of being copied: slot 2 becomes empty and held_class becomes 2,
    // which records where it has to return.
    EXPECT_EQ(data().chosen, (Loadout{10, -1, -1, 20, -1, -1, -1, -1, 40, -1}));
    EXPECT_EQ(data().held_class, 2);
}

TEST_F(EquipmentModifyTest, ClassListsArePlacedBesideTheirButtonWithinTheView) {
    open();
    struct Case {
        const char* button;
        std::vector<std::string> rows;
        float y;
    };
    // Half the list counts the weapons without None, rounded down. The hip list has 3, so 5 - 1 =
    // 4 rows or 48, which gives y = 348. The leg button is 100 above the base, 8 rows and 4 over,
    // and its one weapon halves to 0, which gives 301.
    const Case cases[] = {
        // d = 65: 5 rows up less half the list, then the remainder 5.
        {"hipbutton", {"Pistol", "WPN_BROKEN", "WPN_MAGNUM", "None"}, 400.0f - 48 - 5 + 1},
        {"legbutton", {"WPN_SHOTGUN", "None"}, 400.0f - 96 - 4 + 1},
        {"meleebutton", {"Knife", "None"}, 400.0f - 12 * 16 - 8 + 1},  // view bound 19 - 2
    };
    for (const Case& c : cases) {
        focus(c.button);
        EXPECT_EQ(rows(), c.rows) << c.button;
        EXPECT_FLOAT_EQ(list().rect[1], c.y) << c.button;
    }
    // The host is given the item numbers alone, so the None row does not appear in the call.
    EXPECT_EQ(host.calls_of("loadout_list").back(), "loadout_list([50])");
}

TEST_F(EquipmentModifyTest, HipChoicesReplaceTheClassThreeHandWeapon) {
    struct Case {
        bool perk;
        std::int32_t row;
        Loadout chosen;
    };
    // The hand holds a class 3 weapon, so a choice from the hip list lands in entry 0 while slot 3
    // stays empty. With the perk, entry 1 gets the same weapon and entry 4 is cleared; without it
    // both stay as they were. A weapon without a model has the same effect as None.
    const Case cases[] = {
        {false, 2, {22, 11, 10, -1, 30, -1, -1, -1, 40, -1}},
        {true, 2, {22, 22, 10, -1, -1, -1, -1, -1, 40, -1}},   // the second-hand copies
        {false, 1, {-1, 11, 10, -1, 30, -1, -1, -1, 40, -1}},  // a weapon without a model
        {false, 3, {-1, 11, 10, -1, 30, -1, -1, -1, 40, -1}},  // None
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // The earlier case has changed perk and the screen, so each case starts from the same
        // table and opens a new screen.
        attached = {20, 11, 10, -1, 30, -1, -1, -1, 40, -1};
        perk = c.perk;
        runtime.destroy_roots();
        if (screen) runtime.destroy_widget(screen);
        open();
        focus("hipbutton");
        runtime.send_message(&widget("hipbutton"), screen, kMsgPressed, 0, 0);
        choose(c.row);
        EXPECT_EQ(data().chosen, c.chosen);
        // Emptying the hand from the hip list keeps class 3 as the held class, unlike None in the
        // equip list, which looks for an empty slot.
        EXPECT_EQ(data().held_class, 3);
        runtime.release_screen(screen);
        runtime.destroy_widget(screen);
        runtime.destroy_roots();
        screen = nullptr;
    }
}

TEST_F(EquipmentModifyTest, SquareReturnsTheHandWeaponBeforeTheInventoryIsBuilt) {
    // Both hands hold item 20, so the confirmed loadout must show it in slot 3 and in entry 4,
    // with entries 0 and 1 empty. The 3 after the table is the held class.
    attached = {20, 20, 10, -1, -1, -1, -1, -1, 40, -1};
    open();
    host.calls.clear();
    EXPECT_TRUE(press(kPadSquare));
    std::vector<std::string> calls = host.call_texts();
    // Pad resets may come at any point between the calls, so they are taken out before the order
    // is compared.
    calls.erase(std::remove(calls.begin(), calls.end(), "pad_reset()"), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "inventory_from_loadout([-1, -1, 10, 20, 20, -1, -1, -1, 40, -1], 3)",
                         "level_start_after_loadout()", "game_resume_after_loadout()"}));
    EXPECT_EQ(std::count(runtime.canvas.children.begin(), runtime.canvas.children.end(), screen),
              0);
}

TEST_F(EquipmentModifyTest, ALockedLoadoutDisablesTheSlotButtonsAndEmptiesTheList) {
    // Has to be set before open(), since the buttons are disabled and the first focus is chosen
    // while the screen opens.
    runtime.locked_loadout = true;
    open();
    for (const char* name :
         {"equipbutton", "backbutton", "hipbutton", "legbutton", "grenadebutton", "meleebutton"})
        EXPECT_FALSE(widget(name).has(kWidgetEnabled)) << name;
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(widget("select_weapon_highlight").has(kWidgetShown));
    EXPECT_EQ(runtime.focused(), &widget("resetbutton"));
    EXPECT_TRUE(press(kPadSquare));  // the screen still confirms
    EXPECT_EQ(host.calls_of("level_start_after_loadout").size(), 1u);
}

TEST_F(EquipmentModifyTest, ResetRestoresTheLoadoutAndSilencesItsConfirmSound) {
    open();
    focus("equipbutton");
    runtime.send_message(&widget("equipbutton"), screen, kMsgPressed, 0, 0);
    // Puts the pistol back in its slot and changes the held class, so there is something for the
    // reset to undo.
    choose(3);
    focus("resetbutton");
    // Mode 0 belongs to no slot, so the list and the stat columns are emptied.
    EXPECT_EQ(data().mode, 0);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(text("value_weaponname1"), "");
    runtime.send_message(&widget("resetbutton"), screen, kMsgPressed, 0, 0);
    EXPECT_EQ(data().chosen, attached);
    EXPECT_EQ(data().held_class, 3);
    // A result of true means the screen keeps the sound message to itself. The same message from
    // the hip button returns false and is left to the normal handling.
    EXPECT_TRUE(runtime.send_message(&widget("resetbutton"), screen, kMsgPlaySound, 1, 0));
    EXPECT_FALSE(runtime.send_message(&widget("hipbutton"), screen, kMsgPlaySound, 1, 0));
}

TEST_F(EquipmentModifyTest, TheStatColumnsShowTheNonLethalTextAndNeedItsString) {
    attached = {20, -1, 10, -1, -1, -1, -1, -1, 40, 50};
    open();
    focus("meleebutton");
    EXPECT_EQ(text("value_damage1"), "Stun");
    EXPECT_EQ(text("value_clip_size1"), "---");
    host.strings.erase("DMG_NONLETH");
    // The focus has to leave the melee button and return so that the columns are filled again and
    // the missing string is looked up.
    EXPECT_EQ(error_of([&] { focus("backbutton"), focus("meleebutton"); }),
              "gui runtime: unhosted sprintf %s of the missing string 'DMG_NONLETH' (002be910)");
}

TEST_F(EquipmentModifyTest, NeverMoreThanThirteenModelsArePreloaded) {
    host.on_loadout_unrestricted = [] { return true; };
    host.on_weapon_count = [] { return 30; };
    host.on_weapon_record = [](std::int32_t item) {
        GuiHost::WeaponRecord record;
        record.present = 1;
        record.name = "W" + std::to_string(item);
        // Items 0 to 24 share class 2, so the back list has 25 weapons and None below them, nearly
        // twice the limit of 13 models.
        record.weapon_class = item < 25 ? 2 : 3;
        record.model = 1000 + static_cast<std::uint32_t>(item);
        return record;
    };
    attached = {-1, -1, 3, -1, -1, -1, -1, -1, -1, -1};
    open();
    runtime.send_message(&widget("backbutton"), screen, kMsgPressed, 0, 0);
    for (std::int32_t row = 0; row < 25; ++row) {
        // Entering a row loads its own model, then the one above and the one below, which for row
        // 0 gives 0, 24, 1.
        runtime.send_message(&list(), screen, kMsgCellEntered, 0, row);
        // Row 0's neighbour above is the last item: the ring wraps.
        if (row == 0) {
            EXPECT_EQ(weapons.loaded, (std::vector<std::int32_t>{0, 24, 1}));
        }
        EXPECT_LE(weapons.loaded.size(), 13u) << row;
        EXPECT_LE(data().preload_ring.size(), 13u);
    }
    // The attached weapon (item 3) stays loaded; the oldest others went.
    EXPECT_NE(std::find(weapons.loaded.begin(), weapons.loaded.end(), 3), weapons.loaded.end());
    EXPECT_EQ(std::find(weapons.loaded.begin(), weapons.loaded.end(), 5), weapons.loaded.end());
    EXPECT_EQ(data().preload_ring.back(), 24);  // the None row below it has no model
    runtime.release_screen(screen);
    runtime.destroy_widget(screen);
    runtime.destroy_roots();
    // Releasing the screen unloads the models in the ring but leaves that of the attached weapon
    // loaded.
    EXPECT_EQ(weapons.loaded, (std::vector<std::int32_t>{3}));
}

TEST_F(EquipmentModifyTest, WeaponBoxesShowTheAttachedAndTheListedModels) {
    open();
    Widget* owner = screen;
    focus("grenadebutton");
    // Callback 0x2C2290 gives the model of the weapon in the focused slot, and 0x2C21C0 that of
    // the current list row.
    EXPECT_EQ(runtime.weapon_box_model(owner, 0x2C2290), 140u);  // chosen[8]
    EXPECT_EQ(runtime.weapon_box_model(owner, 0x2C21C0), 0u);    // the list is not entered
    runtime.send_message(&widget("grenadebutton"), screen, kMsgPressed, 0, 0);
    runtime.send_message(&list(), screen, kMsgCellEntered, 0, 0);
    EXPECT_EQ(runtime.weapon_box_model(owner, 0x2C21C0), 140u);
    runtime.send_message(&list(), screen, kMsgCellEntered, 0, 1);  // item 156
    // Item 156 is in the grenade list but has no model, so the box shows nothing.
    EXPECT_EQ(runtime.weapon_box_model(owner, 0x2C21C0), 0u);
    focus("equipbutton");
    EXPECT_EQ(runtime.weapon_box_model(owner, 0x2C2290), 120u);  // the hand weapon
    // This is the callback bound to the player figure. It is refused by name rather than answered
    // with 0, which would look like an empty box.
    EXPECT_EQ(error_of([&] { runtime.weapon_box_model(owner, 0x2C2340); }),
              "gui runtime: unhosted GuiCharacterDisplay callback other than 002c2290 / "
              "002c21c0 as a weapon box (002c2340)");
    // The reset button stands for no slot, so there is no weapon to show.
    focus("resetbutton");
    EXPECT_EQ(runtime.weapon_box_model(owner, 0x2C2290), 0u);
    // The owner has to be the loadout screen, because the chosen weapons are read from its data.
    EXPECT_EQ(error_of([&] { runtime.weapon_box_model(&list(), 0x2C2290); }),
              "gui runtime: unhosted a weapon box callback without its GuiEquipmentModify "
              "screen *0051ee10 (002c2290)");
}

TEST_F(EquipmentModifyTest, TheFigureTurnsAnEighthOfTheWayEachFrame) {
    open();
    focus("backbutton");  // target 2 pi
    // The figure starts at pi and covers an eighth of what remains: pi + pi / 8 = 1.125 pi, then
    // 0.875 pi / 8 more, which makes 1.234375 pi. Each step depends on the angle left by the one
    // before, so extra calls change the result.
    const float first = kGuiPi + (2.0f * kGuiPi - kGuiPi) / 8.0f;
    EXPECT_EQ(runtime.loadout_figure_turn(screen), first);
    const float second = first + (2.0f * kGuiPi - first) / 8.0f;
    EXPECT_EQ(runtime.loadout_figure_turn(screen), second);
    EXPECT_FLOAT_EQ(second, kGuiPi + kGuiPi / 8.0f + (7.0f * kGuiPi / 8.0f) / 8.0f);
    // After many frames the steps become tiny, and rounding must not carry the angle past its
    // target.
    for (int frame = 0; frame < 400; ++frame)
        EXPECT_LE(runtime.loadout_figure_turn(screen), 2.0f * kGuiPi);
    data().mode = -1;  // no button yet: toward 0
    const float before = data().figure_angle;
    EXPECT_EQ(runtime.loadout_figure_turn(screen), before - before / 8.0f);
    // The mode selects an entry of the turn table, so a value beyond the table has to be refused
    // before it is used.
    data().mode = 7;
    EXPECT_EQ(error_of([&] { runtime.loadout_figure_turn(screen); }),
              "gui runtime: unhosted +ac + 4 * +84 outside the ctor's turn table (002bfe28)");
}

TEST_F(EquipmentModifyTest, RightEntersTheListAndLeftReturnsToTheSlotButton) {
    host.on_play_widget_sound = [](std::int32_t, Widget*, bool) { return true; };
    open();
    std::vector<std::string> sent;
    runtime.message_observer = [&](Widget* sender, Widget* receiver, std::uint16_t id,
                                   std::int32_t p1) {
        if (id == 6 || id == kMsgPlaySound)
            sent.push_back((sender ? sender->name : "?") + ">" +
                           (receiver == &runtime.canvas ? "canvas" : receiver->name) + " " +
                           std::to_string(id) + " " + std::to_string(p1));
    };
    focus("legbutton");
    // Right does the work of pressing the slot button: the button gets message 6, its sound goes
    // on to the canvas, and the list takes the focus.
    EXPECT_TRUE(press(kPadRight));
    EXPECT_EQ(runtime.focused(), &list());
    EXPECT_EQ(data().list_active, 1);
    EXPECT_TRUE(widget("select_weapon_highlight").has(kWidgetShown));
    EXPECT_EQ(sent,
              (std::vector<std::string>{"eqmodify>legbutton 6 4899680", "legbutton>canvas 16 0"}));
    EXPECT_EQ(text("value_weaponname2"), "WPN_SHOTGUN");  // the listed column follows the row
    sent.clear();
    EXPECT_TRUE(press(kPadRight));  // already in the list: consumed, nothing sent
    EXPECT_TRUE(sent.empty());
    // Left plays the button's sound again but sends no message 6, and it clears list_active.
    EXPECT_TRUE(press(kPadLeft));
    EXPECT_EQ(runtime.focused(), &widget("legbutton"));
    EXPECT_EQ(data().list_active, 0);
    EXPECT_EQ(sent, (std::vector<std::string>{"legbutton>canvas 16 0"}));
    EXPECT_TRUE(press(kPadLeft));  // on the button already: nothing more
    EXPECT_EQ(sent.size(), 1u);
    focus("resetbutton");
    // The reset button has no list to enter, so the screen leaves Right unconsumed.
    EXPECT_FALSE(press(kPadRight));
}

TEST_F(EquipmentModifyTest, AnsweringTheQuitPopupEndsTheLevel) {
    open();
    // The popup's answer comes in the first value. 1 changes nothing and the message is not
    // consumed, while 0 confirms and ends the mission.
    EXPECT_FALSE(runtime.send_message(nullptr, screen, kMsgPopupAnswered, 1, 0));
    EXPECT_TRUE(runtime.send_message(nullptr, screen, kMsgPopupAnswered, 0, 0));
    EXPECT_EQ(host.calls_of("mission_end_request"),
              (std::vector<std::string>{"mission_end_request(3)"}));
    EXPECT_TRUE(runtime.canvas.children.empty());
}

// The network wait and countdown of the loadout screen.
struct EquipmentModifyCountdownTest : EquipmentModifyTest {
    // Players 0 and 1 are present. The callback reads the status for absent players too, so it can
    // answer indices 0 to 3.
    std::array<std::uint8_t, 4> status{3, 1, 0, 0};
    std::int32_t players = 2;

    void SetUp() override {
        // The base set-up comes first because open() below needs its callbacks and the screen
        // file. The network values come before open() so that the screen starts in a network game.
        EquipmentModifyTest::SetUp();
        runtime.network_game = true;
        runtime.countdown_ready = 1;
        host.on_network_player_map = [this](std::int32_t index) {
            GuiHost::NetworkPlayer player;
            player.present = index < players ? 1 : 0;
            player.status = status[static_cast<std::size_t>(index)];
            // The player number sits in the top byte, so player 1 has 2 << 24 = 33554432, the key
            // expected in the sound call.
            player.key = (index + 1) << 24;
            player.local = index == 0 ? 1 : 0;
            return player;
        };
        host.on_set_local_player_status = [](std::int32_t) {};
        host.on_send_agent_data = [] {};
        host.on_roster_player_sound = [](const std::string&, std::int32_t) {};
        host.on_send_play_game = [] {};
        host.on_network_ready_byte = [] { return 1; };
        host.on_set_network_ready_byte = [](std::uint8_t) {};
        open();
    }
    void tick(float frames) { runtime.update_by_type(*screen, frames); }
};

TEST_F(EquipmentModifyCountdownTest, TheLabelCountsDownAndTheHostSendsPlayPastTenSeconds) {
    runtime.hosting_network_game = true;
    // The countdown lasts 300 frames for ten seconds. After 45 frames 8.5 seconds remain, which
    // the label shows as 9.
    tick(45.0f);
    EXPECT_EQ(text("waitingforhost"), "Starting in 9 Seconds...");
    EXPECT_TRUE(widget("waitingforhost").has(kWidgetShown));
    EXPECT_EQ(host.calls_of("roster_player_sound"),
              (std::vector<std::string>{"roster_player_sound(\"xx_1_2\", 33554432)"}));
    EXPECT_EQ(host.calls_of("send_agent_data").size(), 2u);
    // Reaching 300 is not yet enough. The host sends play once the time is past it, which the
    // single frame below brings about.
    tick(255.0f);  // 300 exactly
    EXPECT_EQ(text("waitingforhost"), "Starting in 0 Seconds...");
    EXPECT_TRUE(host.calls_of("send_play_game").empty());
    tick(1.0f);
    EXPECT_EQ(host.calls_of("send_play_game").size(), 1u);
    EXPECT_EQ(host.calls_of("send_agent_data").size(), 2u);  // each player announced once
}

TEST_F(EquipmentModifyCountdownTest, TheHostLeavingTheGameStopsTheCountdown) {
    tick(45.0f);
    // Entry 0 stands for the host, and a status other than 3 there means it has left the game. The
    // next tick must notice this and undo the countdown: elapsed time, label and ready byte.
    status[0] = 1;
    tick(10.0f);
    EXPECT_EQ(runtime.countdown_ready, 0);
    EXPECT_EQ(runtime.countdown_elapsed, 0.0f);
    EXPECT_FALSE(widget("waitingforhost").has(kWidgetShown));
    EXPECT_EQ(host.calls_of("set_network_ready_byte"),
              (std::vector<std::string>{"set_network_ready_byte(0)"}));
    EXPECT_TRUE(host.calls_of("send_play_game").empty());
}

TEST_F(EquipmentModifyCountdownTest, SquareAndTriangleHandOverToTheLobbyOrNameWhatFailed) {
    // No eqsetup file is hosted, so opening the lobby fails. The address at the end differs
    // between the two buttons and tells which path tried it.
    EXPECT_EQ(error_of([&] { press(kPadTriangle); }),
              "gui runtime: unhosted 00418a80 GuiEquipmentSetup \"eqsetup\" failed (002bce20)");
    EXPECT_TRUE(host.calls_of("inventory_from_loadout").empty());
    EXPECT_EQ(error_of([&] { press(kPadSquare); }),
              "gui runtime: unhosted 00418a80 GuiEquipmentSetup \"eqsetup\" failed (002bcd48)");
    // Square builds the inventory before it tries the lobby, so the call is recorded despite the
    // failure, while Triangle leaves without building one.
    EXPECT_EQ(host.calls_of("inventory_from_loadout").size(), 1u);
}

}  // namespace
}  // namespace tovik::gui
