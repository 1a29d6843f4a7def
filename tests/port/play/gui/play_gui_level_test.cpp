// The overlay of a level built from a disc image that xorriso makes: the
// common and the level's STRINGS.DAT, the three GUI fonts in FONTS.HOG and
// GAMEGUI, INGAMENU and POPUP in NTSC.HOG as the game stores its screens (a
// nested archive each), drawn on the recording device's scene.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "disc_test_support.h"
#include "error_text.h"
#include "font_disc_fixture.h"
#include "gui_decor_assets.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "gui_widget.h"
#include "hud_callouts.h"
#include "ie_screen.h"
#include "iso_fixture.h"
#include "pad_vibration.h"
#include "play_gui_character_figures.h"
#include "play_gui_host.h"
#include "play_gui_overlay.h"
#include "recording_device.h"
#include "scene_renderer.h"
#include "string_pool_writer.h"
#include "tdx_texture.h"

namespace play_gui_level_test {

using namespace tovik;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;

std::pair<std::string, Bytes> screen_member(const std::string& name, const test::NodeSpec& root) {
    return {name + ".HOG", disc_test::make_hog({{name + ".GUI", test::gui_bytes(root)}})};
}

test::NodeSpec at(const std::string& class_name, const std::string& name, float y) {
    test::NodeSpec spec = test::node(class_name, name);
    spec.rect = {-300.0f, y, 600.0f, 20.0f};
    return spec;
}

// The game screen: the hosted children, a value_timer of the wrong class, a
// quickchat of a solo level and a hidden panel.
test::NodeSpec game_gui(std::vector<test::NodeSpec> extra = {}) {
    test::NodeSpec root = test::node("GuiWidget", "gamegui");
    test::NodeSpec panel = at("GuiWidget", "panel", 0.0f);
    panel.shown = false;
    root.children = {at("GuiTextWidget", "interact", 200.0f),
                     at("GuiSubTitleDisplay", "subtitles", 170.0f),
                     at("GuiTextWidget", "headset_playing", 140.0f),
                     at("GuiWidget", "value_timer", 110.0f),
                     at("GuiTextWidget", "value_timer_description", 80.0f),
                     at("GuiQuickChat", "quickchat", 50.0f),
                     panel};
    for (test::NodeSpec& spec : extra) root.children.push_back(std::move(spec));
    return root;
}

// `buttons`: the game's seven, or nine as the pause-menu extras make them.
test::NodeSpec in_game_menu(int buttons = 9) {
    test::NodeSpec root = test::node("GuiWidget", "ingamenu");
    test::NodeSpec group = test::node("GuiWidget", "ingame_button_grp");
    for (int i = 1; i <= buttons; ++i)
        group.children.push_back(test::node("GuiButtonWidget", "0" + std::to_string(i)));
    root.children = {group, test::node("GuiTextWidget", "label_to_map")};
    // The port menu is built from the game's menu, with its paused label and
    // X-button message.
    if (buttons == 7) {
        root.children.push_back(test::node("GuiTextWidget", "label_paused"));
        root.children.push_back(test::node("GuiTextWidget", "xbutton_message"));
    }
    return root;
}

// The files of a disc; `menu` false stores an INGAMENU.HOG without its
// screen, `menu_buttons` are the buttons of its menu.
std::vector<disc_test::FixtureFile> disc_files(const test::NodeSpec& gui, bool menu = true,
                                               int menu_buttons = 9) {
    const Bytes no_menu = disc_test::make_hog({{"OTHER.GUI", test::gui_bytes(in_game_menu())}});
    return {
        {"GAMEDATA/COMMON/STRINGS.DAT",
         tovik::testing::StringPoolWriter().add("MB_OK", "OK").add("Shared", "common").bytes()},
        {"GAMEDATA/TESTLVL/STRINGS.DAT", tovik::testing::StringPoolWriter()
                                             .add("LevelOnly", "the level's")
                                             .add("Shared", "level")
                                             .bytes()},
        {"GAMEDATA/COMMON/FONTS.HOG", disc_test::make_hog(font_disc_test::good_members())},
        {"GAMEDATA/FRONTEND/NTSC.HOG",
         disc_test::make_hog({screen_member("GAMEGUI", gui),
                              menu ? screen_member("INGAMENU", in_game_menu(menu_buttons))
                                   : std::pair<std::string, Bytes>{"INGAMENU.HOG", no_menu},
                              screen_member("POPUP", test::message_box_file())})},
    };
}

// The overlay over a disc, on a recording scene of 64 x 48.
struct Level {
    disc_test::TempDir dir;
    std::unique_ptr<disc_test::OpenImage> disc;
    gfx::Display display = gfx::make_recording_display(64, 48);
    Mesh mesh;
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<GuiDecorAssets> assets;
    std::ostringstream out;

    explicit Level(const std::vector<disc_test::FixtureFile>& files) {
        disc =
            std::make_unique<disc_test::OpenImage>(disc_test::make_iso(dir.path(), "level", files));
        scene = std::make_unique<SceneRenderer>(
            SharedDisplay{display.device, display.swap_chain, "recording", false}, mesh, collision,
            textures);
        assets = std::make_unique<GuiDecorAssets>(disc->image);
    }
    std::unique_ptr<PlayGuiOverlay> overlay() {
        return std::make_unique<PlayGuiOverlay>(disc->image, *scene, *assets, nullptr, false, false,
                                                out);
    }
    gfx::RecordingDevice& device() {
        return *std::dynamic_pointer_cast<gfx::RecordingDevice>(display.device);
    }
};

#define PLAY_GUI_LEVEL_NEED_TOOLS()                 \
    if (!::tovik::disc_test::iso_tools_available()) \
    GTEST_SKIP() << "xorriso and isoinfo are needed to make the disc image"

bool shown(const gui::Widget& widget) {
    return (widget.flags & gui::kWidgetShown) != 0;
}

TEST(PlayGuiLevel, BuildsTheHostedChildrenOfGameGuiAndReportsTheRest) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    Level level(disc_files(game_gui()));
    const std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
    EXPECT_EQ(level.out.str(),
              "GAMEGUI hosted children: interact, subtitles, headset_playing, "
              "value_timer_description; not hosted: value_timer (GuiWidget, visible in the file), "
              "quickchat (GuiQuickChat, visible in the file), panel (GuiWidget, hidden in the "
              "file); weapon select absent, subtitles found, floor chooser absent, codename "
              "absent, headset found, hand model not loaded (no --weapon-models)\n");
    ASSERT_NE(overlay->runtime, nullptr);
    ASSERT_NE(overlay->root, nullptr);
    EXPECT_EQ(overlay->runtime->game_root, overlay->root);
    ASSERT_NE(overlay->text_widget, nullptr);
    EXPECT_EQ(overlay->text_widget->name, "interact");
    // Only the hosted children are in the runtime's screen.
    std::vector<std::string> names;
    for (const gui::Widget* child : overlay->root->children) names.push_back(child->name);
    EXPECT_EQ(names, (std::vector<std::string>{"interact", "subtitles", "headset_playing",
                                               "value_timer_description"}));
    // The value timer the host keeps is hidden until the HUD shows it.
    const gui::Widget* timer =
        gui::GuiRuntime::find_widget(overlay->root, "value_timer_description");
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(shown(*timer));
    // The host answers the common strings until the level's are added.
    EXPECT_EQ(overlay->host->GetString("Shared"), "common");
    EXPECT_EQ(overlay->host->GetString("LevelOnly"), std::nullopt);
    // The port's own entry of the pause menu comes before the disc's texts.
    EXPECT_EQ(overlay->host->GetString("StartMenuOpt8"), "Port-only settings");
}

