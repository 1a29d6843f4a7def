/*
 * Drives a PlayGuiOverlay built in memory, without game files, and checks what it leaves behind in
 * widgets, pad state, logs and thrown error texts. The overlay, host and runtime are tied together
 * with raw pointers, so a test first wires these and then calls the step under test. State carries
 * over between the calls of a test: applied command counts, printed log positions, held buttons
 * and pending screens are what the later expectations rest on. The later part adds an in-memory IE
 * file and a font to check how a decorated widget is fitted to its text.
 */
#include "play_gui_overlay.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "game_screen_interact.h"
#include "gui_runtime.h"
#include "gui_widget.h"
#include "play_gui_host.h"

namespace play_gui_overlay_test {

using namespace tovik;
using tovik::test::error_of;

// Member order matters: the host takes the address of fonts and the runtime is built on the host,
// so both must exist first. The constructor then stores addresses of members in other members, so
// a copied or moved fixture would still point into the old one.
struct Overlay {
    GuiFontSet fonts;
    // The lookup answers every name with an empty optional, so a test cannot come to depend on
    // files on disk.
    PlayGuiHost host{&fonts, [](const std::string&) -> std::optional<std::string> { return {}; }};
    gui::GuiRuntime runtime{host};
    gui::Widget root;
    gui::Widget text;
    gui::Widget background;
    gui::Widget timer;
    PlayGuiOverlay overlay;
    GameScreenInteract interact;
    std::ostringstream out;

    Overlay() {
        host.runtime = &runtime;
        root.name = "gamegui";
        text.name = "interact";
        background.name = "textbackground";
        timer.name = "value_timer";
        // The background is left out of the tree on purpose; a test that wants it found by name
        // has to add it to the children.
        root.children = {&text, &timer};
        overlay.host = &host;
        overlay.runtime = &runtime;
        overlay.text_widget = &text;
        overlay.root = &root;
        interact.present = true;
    }
    bool shown(const gui::Widget& w) const { return (w.flags & gui::kWidgetShown) != 0; }
};

TEST(PlayGuiOverlay, ReplaysOnlyTheNewCommandsOnTheTextWidget) {
    Overlay t;
    t.interact.show("Open the door", 3, false);
    t.overlay.step(1, 1.0f / 30.0f, &t.interact, 1, t.out);
    EXPECT_EQ(t.text.text, "Open the door");
    EXPECT_TRUE(t.shown(t.text));
    // applied_commands is a position in command_lines. Equal to the size it means that everything
    // so far was replayed, and the next step starts from there.
    EXPECT_EQ(t.overlay.applied_commands, t.interact.command_lines.size());
    EXPECT_EQ(t.overlay.text_background, nullptr);  // GAMEGUI without one here
    EXPECT_EQ(t.host.frame_counter, 1u);

    // Two more commands: exactly those two are applied.
    const std::size_t before = t.interact.command_lines.size();
    t.text.text = "changed meanwhile";
    // Hiding adds no command line: the count below rises by just the two lines pushed by hand. The
    // text is hidden through the flags of the interact list.
    t.interact.hide(false);
    // A line is a routine code, a blank and then its argument. This one ends up as the widget's
    // text.
    t.interact.command_lines.push_back("41beb0 Climb");
    t.interact.command_lines.push_back("41db80 textbackground ");  // a trailing blank: ignored
    t.overlay.step(2, 1.0f / 30.0f, &t.interact, 2, t.out);
    EXPECT_EQ(t.overlay.applied_commands, before + 2);
    EXPECT_EQ(t.text.text, "Climb");
    EXPECT_FALSE(t.shown(t.text));  // the list's flags hide it
    EXPECT_EQ(t.overlay.text_background, nullptr);

    struct Case {
        std::string command;
        std::string error;
    };
    // In both cases the first number, 10, parses and the second operand fails: "x" is no number,
    // and 99999999999 is above 2147483647, the largest 32-bit int.
    for (const Case& c : {Case{"41e0f0 10 x", "invalid stoi argument"},
                          Case{"41e0f0 10 99999999999", "stoi argument out of range"}}) {
        t.interact.command_lines.push_back(c.command);
        EXPECT_EQ(error_of([&] { t.overlay.apply_text_commands(t.interact); }), c.error);
        // A command that throws is not counted as applied, so without this step the next call
        // would meet the same line again and the second case would report the first one's error.
        ++t.overlay.applied_commands;  // past the failed one
    }

    // A background without its decorator cannot be fitted.
    t.root.children.push_back(&t.background);
    t.interact.command_lines.push_back("41db80 textbackground");
    t.interact.command_lines.push_back("41e0f0 5");
    EXPECT_EQ(error_of([&] { t.overlay.apply_text_commands(t.interact); }),
              "--gui-overlay: \"textbackground\" without a decorator (its +44 +3c not hosted)");
    // The widget found by name stays stored although the same call ended in an exception; the
    // commands are not rolled back.
    EXPECT_EQ(t.overlay.text_background, &t.background);
}

TEST(PlayGuiOverlay, BindingsAndTheFramesMessages) {
    Overlay t;
    t.overlay.widget_bindings = {{"value_timer", &t.timer}, {"unbound", &t.background}};
    // Two entries name the same widget. The expected 42 and "0:30" come from the one with 0, so
    // the later entry with 2 must not overwrite it.
    t.overlay.text_states = {{"value_timer", 0, 42, "0:30"}, {"value_timer", 2, 7, "later"}};
    // This widget is bound under a name that no text state uses, so its 9 has to survive the step.
    t.background.value = 9;
    t.host.host_log = {"first call", "second call"};
    t.runtime.diagnostic_lines = {"screen note"};
    // The interact list may be null; bindings and messages are still handled. The fourth argument
    // is the frame number printed in the messages.
    t.overlay.step(5, 0.0f, nullptr, 12, t.out);
    EXPECT_FALSE(t.shown(t.timer));
    EXPECT_EQ(t.timer.value, 42);
    EXPECT_EQ(t.timer.text, "0:30");
    EXPECT_EQ(t.background.value, 9);
    // The host log is kept and the overlay remembers how far it has printed, so the second step
    // prints just this entry. The runtime's diagnostic lines are emptied once printed instead,
    // which is why one container ends with 3 entries and the other with none.
    t.host.host_log.push_back("third call");
    t.overlay.step(6, 0.0f, nullptr, 13, t.out);
    EXPECT_EQ(t.out.str(),
              "GUI host at frame 12: first call\n"
              "GUI host at frame 12: second call\n"
              "GUI at frame 12: screen note\n"
              "GUI host at frame 13: third call\n");
    EXPECT_TRUE(t.runtime.diagnostic_lines.empty());
    EXPECT_EQ(t.host.host_log.size(), 3u);
}

}  // namespace play_gui_overlay_test

