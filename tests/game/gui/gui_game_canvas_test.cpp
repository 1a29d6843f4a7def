/*
 * Checks the in-game canvas through its public runtime calls: binding at setup, the weapon select,
 * the subtitle line and the discarding of screens. Tests prepare host callbacks and the screen
 * file, open the screen, then feed pad events, clock values or updates and compare runtime state,
 * recorded messages and host calls. WeaponSelectTest adds an inventory whose slots and held weapon
 * each test sets before opening the select. The opening and closing animations advance only
 * through arrows_frame and update, so a test that needs a finished animation has to supply both or
 * set the phase itself. Several expectations are exact error texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"
#include "gui_game_canvas.h"
#include "gui_game_canvas_fixture.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::game_gui_file;
using tovik::test::GameCanvasTest;
using tovik::test::node;
using tovik::test::NodeSpec;

using Strings = std::vector<std::string>;

// The entry for empty hands is -2, which keeps it apart from the -1 of an empty slot or panel.
constexpr std::int32_t kHand = kSelectHandEntry;

TEST_F(GameCanvasTest, SetupBindsTheCanvasWidgetsAndMakesFivePanels) {
    // Both callbacks must be in place before the screen is opened, because setup is what consults
    // them. The x of 4 proves that the layout is kept as the host adjusted it.
    host.on_adjust_layout = [](GuiTextLayout& layout) { layout.x = 4; };
    runtime.codename_hook = [] { return std::optional<std::string>("SWORDFISH"); };
    open_game_gui();
    EXPECT_EQ(runtime.game_root, root);
    EXPECT_EQ(runtime.subtitle_display, &widget("subtitles"));
    EXPECT_EQ(runtime.subtitle_layout.font, 13u);
    EXPECT_EQ(runtime.subtitle_layout.x, 4);
    EXPECT_EQ(runtime.subtitle_layout.width, 10);
    EXPECT_EQ(runtime.subtitle_layout.height, 10);
    EXPECT_EQ(runtime.subtitle_layout.style, 2);
    EXPECT_EQ(runtime.subtitle_layout.align_right, 1);
    EXPECT_EQ(runtime.subtitle_layout.colour, kWhite);
    EXPECT_EQ(runtime.chooser, &widget("choosemenu"));
    EXPECT_EQ(runtime.chooser_title->text_option_a, 1);
    const GuiTextListWidgetData& choices = *runtime.chooser_list->data.text_list;
    EXPECT_EQ(choices.layout.colour, (Colour{166.0f / 255.0f, 179.0f / 255.0f, 1.0f, 1.0f}));
    EXPECT_EQ(choices.highlight_selected, 1);
    EXPECT_EQ(widget("value_codename").text, "SWORDFISH");
    EXPECT_TRUE(widget("value_codename").has(kWidgetShown));
    EXPECT_EQ(runtime.headset_label, &widget("headset_playing"));
    EXPECT_EQ(runtime.talking_label, &widget("label_talking"));
    EXPECT_EQ(runtime.select_arrows, &widget("lines_arrows"));
    EXPECT_EQ(runtime.select_brackets, &widget("brackets"));
    EXPECT_FALSE(runtime.select_widget->has(kWidgetShown));
    EXPECT_FALSE(runtime.select_widget->has(kWidgetEnabled));
    // 77 is the handle that the fixture's hand skeleton callback returns.
    EXPECT_EQ(runtime.hand_model, 77);
    EXPECT_EQ(runtime.hand_model_missing, 0);
    for (std::size_t i = 0; i < 5; ++i) {
        Widget* panel = runtime.select_panels[i];
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->type, 26);
        EXPECT_EQ(panel->parent, runtime.select_widget);
        EXPECT_EQ(panel->data.weapon_display->current, 0);
    }
    // The panels are added behind the placeholders, so the fifth panel ends up as the last child.
    EXPECT_EQ(runtime.select_widget->children.back(), runtime.select_panels[4]);
}

// Does not use open_game_gui, because the box has to change after loading and before setup. That
// shows the panel takes the placeholder's current box rather than the one in the file.
TEST_F(GameCanvasTest, PanelsTakeTheirPlaceholdersBoxes) {
    NodeSpec file = game_gui_file();
    host.files["GAMEGUI"] = host.files["GAMEGUI.GUI"] = tovik::test::gui_bytes(file);
    root = runtime.load_root_screen("GAMEGUI");
    ASSERT_NE(root, nullptr);
    widget("panel04").rect = {300.0f, 50.0f, 64.0f, 32.0f};
    runtime.game_canvas_setup(*root);
    EXPECT_EQ(runtime.select_panels[3]->rect, (std::array<float, 4>{300.0f, 50.0f, 64.0f, 32.0f}));
    EXPECT_EQ(runtime.select_panels[2]->rect, widget("panel03").rect);
}

TEST_F(GameCanvasTest, SetupErrorsName) {
    // One setup failure: change edits the tree before it is loaded, while host_change, if set,
    // runs after loading and so affects setup alone.
    struct Case {
        const char* what;
        std::function<void(NodeSpec&)> change;
        std::function<void()> host_change;
        std::string error;
    };
    // The edits rely on the tree's order: children[1] is the chooser with its title first and its
    // choices last, and the last child of the whole tree is the weapon select, which loses
    // panel05.
    const Case cases[] = {
        {"title not text", [](NodeSpec& f) { f.children[1].children[0].class_name = "GuiWidget"; },
         nullptr,
         "gui runtime: unhosted 0041c0f0 on a missing choosemenu \"title\" (a NULL +e4) "
         "(0045e1ec)"},
        {"no choices", [](NodeSpec& f) { f.children[1].children.pop_back(); }, nullptr,
         "gui runtime: unhosted a missing choosemenu \"choices\" list (a NULL +e8) (0045e264)"},
        {"no panel05", [](NodeSpec& f) { f.children.back().children.pop_back(); }, nullptr,
         "gui runtime: unhosted weaponselect without panel05 (0045cd38)"},
        {"panel class refused", [](NodeSpec&) {},
         [this] {
             // This callback stays on the host for the rest of the loop, so the row has to come
             // last; a row after it would have its panels refused too.
             host.on_suppress_widget_class = [](const std::string& name) {
                 return name == "GuiWeaponDisplay";
             };
         },
         "gui runtime: unhosted the GuiWeaponDisplay panel class (0045cd14)"},
    };
    for (const Case& c : cases) {
        NodeSpec file = game_gui_file();
        c.change(file);
        host.files["GAMEGUI"] = host.files["GAMEGUI.GUI"] = tovik::test::gui_bytes(file);
        Widget* screen = runtime.load_root_screen("GAMEGUI");
        ASSERT_NE(screen, nullptr) << c.what;
        if (c.host_change) c.host_change();
        EXPECT_EQ(error_of([&] { runtime.game_canvas_setup(*screen); }), c.error) << c.what;
    }
}

TEST_F(GameCanvasTest, ACanvasWithoutCodeNameHookOrHandModel) {
    host.on_icon_hand_skeleton = [] { return std::optional<std::uint32_t>(); };
    // A file without any chooser is accepted and leaves the pointer null, whereas a chooser that
    // lacks its title or list is an error.
    open_game_gui(game_gui_file(false));
    EXPECT_EQ(runtime.chooser, nullptr);
    EXPECT_FALSE(widget("value_codename").has(kWidgetShown));
    EXPECT_EQ(runtime.hand_model, 0);
    EXPECT_EQ(runtime.hand_model_missing, 1);
    // The select opens all the same: the hand's panel stays empty, says so,
    // and the hand is still the entry to pick.
    EXPECT_EQ(error_of([&] { runtime.weapon_select_open(true); }), "");
    EXPECT_EQ(runtime.select_state, 1);
    EXPECT_EQ(runtime.select_items, (std::vector<std::int32_t>{-2}));
    EXPECT_EQ(runtime.diagnostic_lines,
              (std::vector<std::string>{
                  "Weapon select: the hand icon model (icon_hand.skl, 00147150) is not loaded "
                  "without a model loader; its panel shows nothing"}));
}

// A player carrying weapons in inventory slots; each weapon's slot class is
// its inventory slot.
struct WeaponSelectTest : GameCanvasTest {
    // The index is the inventory slot and -1 means empty. The callbacks read this array and held
    // when called, so a test may set both after SetUp.
    std::array<std::int32_t, 8> slots{-1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t held = -1;

    void SetUp() override {
        GameCanvasTest::SetUp();
        host.on_held_weapon = [this] { return held; };
        host.on_inventory_slots = [this] {
            InventorySlots inventory;
            inventory.items = slots;
            return inventory;
        };
        // Finds the first slot that holds the item; an item that is not carried gets class 7.
        host.on_weapon_slot_class = [this](std::int32_t item) {
            for (std::size_t i = 0; i < slots.size(); ++i)
                if (slots[i] == item) return static_cast<std::uint8_t>(i);
            return std::uint8_t{7};
        };
        host.on_weapon_record = [](std::int32_t item) {
            GuiHost::WeaponRecord record;
            record.present = 1;
            record.name = "W" + std::to_string(item);
            record.model = static_cast<std::uint32_t>(500 + item);
            return record;
        };
        host.on_is_held_weapon = [this](std::int32_t item) { return item == held; };
        open_game_gui();
    }
    // One value for each of the five panels in panel order, with -1 for a panel that has no entry.
    std::vector<std::int32_t> panels_shown() const {
        std::vector<std::int32_t> shown;
        for (Widget* panel : runtime.select_panels)
            shown.push_back(panel->data.weapon_display->shown);
        return shown;
    }
    Strings equipment_calls() const { return calls_of({"equip_weapon", "holster_weapon"}); }
};

TEST_F(WeaponSelectTest, OpeningGathersTheCarriedWeaponsWithTheHandShownFirst) {
    // Slots 0 to 5 are searched, giving 11 from slot 2 and 14 from slot 4, and the hand is
    // appended last. Nothing is held, so the hand at index 2 is selected. Panel 0 takes the
    // selected entry and the others follow with wrapping: index 2, 0, 1 gives hand, 11, 14.
    slots = {-1, -1, 11, -1, 14, -1, 99, 98};  // slots 6 and 7 are not offered
    runtime.weapon_select_open(true);
    EXPECT_EQ(runtime.select_items, (std::vector<std::int32_t>{11, 14, kHand}));
    EXPECT_EQ(runtime.select_index, 2);
    EXPECT_EQ(runtime.select_start_index, 2);
    EXPECT_EQ(runtime.select_count, 3);
    EXPECT_EQ(runtime.select_open_ms, 1000u);
    EXPECT_EQ(panels_shown(), (std::vector<std::int32_t>{kHand, 11, 14, -1, -1}));
    EXPECT_EQ(runtime.select_panels[0]->data.weapon_display->model, 77);
    // The record callback forms a model as 500 plus the item, so item 11 has 511.
    EXPECT_EQ(runtime.select_panels[1]->data.weapon_display->model, 511);
    EXPECT_EQ(runtime.select_panels[0]->data.weapon_display->current, 0);
    EXPECT_TRUE(select_open());
    EXPECT_EQ(runtime.select_state, 1);
    EXPECT_EQ(runtime.select_phase, 2);
    EXPECT_EQ(runtime.focused(), runtime.select_widget);
    // The arrows are first sent 70 and then 76, the first and last frame of the opening for three
    // entries.
    const Strings expected{"gamegui>lines_arrows 10 70", "gamegui>lines_arrows 11 76",
                           "gamegui>brackets 6 " + std::to_string(0x4C21F8),
                           "weaponselect>canvas 16 2"};
    EXPECT_EQ(without_focus_messages(), expected);
}

TEST_F(WeaponSelectTest, ATapUnder100MsMovesBeforeItConfirms) {
    slots = {-1, -1, 11, -1, 14, -1, -1, -1};
    struct Case {
        std::uint32_t release_ms;
        Strings equipped;
    };
    // The select opens at 1000. A release at 1099 is 99 ms later and still a tap, so the selection
    // steps from the hand at index 2 round to index 0, weapon 11. At 1100 the 100 ms are reached
    // and no step is made.
    const Case cases[] = {
        {1099, {"equip_weapon(11)"}},  // the tap moves from the hand to weapon 11
        {1100, {"holster_weapon()"}},  // a slower release confirms the hand
    };
    for (const Case& c : cases) {
        // The host is shared by both cases, so the calls of the first must go before the second is
        // judged.
        host.calls.clear();
        clock = 1000;
        runtime.weapon_select_open(true);
        clock = c.release_ms;
        EXPECT_TRUE(pad(kPadSelect, true));
        EXPECT_EQ(equipment_calls(), c.equipped) << c.release_ms;
        EXPECT_FALSE(runtime.select_widget->has(kWidgetEnabled));
        EXPECT_EQ(runtime.select_state, 0);
        // No update runs here that could finish the closing, so the phase is put back by hand
        // before the next opening.
        runtime.select_phase = 0;  // the closing animation has ended
    }
}

TEST_F(WeaponSelectTest, StepsWrapAndTheReleaseEquipsOnlyWhatIsNotHeld) {
    slots = {-1, -1, 11, -1, 14, -1, -1, -1};
    held = 14;
    runtime.weapon_select_open(true);
    // The search starts at the held weapon's slot and wraps: slot 4 gives 14, slot 2 gives 11, and
    // the hand comes last. The held weapon is therefore selected at index 0.
    EXPECT_EQ(runtime.select_items, (std::vector<std::int32_t>{14, 11, kHand}));  // from slot 4
    EXPECT_EQ(runtime.select_index, 0);
    EXPECT_EQ(runtime.select_panels[0]->data.weapon_display->current, 1);
    messages.clear();
    EXPECT_TRUE(pad(kPadR1));  // backward wraps to the hand
    EXPECT_EQ(runtime.select_index, 2);
    EXPECT_EQ(panels_shown(), (std::vector<std::int32_t>{kHand, 14, 11, -1, -1}));
    EXPECT_EQ(messages, Strings{"weaponselect>canvas 16 0"});
    // L2 and L1 both step forward, from index 2 round to 0 and on to 1. R2 then steps back to 0,
    // which is weapon 14 again.
    EXPECT_TRUE(pad(kPadL2));
    EXPECT_TRUE(pad(kPadL1));
    EXPECT_EQ(runtime.select_index, 1);
    EXPECT_TRUE(pad(kPadR2));
    EXPECT_EQ(runtime.select_index, 0);
    EXPECT_FALSE(pad(kPadCross));  // anything else is left alone
    // Only 50 ms have passed, but a selection that was already moved gets no extra tap step. With
    // one, index 1 would be reached and weapon 11 equipped.
    clock = 1050;                  // quick, but the player stepped
    EXPECT_TRUE(pad(kPadSelect, true));
    EXPECT_TRUE(equipment_calls().empty());  // 14 is already held
}

TEST_F(WeaponSelectTest, WithOnlyTheHandSteppingDoesNothingAndTheReleaseHolsters) {
    runtime.weapon_select_open(true);
    EXPECT_EQ(runtime.select_items, std::vector<std::int32_t>{kHand});
    messages.clear();
    // The button is still consumed although there is nowhere to step, and neither the moved flag
    // nor a message results.
    EXPECT_TRUE(pad(kPadL1));
    EXPECT_EQ(runtime.select_moved, 0);
    EXPECT_TRUE(messages.empty());
    // At 10 ms this is a tap, yet a single entry leaves nothing to step to, so the hand is
    // confirmed. It is holstered even though no weapon is held.
    clock = 1010;
    EXPECT_TRUE(pad(kPadSelect, true));
    EXPECT_EQ(equipment_calls(), Strings{"holster_weapon()"});
}

// Five weapons and the hand make six entries, but select_count stops at the five panels. From the
// hand at index 5 the panels show 5, 0, 1, 2, 3, which leaves out weapon 5 at index 4. One step
// back selects index 4 and pushes weapon 4 off the end instead.
TEST_F(WeaponSelectTest, SixEntriesUseFivePanelsAndTheSixthIsReachedByStepping) {
    slots = {1, 2, 3, 4, 5, -1, -1, -1};
    runtime.weapon_select_open(true);
    EXPECT_EQ(runtime.select_count, 5);
    EXPECT_EQ(panels_shown(), (std::vector<std::int32_t>{kHand, 1, 2, 3, 4}));
    pad(kPadR1);
    EXPECT_EQ(panels_shown(), (std::vector<std::int32_t>{5, kHand, 1, 2, 3}));
}

TEST_F(WeaponSelectTest, TheStartMenuKeepsItClosedAndClosingRunsTheArrowsBack) {
    slots = {-1, 21, -1, -1, -1, -1, -1, -1};
    runtime.menu_open = 1;
    runtime.weapon_select_open(true);
    EXPECT_FALSE(runtime.select_widget->has(kWidgetShown));
    EXPECT_TRUE(messages.empty());
    runtime.menu_open = 0;
    runtime.weapon_select_open(true);
    runtime.weapon_select_open(true);  // already open: nothing
    messages.clear();
    // The closing hands the arrows' current frame back to them, seen as the 55 in message 12, so
    // they run back from where they stand.
    arrows_frame = 55.0f;
    runtime.weapon_select_open(false);
    const Strings expected{
        "gamegui>lines_arrows 9 " + std::to_string(0x7FFE0000), "gamegui>lines_arrows 12 55",
        "gamegui>brackets 6 " + std::to_string(0x4C2200), "weaponselect>canvas 16 3"};
    EXPECT_EQ(without_focus_messages(), expected);
    EXPECT_EQ(runtime.focused(), root);
    EXPECT_TRUE(runtime.select_widget->has(kWidgetShown));  // hidden when the arrows are back
    // The select gives up focus as soon as it begins to close, and focus goes to the root while
    // the arrows are still running.
    EXPECT_FALSE(runtime.select_widget->has(kWidgetFocusable));

    // Opening again while the arrows run back starts from where they are.
    messages.clear();
    // A fresh opening sends message 10 with the start frame before message 11 with the end frame.
    // Here 11 comes first, so the arrows are not set back to the start.
    runtime.weapon_select_open(true);
    EXPECT_EQ(without_focus_messages().front(), "gamegui>lines_arrows 11 64");
}

TEST_F(WeaponSelectTest, AmmunitionLabelsFollowTheWeaponKind) {
    slots = {-1, 31, 32, 33, -1, -1, -1, -1};
    host.on_weapon_record = [](std::int32_t item) {
        GuiHost::WeaponRecord record;
        record.present = 1;
        // Kind 7 gives item 31 a single number. The slot class equals the slot, so 31 in slot 1
        // has 10 spare rounds and reads "10", while 32 in slot 2 has 2 in the clip and 20 spare
        // and reads "2/20".
        record.kind = item == 31 ? 7 : 0;
        record.model = 1;
        return record;
    };
    host.on_spare_rounds = [](std::int32_t slot_class) { return 10 * slot_class; };
    host.on_clip_rounds = [](std::int32_t slot_class) { return slot_class; };
    host.on_weapon_clip_test = [](std::int32_t item) { return item == 32; };
    // A select that is not open yields no labels.
    EXPECT_TRUE(runtime.weapon_select_ammo_labels().empty());
    runtime.weapon_select_open(true);
    // Distinct values show that a label takes the fade of its own panel: item 31 sits on panel 1
    // and gets 0.5, item 32 on panel 2 gets 0.75.
    runtime.panel_fade = {0.25f, 0.5f, 0.75f, 1.0f, 0.0f};
    const std::vector<GuiAmmoLabel> labels = runtime.weapon_select_ammo_labels();
    // Entries from the hand: hand (none), 31 (single count), 32 (clip and
    // spare), 33 (no clip test: none).
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].panel, runtime.select_panels[1]);
    EXPECT_EQ(labels[0].text, "10");
    EXPECT_EQ(labels[0].fade, 0.5f);
    EXPECT_EQ(labels[0].box, runtime.select_panels[1]->rect);
    EXPECT_EQ(labels[1].text, "2/20");
    EXPECT_EQ(labels[1].fade, 0.75f);

    // A record that is not marked present raises an error naming the item. The hand is passed
    // over, so 31 is the first weapon asked about.
    host.on_weapon_record = [](std::int32_t) { return GuiHost::WeaponRecord{}; };
    EXPECT_EQ(error_of([&] { runtime.weapon_select_ammo_labels(); }),
              "gui runtime: unhosted weapon record of item 31 is null (0045c16c)");
}

TEST_F(WeaponSelectTest, AGatherFromASlotPastTheOffererIsAnError) {
    // The search begins at the held weapon's slot, and slot 6 lies beyond the offered slots 0 to
    // 5, so opening reports an error instead of searching.
    slots = {-1, -1, -1, -1, -1, -1, 61, -1};
    held = 61;
    EXPECT_EQ(error_of([&] { runtime.weapon_select_open(true); }),
              "gui runtime: unhosted the weapon select's gather from slot 6 (the original never "
              "ends) (0045c7dc)");
}

TEST_F(WeaponSelectTest, TheCanvasUpdateFadesThePanelsByTheArrowsFrame) {
    slots = {-1, -1, 11, -1, 14, -1, -1, -1};
    runtime.weapon_select_open(true);
    struct Case {
        float frame;
        std::array<float, 3> fades;
    };
    // Three entries share frames 70 to 76, two frames each, and every panel goes from 1 to 0 in
    // its own slice. At 73 the first slice is over and the second, from 72 to 74, is half done,
    // giving 0, 0.5 and 1.
    const Case cases[] = {
        {70.0f, {1.0f, 1.0f, 1.0f}},
        {73.0f, {0.0f, 0.5f, 1.0f}},
        {75.0f, {0.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        arrows_frame = c.frame;
        // No time passes in these updates, so the fades can only come from the arrows' frame.
        runtime.update(0.0f);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(runtime.select_panels[i]->data.weapon_display->fade, c.fades[i]) << c.frame;
            EXPECT_EQ(runtime.panel_fade[i], c.fades[i]) << c.frame;
        }
        EXPECT_EQ(runtime.select_phase, 2);
    }
    // Any frame at or past the end completes the opening.
    messages.clear();
    arrows_frame = 90.0f;
    runtime.update(0.0f);
    EXPECT_EQ(runtime.select_phase, 1);
    EXPECT_EQ(messages.back(), "gamegui>brackets 6 " + std::to_string(0x4C2278));

    // Closing ends when the arrows are back at their start frame. At 70.5 the select is still
    // shown; at 70 the phase becomes 0 and the widget is hidden.
    runtime.weapon_select_open(false);
    arrows_frame = 70.5f;
    runtime.update(0.0f);
    EXPECT_EQ(runtime.select_phase, 2);
    EXPECT_TRUE(runtime.select_widget->has(kWidgetShown));
    arrows_frame = 70.0f;
    runtime.update(0.0f);
    EXPECT_EQ(runtime.select_phase, 0);
    EXPECT_FALSE(runtime.select_widget->has(kWidgetShown));
}

TEST_F(WeaponSelectTest, FivePanelsShareTheArrowsFromFrameOneToTen) {
    slots = {1, 2, 3, 4, 5, -1, -1, -1};
    runtime.weapon_select_open(true);
    arrows_frame = 2.8f;  // 1.8 frames into the animation: the first slice is over
    runtime.update(0.0f);
    EXPECT_EQ(runtime.panel_fade[0], 0.0f);
    EXPECT_EQ(runtime.panel_fade[1], 1.0f);
    arrows_frame = 3.7f;  // half of the second slice
    runtime.update(0.0f);
    EXPECT_NEAR(runtime.panel_fade[1], 0.5f, 1e-6f);
    EXPECT_EQ(runtime.panel_fade[2], 1.0f);
}

TEST_F(GameCanvasTest, TheSubtitleLineShowsAKeyAndHidesOnceTyped) {
    host.strings["SUB_1"] = "Hello<n:2>World";
    open_game_gui();
    Widget& display = widget("subtitles");
    runtime.show_subtitle("SUB_1", true);
    EXPECT_TRUE(display.has(kWidgetShown));
    EXPECT_EQ(display.data.subtitles->max_lines, 4);
    // Letters appear at 20 a second, so "Hello" is complete at 0.25 s. The tag adds 2 s and
    // "World" another 0.25 s, which makes 2.5 s.
    EXPECT_EQ(display.data.subtitles->line_times, (std::vector<float>{0.25f, 2.5f}));
    EXPECT_EQ(messages, Strings{"gamegui>subtitles 6 " + std::to_string(0x4C21F8)});
    EXPECT_EQ(calls_of({"subtitle_voice"}), Strings{"subtitle_voice(\"SUB_1\")"});

    // The steps add up to exactly 2.5 s. Reaching the last line time is not enough to end the
    // line; the clock has to pass it.
    for (float seconds : {1.0f, 1.0f, 0.5f}) {
        runtime.update(seconds);
        EXPECT_TRUE(display.has(kWidgetShown)) << display.data.subtitles->clock;
    }
    EXPECT_EQ(display.data.subtitles->clock, 2.5f);
    // The update that passes the last line time leaves the line up for the
    // frame that draws its last letter; the next one takes it away.
    runtime.update(0.1f);
    EXPECT_TRUE(display.has(kWidgetShown));
    runtime.update(0.0f);
    EXPECT_FALSE(display.has(kWidgetShown));
    EXPECT_FALSE(widget("headset_playing").has(kWidgetShown));

    // A shown display without line times goes at the next update.
    display.flags |= kWidgetShown;
    display.data.subtitles->line_times.clear();
    display.data.subtitles->clock = 0.0f;
    runtime.update(0.0f);
    EXPECT_FALSE(display.has(kWidgetShown));
}

// At 30 frames a second a letter's time (20 a second) is seldom a frame's:
// the line must still be drawn whole once before it goes, and a new line
// shown after a finished one gets its own last frame.
TEST_F(GameCanvasTest, EveryLetterOfTheSubtitleIsDrawnBeforeTheLineGoes) {
    host.strings["SUB_1"] = "shadows";
    host.strings["SUB_2"] = "<p:0.5>Move out now";
    open_game_gui();
    Widget& display = widget("subtitles");
    // The second text counts 12 letters with its spaces; the pause tag is not drawn. For "shadows"
    // the end is at 0.35 s: ten frames give 0.333 s and six letters, the eleventh gives 0.367 s
    // and the seventh. Hiding on that eleventh update would lose the last letter.
    for (const auto& [key, letters] : {std::pair{"SUB_1", 7}, std::pair{"SUB_2", 12}}) {
        SCOPED_TRACE(key);
        runtime.show_subtitle(key, false);
        // Typing starts after the line's pause, so the pause is taken off the clock before letters
        // are counted.
        const float pause = display.data.subtitles->lines.at(0).at(0).pause;
        int most_drawn = 0;
        int frames = 0;
        // The limit of 100 frames, about 3.3 s, keeps a line that never hides from looping for
        // ever. The longer text needs only 1.1 s.
        while (display.has(kWidgetShown) && frames < 100) {
            runtime.update(1.0f / 30.0f);
            ++frames;
            // What the painter draws of the line after this update: the
            // letters whose time has come.
            if (display.has(kWidgetShown))
                most_drawn = std::max(
                    most_drawn, static_cast<int>((display.data.subtitles->clock - pause) * 20.0f));
        }
        EXPECT_FALSE(display.has(kWidgetShown)) << "the line goes once it has been drawn whole";
        EXPECT_GE(most_drawn, letters);
    }
}

TEST_F(GameCanvasTest, AKeyWithoutTextOnlyPlaysItsVoiceAndNoKeyHidesTheLine) {
    host.strings["SUB_1"] = "Hi";
    open_game_gui();
    Widget& display = widget("subtitles");
    runtime.show_subtitle("SUB_1", false);
    ASSERT_TRUE(display.has(kWidgetShown));
    messages.clear();
    runtime.show_subtitle("SUB_1", false);
    EXPECT_TRUE(messages.empty());  // already shown: no wake clip
    // Without a text for the key the line on display is left as it was, but the voice is still
    // requested.
    runtime.show_subtitle("NO_TEXT", true);
    EXPECT_EQ(display.data.subtitles->text, std::optional<std::string>("Hi"));
    EXPECT_EQ(calls_of({"subtitle_voice"}), Strings{"subtitle_voice(\"NO_TEXT\")"});
    // An empty key hides the line just as a missing one does, and no voice is requested although
    // the second argument asks for it.
    runtime.show_subtitle(std::string(), true);
    EXPECT_FALSE(display.has(kWidgetShown));
    runtime.show_subtitle(std::nullopt, false);
    EXPECT_EQ(calls_of({"subtitle_voice"}), Strings{"subtitle_voice(\"NO_TEXT\")"});

    NodeSpec file = game_gui_file();
    // The first child is the subtitle display. Without it the screen still opens, and the error
    // comes only when a subtitle has to be hidden.
    file.children.erase(file.children.begin());
    open_game_gui(file);
    EXPECT_EQ(error_of([&] { runtime.show_subtitle(std::nullopt, false); }),
              "gui runtime: unhosted the subtitle hide through a null +68 (no \"subtitles\" "
              "GuiSubTitleDisplay) (0045ce54)");
}

TEST_F(GameCanvasTest, DiscardingARootFreesItWhateverItsReferenceCount) {
    open_game_gui();
    host.files["OTHER"] = host.files["OTHER.GUI"] = tovik::test::gui_bytes(node("GuiWidget", "x"));
    Widget* other = runtime.load_screen("GuiWidget", std::string("OTHER"));
    ASSERT_NE(other, nullptr);
    // The count is raised so that freeing can be seen not to wait for it to drop.
    other->ref_count = 5;
    Widget& not_root = widget("label_talking");
    // A widget that is not a root is ignored even when immediate freeing is asked for.
    runtime.discard_root(&not_root, true);
    EXPECT_FALSE(not_root.freed);
    // With false the root is only queued, and a second call does not queue it twice. The later
    // call with true frees it and takes it off the queue.
    runtime.discard_root(other, false);
    runtime.discard_root(other, false);
    EXPECT_EQ(runtime.released, std::vector<Widget*>{other});
    runtime.discard_root(other, true);
    EXPECT_TRUE(other->freed);
    EXPECT_TRUE(runtime.released.empty());
}

}  // namespace
}  // namespace tovik::gui