TEST(PlayGuiLevel, GameGuiWithoutExactlyOneInteractChildFails) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    test::NodeSpec nested = game_gui();
    nested.children.erase(nested.children.begin());  // no interact among the root's children
    nested.children.back().children = {at("GuiTextWidget", "interact", 0.0f)};
    struct Case {
        const char* what;
        test::NodeSpec gui;
    };
    for (const Case& c : {Case{"two", game_gui({at("GuiTextWidget", "interact", -30.0f)})},
                          Case{"nested only", nested}}) {
        SCOPED_TRACE(c.what);
        Level level(disc_files(c.gui));
        EXPECT_EQ(error_of([&] { level.overlay(); }),
                  "GAMEGUI.GUI: expected one \"interact\" child");
    }
}

// The menus from the disc: the level's strings, the popup message box and
// the start menu opened from INGAMENU through the host's archive slots.
TEST(PlayGuiLevel, HostMenuOpensTheStartMenuAndThePopupFromTheDisc) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    Level level(disc_files(game_gui()));
    const std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
    PlayGuiHost& host = *overlay->host;
    EXPECT_EQ(host.resource_lookup("POPUP"), std::nullopt);
    overlay->host_menu(level.disc->image, "TESTLVL");
    gui::GuiRuntime& runtime = *overlay->runtime;
    EXPECT_EQ(host.runtime, &runtime);
    EXPECT_EQ(host.hog_names,
              (std::vector<std::string>{"GAMEGUI.HOG", "INGAMENU.HOG", "POPUP.HOG"}));
    EXPECT_TRUE(host.resource_lookup("popup").has_value());
    ASSERT_NE(runtime.message_box, nullptr);
    EXPECT_EQ(runtime.level_name, "TESTLVL");
    EXPECT_TRUE(runtime.in_game);
    // The level's pool comes after the common one.
    EXPECT_EQ(host.GetString("LevelOnly"), "the level's");
    EXPECT_EQ(host.GetString("Shared"), "common");

    PadVibration vibration;
    std::vector<bool> faded;
    host.pad_vibration = &vibration;
    host.world_fader_call = [&faded](bool on) { faded.push_back(on); };
    runtime.toggle_start_menu();
    EXPECT_EQ(runtime.menu_open, 1);
    EXPECT_EQ(faded, std::vector<bool>{true});
    EXPECT_NE(gui::GuiRuntime::find_widget(&runtime.canvas, "ingame_button_grp"), nullptr);
    EXPECT_NE(std::find(host.host_log.begin(), host.host_log.end(),
                        "00131470(1): app +67 = 1; 0026bd60, 0026be70(0); fader +c = 1"),
              host.host_log.end());

    // The screen event drops the GUI's pad bits of the clear mask but the
    // new presses.
    std::vector<std::uint32_t> session_resets;
    overlay->host_pad_reset = [&session_resets](std::uint32_t mask) { session_resets.push_back(mask); };
    overlay->pad_edges = PadEdges{0xF, 0xF, 0xF, 0xF, 0xF, true, 0x3};
    host.pad_reset();
    // The session's controls are told first, with the mask the GUI used.
    EXPECT_EQ(session_resets, std::vector<std::uint32_t>{0x3u});
    EXPECT_EQ(overlay->pad_edges.released, 0xCu);
    EXPECT_EQ(overlay->pad_edges.pressed, 0xFu);
    EXPECT_EQ(overlay->pad_edges.held, 0xCu);
    EXPECT_EQ(overlay->pad_edges.previous, 0xCu);
    EXPECT_EQ(overlay->pad_edges.consume_mask, 0xFFFFFFFFu);
}

// INGAMENU.HOG without its screen: opening the start menu fails with the
// asset service's error, and the overlay still steps and draws.
// The port menu opens only while the level is in play (its level-end state
// 0x0f) and no loadout screen or start menu is up; the next request closes
// it. While it is open it holds the world.
TEST(PlayGuiLevel, ThePortMenuOpensInPlayAndTheNextRequestClosesIt) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    Level level(disc_files(game_gui(), true, 7));
    const std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
    overlay->host_menu(level.disc->image, "TESTLVL");
    PlayGuiHost& host = *overlay->host;
    PadVibration vibration;
    host.pad_vibration = &vibration;
    host.world_fader_call = [](bool) {};
    host.port_menu = true;
    gui::GuiRuntime& runtime = *overlay->runtime;
    std::ostringstream out;
    const char* test = "--test-port-menu";
    overlay->port_menu_request(0x13, test, 5, out);  // the level-end fade
    EXPECT_FALSE(overlay->port_menu_holds_world());
    overlay->port_menu_request(0x0f, test, 6, out);
    EXPECT_TRUE(overlay->port_menu_holds_world());
    EXPECT_EQ(runtime.menu_open, 1);  // the in-game port menu pauses as the start menu does
    overlay->port_menu_request(0x0f, "hotkey.port_menu, F7 by default", 9, out);
    EXPECT_FALSE(overlay->port_menu_holds_world());
    runtime.toggle_start_menu();
    overlay->port_menu_request(0x0f, test, 10, out);
    EXPECT_FALSE(overlay->port_menu_holds_world());
    runtime.toggle_start_menu();
    overlay->loadout_open = true;
    overlay->port_menu_request(0x0f, test, 11, out);
    EXPECT_FALSE(overlay->port_menu_holds_world());
    EXPECT_EQ(out.str(),
              "Port menu (port-only): not opened (--test-port-menu) at frame 5: the level is not in play (G+50 0x13)\n"
              "Port menu (port-only): opened (--test-port-menu) at frame 6; the world paused (00131470(1))\n"
              "Port menu (port-only): closed (hotkey.port_menu, F7 by default) at frame 9\n"
              "Port menu (port-only): not opened (--test-port-menu) at frame 10: the start menu or the map is open\n"
              "Port menu (port-only): not opened (--test-port-menu) at frame 11: the level is not in play (G+50 0xf)\n");
}