namespace play_gui_overlay_test {

TEST(PlayGuiOverlay, PadEdgesCountAButtonHeldAtTheStartOnlyAfterItWasUp) {
    PlayGuiOverlay overlay;
    overlay.pad_edges.enabled = true;
    // One update: the raw buttons going in, then the expected new presses and held buttons. 0x800
    // is down from the start and is ignored for two frames, is let go in the third, counts as
    // pressed in the fourth and as merely held in the fifth. In the sixth 0x010 joins it, so that
    // bit alone is pressed while held becomes 0x810.
    struct Frame {
        std::uint32_t buttons;
        std::uint32_t pressed;
        std::uint32_t held;
    };
    const std::vector<Frame> frames = {
        {0x800, 0, 0}, {0x800, 0, 0}, {0x000, 0, 0}, {0x800, 0x800, 0x800}, {0x800, 0, 0x800},
        {0x810, 0x010, 0x810},
    };
    std::size_t index = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(index++);
        // Taken before the update because previous must become the last filtered held value, not
        // the last raw one: in the second frame raw was already 0x800 but previous is 0.
        const std::uint32_t held_before = overlay.pad_edges.held;
        overlay.update_pad_edges(f.buttons);
        EXPECT_EQ(overlay.pad_edges.pressed, f.pressed);
        EXPECT_EQ(overlay.pad_edges.held, f.held);
        EXPECT_EQ(overlay.pad_edges.previous, held_before);
        EXPECT_EQ(overlay.pad_edges.raw, f.buttons);
    }
    // A consume drops the mask's bits, so the button must be up again
    // before it counts; the mask is then all ones.
    overlay.set_consume_mask(0x800);
    // Held goes from 0x810 to 0x010. The update after it still sees 0x800 down without a release
    // in between, so it reports no press.
    overlay.consume_pad_edges();
    EXPECT_EQ(overlay.pad_edges.consume_mask, 0xFFFFFFFFu);
    EXPECT_EQ(overlay.pad_edges.held, 0x010u);
    overlay.update_pad_edges(0x800);
    EXPECT_EQ(overlay.pad_edges.pressed, 0u);
    // Disabled: nothing changes.
    overlay.pad_edges.enabled = false;
    // Were this update taken, raw would become 0; it keeps the 0x800 of the last enabled one.
    overlay.update_pad_edges(0);
    EXPECT_EQ(overlay.pad_edges.raw, 0x800u);
}