// In a network game the port menu opens as it does solo, but the world and
// the link run on under it, as under the start menu: the other players
// would drop a console that held them.
TEST(PlayGuiLevel, ANetworkGamesPortMenuHoldsNoWorld) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    Level level(disc_files(game_gui(), true, 7));
    const std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
    overlay->host_menu(level.disc->image, "TESTLVL");
    PlayGuiHost& host = *overlay->host;
    PadVibration vibration;
    host.pad_vibration = &vibration;
    std::vector<bool> faded;
    host.world_fader_call = [&faded](bool on) { faded.push_back(on); };
    host.port_menu = true;
    gui::GuiRuntime& runtime = *overlay->runtime;
    runtime.network_game = 1;
    std::ostringstream out;
    overlay->port_menu_request(0x0f, "--test-port-menu", 6, out);
    EXPECT_EQ(runtime.port_menu_open, 1);
    EXPECT_TRUE(overlay->takes_menu_keys());
    EXPECT_FALSE(overlay->port_menu_holds_world());
    EXPECT_EQ(faded, std::vector<bool>{false});
    EXPECT_EQ(out.str(), "Port menu (port-only): opened (--test-port-menu) at frame 6; the network game runs on under it\n");
}

// In a network game the world, and the other players' figures with their
// names, run on under the pause menu's pages and the port menu: the names
// the HUD places over the figures are hidden while either is up, and show
// again once it closes.
TEST(PlayGuiLevel, ANetworkGamesNamesHideUnderThePauseMenuAndThePortMenu) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    Level level(disc_files(game_gui(), true, 7));
    const std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
    overlay->host_menu(level.disc->image, "TESTLVL");
    PlayGuiHost& host = *overlay->host;
    PadVibration vibration;
    host.pad_vibration = &vibration;
    host.world_fader_call = [](bool) {};
    host.port_menu = true;
    gui::GuiRuntime& runtime = *overlay->runtime;
    runtime.network_game = 1;
    // Shown unless the GUI hides it (the object's own tests follow).
    const auto name_shown = [&overlay]() -> bool {
        const HudCalloutGui gui = overlay->callout_gui();
        HudCalloutUpdate update;
        update.hide_all = gui.hide_all;
        update.gui_busy = gui.busy;
        update.gui_state = gui.state;
        HudCallout name;
        name.element = 0;
        return callout_visibility(name, update, true, false, false).values.front();
    };
    EXPECT_TRUE(name_shown()) << "in play";
    runtime.toggle_start_menu();
    runtime.update(1.0f / 60.0f);
    ASSERT_EQ(runtime.menu_open, 1);
    EXPECT_FALSE(name_shown()) << "under the pause menu";
    // One of its pages, the objectives', holds no focused button.
    gui::Widget* focused = runtime.canvas.focus;
    runtime.canvas.focus = nullptr;
    EXPECT_FALSE(name_shown()) << "under a page of the pause menu";
    runtime.canvas.focus = focused;
    runtime.toggle_start_menu();
    runtime.update(1.0f / 60.0f);
    EXPECT_TRUE(name_shown()) << "the pause menu closed";
    std::ostringstream out;
    overlay->port_menu_request(0x0f, "--test-port-menu", 6, out);
    runtime.update(1.0f / 60.0f);
    ASSERT_EQ(runtime.port_menu_open, 1);
    EXPECT_FALSE(name_shown()) << "under the port menu";
    overlay->port_menu_request(0x0f, "--test-port-menu", 7, out);
    runtime.update(1.0f / 60.0f);
    EXPECT_TRUE(name_shown()) << "the port menu closed";
}

// A port menu that cannot be built from the disc's INGAMENU (nine buttons,
// not the game's seven) stops the request with the builder's error, and the
// request leaves no half-written line before it.
TEST(PlayGuiLevel, APortMenuThatCannotBeBuiltLeavesNoHalfLine) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    Level level(disc_files(game_gui(), true, 9));
    const std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
    overlay->host_menu(level.disc->image, "TESTLVL");
    PadVibration vibration;
    overlay->host->pad_vibration = &vibration;
    overlay->host->world_fader_call = [](bool) {};
    overlay->host->port_menu = true;
    std::ostringstream out;
    EXPECT_EQ(error_of([&] { overlay->port_menu_request(0x0f, "--test-port-menu", 6, out); }),
              "port menu: INGAMENU.GUI's ingame_button_grp is not the seven buttons 01..07");
    EXPECT_EQ(out.str(), "");
}

TEST(PlayGuiLevel, AMissingMenuMemberFailsByNameAndLeavesTheOverlayUsable) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    Level level(disc_files(game_gui(), false));
    const std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
    overlay->host_menu(level.disc->image, "TESTLVL");
    PadVibration vibration;
    overlay->host->pad_vibration = &vibration;
    overlay->host->world_fader_call = [](bool) {};
    const std::string error = error_of([&] { overlay->runtime->toggle_start_menu(); });
    EXPECT_NE(error.find("INGAMENU.GUI"), std::string::npos) << error;
    std::ostringstream frame;
    EXPECT_EQ(error_of([&] {
                  overlay->step(1, 1.0f / 60.0f, nullptr, 1, frame);
                  overlay->draw(*level.scene, 16, 1.0f / 60.0f, nullptr, 1, nullptr, frame);
              }),
              "");
}

// The frame draw: the interact prompt's text in the canvas is drawn on the
// scene's back buffer.
TEST(PlayGuiLevel, TheFrameDrawRendersTheCanvasOnTheScenesTarget) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    Level level(disc_files(game_gui()));
    const std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
    overlay->host_menu(level.disc->image, "TESTLVL");
    std::ostringstream frame;
    level.device().forget_history();
    overlay->draw(*level.scene, 0, 1.0f / 60.0f, nullptr, 1, nullptr, frame);
    const auto drawn_vertices = [&level] {
        std::uint64_t total = 0;
        for (const auto& draw : level.device().draws()) total += draw.count;
        return total;
    };
    // The prompt's text record as the game's GAMEGUI carries it: the
    // default font, white.
    gui::GuiTextLayout record;
    record.width = 600;
    record.height = 20;
    record.font = 12;
    record.colour = {1.0f, 1.0f, 1.0f, 1.0f};
    overlay->text_widget->layout = record;
    overlay->runtime->set_text(*overlay->text_widget, "Open the door", false);
    level.device().forget_history();
    overlay->draw(*level.scene, 16, 1.0f / 60.0f, nullptr, 2, nullptr, frame);
    // Two triangles a glyph of the prompt, the space too.
    EXPECT_EQ(drawn_vertices(), 13u * 6u);
    EXPECT_EQ(frame.str(), "");
}

// The host's slots of the level with and without their services.
TEST(PlayGuiLevel, SlotsWithAndWithoutTheirServices) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    Level level(disc_files(game_gui()));
    const std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
    PlayGuiHost& host = *overlay->host;
    // Before the menus are hosted the host has no runtime.
    EXPECT_EQ(error_of([&] { host.card_wait_poll(); }),
              "unhosted(0x441c10): the card wait poll without the GUI runtime");
    overlay->host_menu(level.disc->image, "TESTLVL");
    host.host_log.clear();

    // 7: without the front end the card values stay.
    overlay->runtime->card_id = 7;
    host.refresh_card_status();
    EXPECT_EQ(overlay->runtime->card_id, 7);

    // 22: a row of the sound table plays by name; another id names itself.
    EXPECT_TRUE(host.play_widget_sound(0x5862D0, nullptr, false));
    struct Case {
        bool stop;
        const char* error;
    };
    for (const Case& c : {Case{false, "unhosted(0x465c50): the sound table 00001234"},
                          Case{true, "unhosted(0x465b50): the sound table 00001234"}}) {
        EXPECT_EQ(error_of([&] { host.play_widget_sound(0x1234, nullptr, c.stop); }), c.error);
    }

    // 64: idle, then re-entered while a nested frame runs.
    host.card_wait_poll();
    overlay->runtime->nested_frame = 1;
    host.card_wait_poll();
    overlay->runtime->nested_frame = 0;

    // 227 needs the combat session's player.
    EXPECT_EQ(error_of([&] { host.player_clips(3); }),
              "unhosted(0x1861f0): the player actor without --combat");

    // 211: the voice line is kept for the subtitles and logged.
    host.subtitle_voice("9_21_4");
    EXPECT_EQ(host.voice_lines, std::vector<std::string>{"9_21_4"});

    ASSERT_EQ(host.host_log.size(), 4u);
    EXPECT_EQ(host.host_log[3], "0045ceec: 0020f2a0 quip 4 '9_21_4' priority 100 (no sound)");
    EXPECT_EQ(host.host_log[0].rfind("00465c50 play ", 0), 0u) << host.host_log[0];
    EXPECT_EQ(host.host_log[0].substr(host.host_log[0].size() - 11), " (no sound)");
    EXPECT_EQ(
        host.host_log[1],
        "00441c10 card wait poll 1: 002cc260(0, 0) idle (app +28 / +2d clear: no nested frame)");
    EXPECT_EQ(host.host_log[2],
              "00441c10 card wait poll 2: 002cc260(0, 0) re-entered (0051eeb0 set)");

    // The overlay prints the host's new lines once, at the frame.
    std::ostringstream frame;
    overlay->step(1, 1.0f / 60.0f, nullptr, 5, frame);
    overlay->step(2, 1.0f / 60.0f, nullptr, 6, frame);
    EXPECT_NE(frame.str().find("GUI host at frame 5: 00441c10 card wait poll 2: 002cc260(0, 0) "
                               "re-entered (0051eeb0 set)\nGUI host at frame 5: 0045ceec: "
                               "0020f2a0 quip 4 '9_21_4' priority 100 (no sound)\n"),
              std::string::npos)
        << frame.str();
    EXPECT_EQ(frame.str().find("GUI host at frame 6"), std::string::npos) << frame.str();
}

// The HUD screen's text objects: each text reported once with its line
// feeds escaped, a freed one or one without a text left alone, and a font
// handle the HUD services never make refused by number.
TEST(PlayGuiLevel, HudTextObjectsAreDrawnAndReportedOnce) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    Level level(disc_files(game_gui()));
    const std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
    IeFile file;
    IeScreen screen(file, 0, nullptr);
    screen.text_objects.resize(3);
    IeTextObject& ticker = screen.text_objects[0];
    ticker.x = -200;
    ticker.y = -180;
    ticker.width = 400;
    ticker.height = 20;
    ticker.font = static_cast<std::int32_t>(0xF0000002u);
    ticker.colour = {1.0f, 1.0f, 1.0f, 0.5f};
    ticker.text = "OBJ\nEXIT";
    screen.text_objects[1] = ticker;
    screen.text_objects[1].freed = true;
    screen.text_objects[2].font = static_cast<std::int32_t>(0xF0000007u);  // no text: not drawn
    std::ostringstream out;
    overlay->draw_hud_texts(screen, 3, out);
    overlay->draw_hud_texts(screen, 4, out);
    EXPECT_EQ(out.str(),
              "GUI overlay at frame 3: HUD text \"OBJ\\nEXIT\" at -200, -180 (400 x 20), "
              "colour (1, 1, 1, 0.5), font 2\n");
    // A hidden element's text goes with it (a callout the HUD hid, a name
    // under a page of the pause menu), and comes back when it shows.
    screen.text_objects.push_back(ticker);
    screen.text_objects.back().text = "KERR";
    IeElement name;
    name.text_object = 3;
    name.shown = false;
    screen.elements.push_back(name);
    overlay->draw_hud_texts(screen, 5, out);
    EXPECT_EQ(out.str().find("KERR"), std::string::npos) << out.str();
    screen.elements.back().shown = true;
    overlay->draw_hud_texts(screen, 6, out);
    EXPECT_NE(out.str().find("GUI overlay at frame 6: HUD text \"KERR\" at -200, -180"), std::string::npos)
        << out.str();
    // Under a page of the pause menu or of the port menu the HUD's texts
    // (its ammo count, its ticker) are not drawn over the page's rows.
    screen.text_objects.back().text = "10/20";
    for (const bool port_menu : {false, true}) {
        SCOPED_TRACE(port_menu ? "the port menu" : "the pause menu");
        gui::GuiRuntime& runtime = *overlay->runtime;
        if (port_menu)
            runtime.port_menu_open = 1;
        else
            runtime.menu_open = 1;
        overlay->draw_hud_texts(screen, 7, out);
        EXPECT_EQ(out.str().find("10/20"), std::string::npos) << out.str();
        runtime.port_menu_open = 0;
        runtime.menu_open = 0;
    }
    overlay->draw_hud_texts(screen, 8, out);
    EXPECT_NE(out.str().find("GUI overlay at frame 8: HUD text \"10/20\""), std::string::npos) << out.str();
    screen.text_objects[2].text = "";
    EXPECT_EQ(error_of([&] { overlay->draw_hud_texts(screen, 5, out); }),
              "--gui-overlay: HUD text font handle 4026531847");
}