TEST(PlayGuiOverlay, TextPanelShowsOnlyItsNonEmptyTexts) {
    Overlay t;
    gui::Widget panel;
    std::array<gui::Widget, 4> texts;
    t.overlay.text_panel = &panel;
    for (std::size_t i = 0; i < 4; ++i) t.overlay.text_panel_texts[i] = &texts[i];
    // The panel's own visibility follows the flag alone, so it is shown even with four empty
    // texts.
    t.overlay.show_text_panel(true, {"", "", "", ""});
    EXPECT_TRUE(t.shown(panel));
    for (const gui::Widget& w : texts) EXPECT_FALSE(t.shown(w));
    t.overlay.show_text_panel(true, {"Pistol", "", "Ammo 12", ""});
    EXPECT_EQ(texts[0].text, "Pistol");
    EXPECT_TRUE(t.shown(texts[0]));
    EXPECT_FALSE(t.shown(texts[1]));
    EXPECT_TRUE(t.shown(texts[2]));
    // Hiding does not store the texts passed in: the first widget is hidden too but keeps "Pistol"
    // instead of "x".
    t.overlay.show_text_panel(false, {"x", "x", "x", "x"});
    EXPECT_FALSE(t.shown(panel));
    EXPECT_FALSE(t.shown(texts[0]));
    EXPECT_EQ(texts[0].text, "Pistol");
}

// A host whose screen files are missing: it records what was asked for.
struct MissingScreensHost : PlayGuiHost {
    using PlayGuiHost::PlayGuiHost;
    // One entry for each request, as the screen class, a blank and the name, with "-" standing in
    // when there is no name.
    std::vector<std::string> asked;
    // Returning null makes the overlay take its failure path, so the tests can check both the
    // request and the error text without building a screen.
    gui::Widget* host_screen_create(const std::string& screen,
                                    const std::optional<std::string>& name) override {
        asked.push_back(screen + " " + name.value_or("-"));
        return nullptr;
    }
};

TEST(PlayGuiOverlay, LoadoutScreensOpenByTheNetworkGamesRules) {
    GuiFontSet fonts;
    MissingScreensHost host{&fonts, [](const std::string&) -> std::optional<std::string> { return {}; }};
    gui::GuiRuntime runtime{host};
    host.runtime = &runtime;
    PlayGuiOverlay overlay;
    overlay.host = &host;
    overlay.runtime = &runtime;
    // Without the loadout flow nothing opens.
    runtime.network_game = true;
    // The go-ahead alone is not enough: no setup is pending yet, so the result is empty and no
    // screen is asked for.
    EXPECT_TRUE(overlay.push_loadout_setup(true).empty());

    overlay.loadout_word = [] { return 7; };
    // In a network game this just marks the setup as pending and stores the word from the
    // callback, 7. The screen itself is asked for later, by push_loadout_setup with a true
    // argument.
    overlay.open_loadout_modify();
    EXPECT_TRUE(overlay.loadout_active);
    EXPECT_TRUE(overlay.setup_pending);
    EXPECT_EQ(overlay.loadout_global, 7);
    EXPECT_TRUE(overlay.loadout_open);
    EXPECT_TRUE(host.asked.empty());
    EXPECT_TRUE(overlay.push_loadout_setup(false).empty());  // no go-ahead yet
    EXPECT_TRUE(host.asked.empty());
    EXPECT_EQ(error_of([&] { overlay.push_loadout_setup(true); }),
              "00168628: 00418a80 GuiEquipmentSetup \"eqsetup\" failed");
    EXPECT_EQ(host.asked, std::vector<std::string>{"GuiEquipmentSetup eqsetup"});
    // Pushed once: a second call neither opens nor reports.
    EXPECT_TRUE(overlay.push_loadout_setup(true).empty());
    EXPECT_EQ(host.asked.size(), 1u);

    // The network tail closes the loadout screens.
    overlay.network_tail_closed = [] { return true; };
    EXPECT_EQ(overlay.push_loadout_setup(true),
              std::vector<std::string>{"Loadout screen: 00168844 the network tail: 00572400 set, "
                                       "eqsetup / eqmodify closed, local status 4"});
    EXPECT_FALSE(overlay.loadout_active);
    EXPECT_TRUE(overlay.loadout_flag);

    runtime.network_game = false;
    // Outside a network game there is no pending stage: the call asks for the modify screen at
    // once, so the failure comes out of this call itself.
    EXPECT_EQ(error_of([&] { overlay.open_loadout_modify(); }),
              "00168628: 00418a80 GuiEquipmentModify \"eqmodify\" failed");
    EXPECT_EQ(host.asked.back(), "GuiEquipmentModify eqmodify");
}