// The session's deferred work: run at once while ready, kept in order
// otherwise.
TEST(PlayGuiLevel, RunOrDeferRunsWhenReadyAndKeepsTheRestInOrder) {
    bool ready = false;
    std::vector<std::function<void()>> deferred;
    std::vector<int> ran;
    const auto send = run_or_defer(ready, deferred);
    send([&ran] { ran.push_back(1); });
    send([&ran] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    ASSERT_EQ(deferred.size(), 2u);
    ready = true;
    send([&ran] { ran.push_back(3); });
    EXPECT_EQ(ran, std::vector<int>{3});
    for (const auto& call : deferred) call();
    EXPECT_EQ(ran, (std::vector<int>{3, 1, 2}));
}

// The wide layout's kinds of HUD elements by their names, and tags that
// name no node.
TEST(PlayGuiLevel, HudAnchorKindsByTheElementsNames) {
    IeFile file;
    IeScreen screen(file, 0, nullptr);
    screen.nodes.resize(4);
    const char* names[] = {"TargetLock_Box", "crosshair_top", "ammo", "hscallout"};
    for (std::size_t i = 0; i < 4; ++i) screen.nodes[i].name = names[i];
    struct Case {
        std::uint32_t tag;
        int kind;
        const char* error;
    };
    for (const Case& c : {Case{0, 0, ""}, Case{1, 2, ""}, Case{2, 0, ""}, Case{3, 1, ""},
                          Case{0x20004, 2, ""}, Case{0x10009, 1, ""},
                          Case{0x20005, 0,
                               "Play GUI (port-only, 132fx1 wide): ignoring invalid HUD anchor tag "
                               "5 for a screen with 4 nodes\n"},
                          Case{0x20000, 0,
                               "Play GUI (port-only, 132fx1 wide): ignoring invalid HUD anchor tag "
                               "0 for a screen with 4 nodes\n"}}) {
        SCOPED_TRACE(c.tag);
        std::ostringstream errors;
        EXPECT_EQ(screen.anchor_kind(c.tag, errors), c.kind);
        EXPECT_EQ(errors.str(), c.error);
    }
}

}  // namespace play_gui_level_test

namespace play_gui_level_test {

// The weapon select panel's GuiWeaponDisplay and a loadout figure draw
// through the overlay's figures: each asks for the service the level did not
// lend it by name, not for a painter hook.
TEST(PlayGuiLevel, WeaponDisplaysAndFiguresDrawThroughTheOverlaysFigures) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    test::NodeSpec gui = game_gui();
    gui.children[2].children.push_back(at("GuiWeaponDisplay", "heldweapon", 20.0f));  // under headset_playing
    Level level(disc_files(gui));
    const std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
    ASSERT_NE(overlay->figures(), nullptr);
    EXPECT_EQ(overlay->figures()->gun_services.view.library, nullptr);
    gui::Widget* display = gui::GuiRuntime::find_widget(overlay->root, "heldweapon");
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->type, 26);
    if (!display->data.weapon_display) gui::store_new_record(display->data.weapon_display);
    display->data.weapon_display->model = 3;
    for (gui::Widget* w = display; w != nullptr; w = w->parent)
        w->flags = static_cast<std::uint16_t>(w->flags | gui::kWidgetShown);
    std::ostringstream frame;
    // This level decoded no gun textures: the panel shows no model and says
    // so once, and the level goes on.
    EXPECT_EQ(error_of([&] { overlay->draw(*level.scene, 0, 1.0f / 60.0f, nullptr, 1, nullptr, frame); }), "");
    EXPECT_EQ(error_of([&] { overlay->draw(*level.scene, 0, 1.0f / 60.0f, nullptr, 1, nullptr, frame); }), "");
    EXPECT_EQ(std::count(overlay->host->host_log.begin(), overlay->host->host_log.end(),
                         "00440580: GuiWeaponDisplay \"heldweapon\" shows no model: no gun textures are decoded "
                         "(--textured)"),
              1);
    EXPECT_EQ(overlay->figures()->frame_time, 1.0f / 60.0f);
    EXPECT_EQ(overlay->figures()->draw_flags, 1u);
    // The figures' guns read their weapon records through the host's slot.
    EXPECT_EQ(error_of([&] { (void)overlay->figures()->gun_services.weapon_model(5); }),
              "unhosted(0x147840): the weapon database *004ffd30 without --combat");
}

}  // namespace play_gui_level_test

namespace play_gui_level_test {

// The level's GAMEGUI with one shown picture (under headset_playing) of a
// texture id no owner has installed yet, and a small grey image for it.
struct PictureLevel {
    explicit PictureLevel(std::uint32_t texture_id) : id(texture_id), level(disc_files(with_picture())) {
        overlay = level.overlay();
        gui::Widget* picture = gui::GuiRuntime::find_widget(overlay->root, "picture");
        if (picture == nullptr) throw std::logic_error("the GAMEGUI picture is missing");
        if (!picture->data.bitmap) gui::store_new_record(picture->data.bitmap);
        picture->data.bitmap->texture = static_cast<std::int32_t>(id);
        for (gui::Widget* w = picture; w != nullptr; w = w->parent)
            w->flags = static_cast<std::uint16_t>(w->flags | gui::kWidgetShown);
        image.width = 2;
        image.height = 2;
        image.rgba.assign(16, 0xC0);
    }
    static test::NodeSpec with_picture() {
        test::NodeSpec gui = game_gui();
        gui.children[2].children.push_back(at("GuiBitmapWidget", "picture", 20.0f));
        return gui;
    }
    std::string draw() {
        return error_of([&] { overlay->draw(*level.scene, 0, 1.0f / 60.0f, nullptr, 1, nullptr, frame); });
    }
    std::string unbound() const { return "GUI draw with no image bound to texture slot " + std::to_string(id); }

    std::uint32_t id;
    Level level;
    std::unique_ptr<PlayGuiOverlay> overlay;
    std::ostringstream frame;
    Texture image;
};

// A GAMEGUI picture showing a texture of the play session's handed map: the
// frame draw installs it before drawing, and a map that drops it removes it.
TEST(PlayGuiLevel, HandedTexturesAreInstalledBeforeTheFrameDraws) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    PictureLevel t(0x90200001u);
    EXPECT_EQ(t.draw(), t.unbound());
    std::map<std::uint32_t, Texture> handed{{t.id, t.image}};
    t.overlay->hand_textures(&handed);
    t.level.device().forget_history();
    EXPECT_EQ(t.draw(), "");
    EXPECT_FALSE(t.level.device().draws().empty());
    handed.clear();
    EXPECT_EQ(t.draw(), t.unbound());
    t.overlay->hand_textures(nullptr);
}

// The debrief borrows the front end's texture table: a picture a page
// loaded through the front end (slot 32768) draws from the lent table, one
// the front end released no longer does, and once the lend ends the draw
// removes what it installed from it.
TEST(PlayGuiLevel, TheFrontEndsLentTexturesDrawUnderTheirSlots) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    PictureLevel t(32768);
    EXPECT_EQ(t.draw(), t.unbound());
    std::map<std::int32_t, Texture> front_end{{32768, t.image}};
    t.overlay->lend_textures(&front_end);
    t.level.device().forget_history();
    EXPECT_EQ(t.draw(), "");
    EXPECT_FALSE(t.level.device().draws().empty());
    front_end.clear();
    EXPECT_EQ(t.draw(), t.unbound());
    front_end.emplace(32768, t.image);
    EXPECT_EQ(t.draw(), "");
    t.overlay->lend_textures(nullptr);
    EXPECT_EQ(t.draw(), t.unbound());
}

}  // namespace play_gui_level_test

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "box_clip_flags.h"
#include "field_of_view.h"
#include "gui_draw_list.h"
#include "hud_map_camera.h"
#include "hud_object.h"
#include "hud_projection.h"
#include "hud_screen_files.h"
#include "hud_test_services.h"
#include "map_test_view.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "wxm_fixture.h"

namespace play_gui_level_test {

// A map model of two zig-zag strips (four triangles) whose one material
// samples the first of its texture names.
Bytes map_wxm(const std::vector<std::string>& textures, std::uint16_t x0) {
    test::WxmModelDesc desc;
    desc.textures = textures;
    desc.materials.clear();
    for (std::uint32_t t = 0; t < textures.size(); ++t) {
        test::WxmMaterialDesc material;
        material.passes = {test::WxmPassDesc{t}};
        desc.materials.push_back(material);
    }
    for (std::uint32_t m = 0; m < desc.materials.size(); ++m) {
        test::WxmStripDesc strip;
        strip.halves = {test::zigzag_batch(4, x0), test::zigzag_batch(4, static_cast<std::uint16_t>(x0 + 768))};
        desc.meshes.push_back({m, {strip}});
    }
    return test::write_wxm(desc).bytes;
}

// The level's map: a.hog (its model A.WXM; the extension test ignores case)
// with a good, a broken and a missing texture, MAP.HOGX and README skipped,
// and B.HOG far along x with the good texture again.
std::vector<disc_test::FixtureFile> map_disc_files(bool models = true) {
    std::vector<disc_test::FixtureFile> files = disc_files(game_gui());
    files.push_back({"GAMEDATA/COMMON/ERROR.TDX", test::true_colour_tdx(9)});
    files.push_back({"GAMEDATA/COMMON/IAMAP.HOG", disc_test::make_hog({{"IAMAP.IE", test::hud_screen_file("IAMAP")}})});
    files.push_back({"GAMEDATA/TESTLVL/MAPTEX.HOG",
                     disc_test::make_hog({{"ROCK.TDX", test::true_colour_tdx(3)}, {"BAD.TDX", Bytes(16, 0)}})});
    std::vector<std::pair<std::string, Bytes>> members = {
        {"MAP.HOGX", disc_test::make_hog({{"MAP.WXM", map_wxm({"rock"}, 256)}})},
        {"README", Bytes{'h', 'i'}}};
    if (models) {
        members.push_back({"a.hog", disc_test::make_hog({{"A.WXM", map_wxm({"rock", "bad", "missing"}, 256)}})});
        members.push_back({"B.HOG", disc_test::make_hog({{"B.WXM", map_wxm({"rock"}, 20000)}})});
    }
    files.push_back({"GAMEDATA/TESTLVL/MAPWXM.HOG", disc_test::make_hog(members)});
    return files;
}

struct MapLevel {
    Level level{map_disc_files()};
    std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
    test::FixtureHudServices services;
    HudObject hud = test::fixture_hud(services, true);
    std::ostringstream out;
    MapLevel() {
        overlay->host->hud = &hud;
        overlay->host_menu(level.disc->image, "TESTLVL");
    }
};

// The models in archive order with their bounds, the textures bound by name
// (the missing one to ERROR.TDX), only the decodable ones installed and used;
// the map state and the closed IAMAP screen for the host.
TEST(PlayGuiMap, BuildsTheModelsTexturesStateAndScreenFromTheDisc) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    MapLevel m;
    m.overlay->build_map(m.level.disc->image, "TESTLVL", true, m.out);
    ASSERT_EQ(m.overlay->map_models.size(), 2u);
    const HudMapModel& a = m.overlay->map_models[0];
    const HudMapModel& b = m.overlay->map_models[1];
    EXPECT_EQ(a.model.textures, (std::vector<std::string>{"rock", "bad", "missing"}));
    // rock is texture 0, bad 1, missing takes ERROR.TDX as 2; bad does not decode.
    EXPECT_EQ(a.material_slots, (std::vector<std::int32_t>{0, -1, 2}));
    EXPECT_EQ(b.material_slots, (std::vector<std::int32_t>{0}));
    EXPECT_LT(a.maximum[0], b.minimum[0]);
    ASSERT_TRUE(m.overlay->host->map_state);
    const HudMapCamera& camera = m.overlay->host->map_state->camera;
    EXPECT_EQ(camera.field_of_view, camera.widest_field_of_view);
    EXPECT_FALSE(camera.level_known);  // TESTLVL is no level of the map table
    ASSERT_TRUE(m.overlay->host->map_screen);
    EXPECT_FALSE(m.overlay->host->map_screen->node(0).active);
    for (std::int32_t node : m.overlay->host->map_nodes) EXPECT_GE(node, 0);
    std::string broken;
    try {
        (void)decode_tdx(Bytes(16, 0));
    } catch (const std::exception& error) {
        broken = error.what();
    }
    EXPECT_EQ(m.out.str().rfind("HUD map: bad.TDX not decodable (" + broken + "): its surfaces untextured\n", 0), 0u)
        << m.out.str();
    std::ostringstream line;
    line << "HUD map (0026e070): 2 MAPWXM.HOG models (4 surfaces), 3 textures (1 ERROR.TDX); level index -1, scale "
         << camera.scale << ", extent " << camera.size << ", distance " << camera.distance << ", near "
         << camera.near_distance << ", far " << camera.far_distance << ", zoom " << camera.field_of_view << "\n";
    EXPECT_NE(m.out.str().find(line.str()), std::string::npos) << m.out.str();
}