TEST(PlayGuiOverlay, InputCaptureAdvanceAndHudRecords) {
    Overlay t;
    struct Case {
        bool active, modal, loadout, flag, takes;
    };
    // Input is taken when the overlay is active and at least one of modal, loadout or flag is set.
    // The first case has all three set but is inactive, and the last three each set a single one.
    for (const Case& c : {Case{false, true, true, true, false}, Case{true, false, false, false, false},
                          Case{true, true, false, false, true}, Case{true, false, true, false, true},
                          Case{true, false, false, true, true}}) {
        t.overlay.overlay_active = c.active;
        t.overlay.modal_input = c.modal;
        t.overlay.loadout_active = c.loadout;
        t.overlay.loadout_flag = c.flag;
        EXPECT_EQ(t.overlay.overlay_takes_input(), c.takes);
    }

    t.overlay.overlay_active = false;
    t.overlay.advance_overlay(3, 1, 9600);
    EXPECT_EQ(t.overlay.frame_count, 0u);
    t.overlay.overlay_active = true;
    // Two active calls add 9600 each, giving 19200; the call made while inactive left no trace in
    // the count.
    t.overlay.advance_overlay(3, 1, 9600);
    t.overlay.advance_overlay(3, 1, 9600);
    EXPECT_EQ(t.overlay.frame_count, 2u);
    EXPECT_EQ(t.overlay.overlay_clock, 19200u);
    EXPECT_EQ(t.runtime.level_state, 3);
    EXPECT_EQ(t.runtime.level_sub_state, 1);
    // State 19 stops just the clock. The frame count still rises to 3 and the new state still
    // reaches the runtime.
    t.overlay.advance_overlay(19, 0, 9600);  // ending: the clock stands
    EXPECT_EQ(t.overlay.frame_count, 3u);
    EXPECT_EQ(t.overlay.overlay_clock, 19200u);
    EXPECT_EQ(t.runtime.level_state, 19);

    // While the loadout runs the start button does not pause.
    t.overlay.pad_edges = {};
    // 0x800 is the start button. It is set as freshly pressed, so the loadout is what keeps the
    // menu closed here.
    t.overlay.pad_edges.pressed = 0x800;
    t.overlay.loadout_active = true;
    t.overlay.pause_shortcut(3);
    EXPECT_EQ(t.runtime.menu_open, 0);
    t.overlay.pad_edges.enabled = true;
    t.overlay.pad_edges.raw = 0x800;
    t.overlay.pad_edges.released = 0;
    // Ending the flow restarts the edge tracking while the button is still down. Its press is
    // dropped, so the press that ended the loadout cannot go on to pause the game.
    t.overlay.end_loadout_flow();
    EXPECT_FALSE(t.overlay.loadout_active);
    EXPECT_TRUE(t.overlay.loadout_flag);
    EXPECT_EQ(t.overlay.pad_edges.pressed, 0u);  // restarted from the held start button
}

}  // namespace play_gui_overlay_test

#include "gui_decor.h"
#include "gui_file.h"
#include "ie_file.h"
#include "ie_screen.h"
#include "painter_font_fixture.h"

namespace play_gui_overlay_test {

// The prompt's "textbackground" decorated by an IE node "bg" whose child
// "backgroundfortext" spans 200 units: a prompt wider than that stretches
// the background's first row and moves it right by half the growth; a
// narrower one keeps its first shape.
struct DecoratedBackground : Overlay {
    IeFile file;
    // The lookup answers any name with the same file, lent by pointer. The file is declared first
    // and so outlives the decor that uses it.
    GuiDecor decor{[this](const std::string&) -> std::optional<GuiDecoIe> { return GuiDecoIe{&file, nullptr}; }, 0};
    gui::Widget screen;
    GuiNode node;

    DecoratedBackground() {
        IeFileNode bg;
        bg.name = "bg";
        IeFileNode box;
        box.name = "backgroundfortext";
        box.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        // The x values run from 0 to 200, which gives the box its width; the third point adds
        // extent along z only.
        box.positions = {{0, 0, 0}, {200, 0, 0}, {0, 0, 12}};
        box.faces = {{0, 1, 2, 0, 0, 0, 0, 0, 0}};
        bg.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        // The box is copied in here, so it has to be complete by now; the same holds for bg when
        // it goes into the root.
        bg.children = {box};
        file.root.name = "root";
        file.root.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        file.root.children = {bg};
        runtime.current_gui_file = "gamegui";
        screen.name = "gamegui";
        background.parent = &screen;
        background.decorator = std::make_unique<gui::GuiInterfaceDecorator>();
        background.decorator->ie_name = "gamegui";
        screen.children = {&background};
        // The node tree repeats the widget tree by name, "gamegui" with a child "textbackground",
        // so that the decorator record can be matched to the background widget.
        node.name = "gamegui";
        GuiNode child;
        child.name = "textbackground";
        child.decorator_class = "GuiInterfaceDecorator";
        GuiDecoratorRecord record;
        record.node_name = "bg";
        // Three rows of three numbers, here without rotation or scaling, followed by the offset
        // 100, 50, 0.
        record.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 50, 0};
        child.decorator = record;
        node.children = {child};
        // Comes after the file, widgets and nodes are filled in, since the binding that matrix()
        // reads is made from them.
        decor.attach_root(runtime, screen, node);
        overlay.decor = &decor;
        // Set directly instead of through a text command, so the fit can be tested on its own.
        overlay.text_background = &background;
        fonts.insert(12, test::painter_test_font());
        overlay.font_lookup = [this](std::uint32_t handle) { return fonts.find(handle); };
    }
    // Returns a copy, since the element's matrix changes with each fit and the test compares
    // against the first one. Rows follow one another, so indices 0 to 2 are the first row and 12
    // and 13 the x and y offset. The binding must exist; it is not checked here.
    std::array<float, 16> matrix() {
        const DecorBinding* b = decor.find_binding(background);
        const IeMatrix& m = b->screen->element(b->element).matrix;
        std::array<float, 16> flat{};
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 4; ++c) flat[r * 4 + c] = m[r][c];
        return flat;
    }
};