// Without --textured nothing is decoded or installed: every surface is drawn
// untextured.
TEST(PlayGuiMap, UntexturedMapsDecodeNothingAndDrawEverySurfacePlain) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    MapLevel m;
    m.overlay->build_map(m.level.disc->image, "TESTLVL", false, m.out);
    for (const HudMapModel& model : m.overlay->map_models)
        for (std::int32_t slot : model.material_slots) EXPECT_EQ(slot, -1);
    EXPECT_EQ(m.out.str().find("not decodable"), std::string::npos);
    m.overlay->host->map_open = true;
    GuiDrawList list;
    m.overlay->draw_map(list);
    for (const GuiBatch& batch : list.batches) {
        if (batch.flush != 0x26ca70u) continue;
        EXPECT_EQ(batch.flags & 1u, 0u);
        EXPECT_EQ(batch.slot, 0u);
    }
}

TEST(PlayGuiMap, AMapWithoutModelsOrWithoutTheHudFails) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    {
        Level level(map_disc_files(false));
        const std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
        std::ostringstream out;
        EXPECT_EQ(error_of([&] { overlay->build_map(level.disc->image, "TESTLVL", true, out); }),
                  "0026e070: GAMEDATA\\TESTLVL\\MAPWXM.HOG has no <name>.HOG model");
    }
    Level level(map_disc_files());
    const std::unique_ptr<PlayGuiOverlay> overlay = level.overlay();
    std::ostringstream out;
    EXPECT_EQ(error_of([&] { overlay->build_map(level.disc->image, "TESTLVL", true, out); }),
              "0026e070: the IAMAP screen without the HUD");
    GuiDrawList list;
    PlayGuiOverlay bare;
    EXPECT_EQ(error_of([&] { bare.draw_map(list); }),
              "unhosted(0x26ca70): the HUD map's models (--gui-overlay --textured)");
}

// Closed: nothing drawn and no report. Open: each visible model's surfaces
// as triangle batches under the map projection, the IAMAP sprites re-tagged,
// the zoom as the current field of view, and the report once.
TEST(PlayGuiMap, DrawsTheOpenMapsSurfacesAndSpritesAndReportsOnce) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    MapLevel m;
    m.overlay->build_map(m.level.disc->image, "TESTLVL", true, m.out);
    std::ostringstream frame;
    m.overlay->map_out = &frame;
    GuiDrawList list;
    m.overlay->draw_map(list);
    EXPECT_TRUE(list.batches.empty());
    EXPECT_TRUE(frame.str().empty());

    PlayGuiHost& host = *m.overlay->host;
    host.map_open = true;
    host.map_screen->set_node_active(0, true, false);
    // Looking at the first model from in front: the far one is culled.
    HudMapCamera& camera = host.map_state->camera;
    const HudMapModel& a = m.overlay->map_models[0];
    const std::array<float, 4> centre{(a.minimum[0] + a.maximum[0]) / 2, (a.minimum[1] + a.maximum[1]) / 2,
                                      (a.minimum[2] + a.maximum[2]) / 2, 1.0f};
    camera.view = test::map_view_at(camera, {centre[0], centre[1], centre[2]});
    m.overlay->draw_map(list);
    EXPECT_EQ(current_fov_angle(), camera.field_of_view);
    std::size_t culled = 0;
    const std::vector<std::size_t> visible = m.overlay->visible_map_models(map_view_projection(camera), culled);
    EXPECT_EQ(visible, (std::vector<std::size_t>{0}));
    EXPECT_EQ(culled, 1u);
    std::size_t model_batches = 0, triangles = 0;
    for (const GuiBatch& batch : list.batches) {
        if (batch.flush == 0x26ca70u) {
            ++model_batches;
            EXPECT_TRUE(batch.own_clip);
            EXPECT_EQ(batch.clip_matrix, map_view_projection(camera));
            EXPECT_EQ(batch.texture_flags, 0x20u);
            ASSERT_EQ(batch.strips.size(), 1u);
            EXPECT_EQ(static_cast<std::size_t>(batch.strips[0]), batch.vertices.size());
            triangles += batch.vertices.size() / 3;
            for (const GuiVertex& v : batch.vertices) {
                EXPECT_EQ(v.w, 1.0f);
                EXPECT_EQ(v.extra_word, 0x3F800000u);
                EXPECT_GE(v.s, 2048.0f);
            }
        } else if (batch.flush == 0x26cdb4u) {
            EXPECT_TRUE(batch.own_clip);
            EXPECT_FALSE(batch.perspective);
            EXPECT_EQ(batch.clip_matrix, map_projection(camera));
        }
    }
    std::size_t surfaces = 0;
    for (std::size_t i : visible) surfaces += m.overlay->map_models[i].model.meshes.size();
    EXPECT_EQ(model_batches, surfaces);
    // The first model's three materials: rock textured, bad untextured, missing on ERROR.TDX.
    ASSERT_GE(list.batches.size(), 3u);
    EXPECT_EQ(list.batches[0].slot, 0x90200000u);
    EXPECT_EQ(list.batches[1].flags & 1u, 0u);
    EXPECT_EQ(list.batches[2].slot, 0x90200002u);
    std::ostringstream expected;
    expected << "HUD map draw (0026ca70): " << triangles << " triangles of " << visible.size() << " of 2 models "
             << "(0026e970: " << culled << " culled, the rest by +3c); IAMAP (0026cdb4) ";
    EXPECT_EQ(frame.str().rfind(expected.str(), 0), 0u) << frame.str();
    const std::string first = frame.str();
    m.overlay->draw_map(list);
    EXPECT_EQ(frame.str(), first);

    // A surface of four indices is a partial triangle; one of none adds no batch.
    m.overlay->map_models[0].model.meshes[0].index_count = 4;
    EXPECT_EQ(error_of([&] { m.overlay->draw_map(list); }), "0026ca70: a map surface with a partial triangle");
    m.overlay->map_models[0].model.meshes[0].index_count = 0;
    GuiDrawList fewer;
    m.overlay->draw_map(fewer);
    EXPECT_EQ(std::count_if(fewer.batches.begin(), fewer.batches.end(),
                            [](const GuiBatch& b) { return b.flush == 0x26ca70u; }),
              static_cast<std::ptrdiff_t>(surfaces - 1));
}