TEST(PlayGuiOverlay, TheTextBackgroundFitsThePromptsWidth) {
    DecoratedBackground t;
    ASSERT_NE(t.decor.find_binding(t.background), nullptr);
    const std::array<float, 16> first = t.matrix();
    t.text.font = 12;
    t.text.text = "ab";  // narrower than the box: the first shape stays
    // The first call also measures the background's base width, which later fits are compared
    // with.
    t.overlay.resize_background();
    EXPECT_EQ(t.matrix(), first);
    ASSERT_TRUE(t.overlay.background_fit.measured);
    const float base = t.overlay.background_fit.base_width;
    ASSERT_GT(base, 0.0f);
    t.text.text = std::string(30, 'w');
    const GuiFont* font = t.fonts.find(12);
    const float wide = static_cast<float>(
        font->text_width(reinterpret_cast<const std::uint8_t*>(t.text.text.c_str()), t.text.text.size() + 1, 512));
    // The formulas below hold for a text wider than the base alone; a narrower one would leave the
    // matrix as it was.
    ASSERT_GT(wide, base);
    t.overlay.resize_background();
    const std::array<float, 16> fitted = t.matrix();
    for (std::size_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(fitted[c], first[c] * (wide / base));
    // With a base of 200 and a text 300 wide, for example, the first row is scaled by 1.5 and the
    // x offset grows by 50.
    EXPECT_FLOAT_EQ(fitted[12], first[12] + (wide - base) / 2.0f);
    EXPECT_EQ(fitted[13], first[13]);

    // A font the level does not have, and a background without a decorator.
    t.text.font = 99;
    EXPECT_EQ(error_of([&] { t.overlay.resize_background(); }), "unhosted(0x36aa50): font handle 99");
    // The font handle is still the unknown 99, yet the error is now about the decorator, so the
    // decorator is checked before the font is looked up.
    t.background.decorator.reset();
    EXPECT_EQ(error_of([&] { t.overlay.resize_background(); }),
              "--gui-overlay: \"textbackground\" without a decorator (its +44 +3c not hosted)");
}

}  // namespace play_gui_overlay_test

#include "hud_object.h"
#include "pickup_menu_screen.h"

namespace play_gui_overlay_test {

// The gun an HUD element's data word names: the HUD's own weapon display
// (0x634, its ammo value and mode) or a pickup menu preview by its handle;
// any other word is refused with the asking routine. No gun is 0; a gun
// named without the weapon models loaded is refused. The draw hooks take
// the refusal's text instead, so a HUD file cannot end the level.
TEST(PlayGuiOverlayElementData, TheWeaponPanelAndThePickupPreviewsNameTheirGuns) {
    tovik::PlayGuiOverlay overlay;
    tovik::HudObject hud;
    // The second number is the gun's model handle. This preview has 0 there, and its 7 in the next
    // field must not be taken for a gun; the other preview's 12 turns up in the refusal text.
    const tovik::PickupMenuPreview empty{0, 0, 7, false};
    const tovik::PickupMenuPreview gun{0, 12, 0, false};
    overlay.pickup_preview = [&](std::uint32_t handle) -> const tovik::PickupMenuPreview* {
        return handle == 0xFFFF0001u ? &empty : handle == 0xFFFF0002u ? &gun : nullptr;
    };
    // Folds the returned handle and the exception text into one string, so a single table can
    // cover both outcomes.
    const auto model = [&](std::uint32_t data) {
        std::string got;
        try {
            got = std::to_string(overlay.element_data_model(hud, data, "002593b0"));
        } catch (const std::exception& e) {
            got = e.what();
        }
        return got;
    };
    struct Case {
        std::int32_t ammo_value;
        std::uint32_t data;
        std::string result;
    };
    for (const Case& c : {
             Case{0, 0x634u, "0"},
             Case{5, 0x634u, "002593b0: weapon model handle 5 is not loaded"},
             Case{0, 0xFFFF0001u, "0"},
             Case{0, 0xFFFF0002u, "002593b0: weapon model handle 12 is not loaded"},
             Case{0, 0x635u,
                  "002593b0: IE element data +78 other than the weapon display (hud + 634) or a pickup menu "
                  "preview"},
         }) {
        hud.ammo_value = c.ammo_value;
        EXPECT_EQ(model(c.data), c.result) << std::hex << c.data;
        // The draw hooks' form never raises: a refusal leaves the element
        // empty with its text to say.
        std::pair<std::uint32_t, std::string> hooked{1, "not called"};
        EXPECT_NO_THROW(hooked = overlay.element_model_or_refusal(hud, c.data, "002593b0")) << std::hex << c.data;
        const bool refused = c.result != "0";
        EXPECT_EQ(hooked.first, 0u) << std::hex << c.data;
        EXPECT_EQ(hooked.second, refused ? c.result : std::string()) << std::hex << c.data;
    }
    // Without a preview lookup set, a preview's handle is refused like any unknown word instead of
    // the empty function being called.
    overlay.pickup_preview = nullptr;
    EXPECT_NE(model(0xFFFF0001u).find("other than the weapon display"), std::string::npos);
}

}  // namespace play_gui_overlay_test