// The map camera as the level steps it, at its settings after the build:
// following an object over the first model, that model is drawn, and the
// object's marker sprites stand in front of the camera too.
TEST(PlayGuiMap, TheSteppedCameraDrawsTheModelUnderTheFollowedObject) {
    PLAY_GUI_LEVEL_NEED_TOOLS();
    MapLevel m;
    m.overlay->build_map(m.level.disc->image, "TESTLVL", true, m.out);
    PlayGuiHost& host = *m.overlay->host;
    host.map_open = true;
    host.map_screen->set_node_active(0, true, false);
    HudMapCamera& camera = host.map_state->camera;
    const HudMapModel& a = m.overlay->map_models[0];
    // The map models are built at map scale; the object's position is the world's.
    const std::array<float, 4> object{(a.minimum[0] + a.maximum[0]) / 2 / camera.scale,
                                      (a.minimum[1] + a.maximum[1]) / 2 / camera.scale,
                                      (a.minimum[2] + a.maximum[2]) / 2 / camera.scale, 1.0f};
    for (const float pitch : {HudMapCamera::kStartPitch, HudMapCamera::kLowestPitch, HudMapCamera::kHighestPitch}) {
        SCOPED_TRACE(pitch);
        camera.pitch = pitch;
        camera.update(1.0f / 30.0f, MapCameraFrame{0.0f, 5, [&](std::uint32_t key) {
                                                       return key == 5 ? std::optional<std::array<float, 4>>(object)
                                                                       : std::nullopt;
                                                   }});
        std::size_t culled = 0;
        const std::vector<std::size_t> visible = m.overlay->visible_map_models(map_view_projection(camera), culled);
        EXPECT_NE(std::find(visible.begin(), visible.end(), 0u), visible.end());
        GuiDrawList list;
        m.overlay->draw_map(list);
        std::size_t model_batches = 0;
        for (const GuiBatch& batch : list.batches) model_batches += batch.flush == 0x26ca70u ? 1 : 0;
        EXPECT_GE(model_batches, a.model.meshes.size());
        // Through the sprites' camera (the map-scale view, then its projection):
        // the object is at the middle of the view, in front.
        const ConsoleVector placed = row_times_matrix(object, map_view_matrix(camera));
        const ConsoleVector clip = row_times_matrix(placed, map_projection(camera));
        EXPECT_GT(clip[3], 0.0f);
        EXPECT_LE(std::fabs(clip[0]), 1e-3f * clip[3]);
        EXPECT_LE(std::fabs(clip[1]), 1e-3f * clip[3]);
    }
}

// Culling against random map cameras over random boxes: a model is culled
// exactly where all eight of its corners lie outside one clip plane; the
// kept ones come nearest first, equal depths in list order.
TEST(PlayGuiMap, CullingMatchesAnEightCornerTestAndKeepsTheDepthOrder) {
    PlayGuiOverlay overlay;
    std::mt19937 random(152);
    std::uniform_real_distribution<float> place(-400.0f, 400.0f), size(1.0f, 60.0f), angle(-3.0f, 3.0f);
    std::size_t culled_total = 0, kept_total = 0;
    for (int round = 0; round < 40; ++round) {
        overlay.map_models.clear();
        for (int i = 0; i < 30; ++i) {
            HudMapModel model;
            for (std::size_t k = 0; k < 3; ++k) {
                model.minimum[k] = place(random);
                model.maximum[k] = model.minimum[k] + size(random);
            }
            overlay.map_models.push_back(model);
        }
        // Two copies of one box: the same depth, kept in list order.
        overlay.map_models.push_back(overlay.map_models[0]);
        HudMapCamera camera = map_camera_for_level(2, {{{-400, -400, -400, 1}, {460, 460, 460, 1}, true}});
        camera.reset();
        camera.view = test::map_view_at(camera, {place(random), place(random), place(random)}, angle(random));
        const ConsoleMatrix projection = map_view_projection(camera);
        std::size_t culled = 0;
        const std::vector<std::size_t> kept = overlay.visible_map_models(projection, culled);
        std::vector<bool> outside(overlay.map_models.size(), false);
        for (std::size_t i = 0; i < overlay.map_models.size(); ++i) {
            const HudMapModel& model = overlay.map_models[i];
            std::array<int, 6> out_of{};
            for (int c = 0; c < 8; ++c) {
                const double p[4] = {(c & 1) ? model.maximum[0] : model.minimum[0],
                                     (c & 2) ? model.maximum[1] : model.minimum[1],
                                     (c & 4) ? model.maximum[2] : model.minimum[2], 1.0};
                double q[4] = {};
                for (int j = 0; j < 4; ++j)
                    for (int r = 0; r < 4; ++r) q[j] += p[r] * projection[static_cast<std::size_t>(r * 4 + j)];
                const double w = std::fabs(q[3]);
                out_of[0] += q[0] > w;
                out_of[1] += q[0] < -w;
                out_of[2] += q[1] > w;
                out_of[3] += q[1] < -w;
                out_of[4] += q[2] > w;
                out_of[5] += q[2] < -w;
            }
            outside[i] = std::find(out_of.begin(), out_of.end(), 8) != out_of.end();
        }
        EXPECT_EQ(culled, static_cast<std::size_t>(std::count(outside.begin(), outside.end(), true)));
        for (std::size_t i : kept) EXPECT_FALSE(outside[i]) << "round " << round << " model " << i;
        const auto first = std::find(kept.begin(), kept.end(), 0u);
        const auto copy = std::find(kept.begin(), kept.end(), overlay.map_models.size() - 1);
        if (first != kept.end()) {
            ASSERT_NE(copy, kept.end());
            EXPECT_EQ(copy - first, 1);
        }
        culled_total += culled;
        kept_total += kept.size();
    }
    // The cameras saw some and missed some.
    EXPECT_GT(culled_total, 0u);
    EXPECT_GT(kept_total, 0u);
}

}  // namespace play_gui_level_test
