// The options screen's port rows: GAMEOPT files laid out by the GUI tests'
// screen writer gain the four rows at the places of the rows they copy; each
// missing piece of the file gives its message; the hooks show and change the
// settings through a GUI runtime over the recording host.

#include "port_options_rows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "failing_file_operations.h"
#include "frontend_services.h"
#include "gui_file.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "pause_menu_extras.h"
#include "port_settings_page.h"
#include "recording_gui_host.h"
#include "temp_dir.h"

namespace port_options_rows_test {
namespace {

using tovik::GuiFile;
using tovik::GuiNode;
using tovik::test::error_of;
using tovik::test::NodeSpec;
using Names = std::vector<std::string>;

// Places one test node at x 40 with height 20, so a row is described by its y alone. The width
// differs just for label_rumble, where the widening of the copied label is measured, and decorated
// nodes are the ones whose decorator height parsed() fills in.
NodeSpec spec(const std::string& class_name, const std::string& name, float y, float width = 100.0f,
              bool decorated = false) {
    NodeSpec node = tovik::test::node(class_name, name);
    node.rect = {40.0f, y, width, 20.0f};
    node.decorated = decorated;
    return node;
}

// The options file's rows the port rows copy, in the game's layout: value
// rows 30 units apart with their decorators 0.5 apart.
NodeSpec options_file(const std::string& without = "") {
    // The rumble row (y 200) and the free-look row above it (y 170) are both needed: their
    // distance gives the step of 30 units by which copied rows are moved. The video group has a
    // single value row, so it cannot give a step of its own.
    NodeSpec control = tovik::test::node("GuiWidget", "control_grp");
    control.children = {spec("GuiTextWidget", "label_rumble", 200.0f, 120.0f),
                        spec("GuiWidget", "textbackground6", 200.0f),
                        spec("GuiButtonWidget", "value_rumble", 200.0f, 100.0f, true),
                        spec("GuiButtonWidget", "value_freelooky", 170.0f, 100.0f, true)};
    NodeSpec video = tovik::test::node("GuiWidget", "video_grp");
    video.children = {spec("GuiTextWidget", "label_videomode", 100.0f),
                      spec("GuiWidget", "textbackground107", 100.0f),
                      spec("GuiButtonWidget", "value_videomode", 100.0f, 100.0f, true)};
    // The message is a sibling of the two groups and has a child of its own, which lets the tests
    // see that moving the message also moves what is inside it.
    NodeSpec message = spec("GuiButtonWidget", "squarebutton_message", 150.0f, 100.0f, true);
    message.children = {spec("GuiTextWidget", "message_text", 160.0f, 100.0f, true)};
    NodeSpec root = tovik::test::node("GuiWidget", "GAMEOPT");
    // The groups are appended as children of GAMEOPT in the order control, video, message; a group
    // whose name equals the argument is left out.
    for (const NodeSpec& group : {control, video, message})
        if (group.name != without) root.children.push_back(group);
    return root;
}

// Element 11 of the decorator's transform is the height the tests compare with rect[1]. It returns
// a reference so parsed() can write through it and the checks can read through it. The node must
// have a decorator, since nothing here tests for one.
float& decorator_y(GuiNode& node) {
    return node.decorator->transform[11];
}

// Sends the tree through the real writer and parser, so the hooks work on a parsed GuiFile rather
// than on hand-built nodes. The decorator heights are then set on the parsed tree, because
// NodeSpec is given no height here. Free look at 1.5 and rumble at 2.0 give the decorator step of
// 0.5 that belongs to the 30 units in rect. Names that are not in the tree are skipped.
GuiFile parsed(const NodeSpec& root) {
    const std::vector<std::uint8_t> bytes = tovik::test::gui_bytes(root);
    GuiFile file = tovik::parse_gui_file(bytes.data(), bytes.size());
    // Decorator heights in the layout above.
    for (const auto& [name, y] :
         std::vector<std::pair<std::string, float>>{{"value_rumble", 2.0f},
                                                    {"value_freelooky", 1.5f},
                                                    {"value_videomode", 1.0f},
                                                    {"squarebutton_message", 2.5f},
                                                    {"message_text", 2.6f}})
        if (GuiNode* node = tovik::find_named_node(file.root, name)) decorator_y(*node) = y;
    return file;
}

// Lists the direct children in file order, so a comparison checks both which rows exist and where
// they were inserted. The group must exist, as the lookup result is dereferenced unchecked.
Names child_names(GuiNode& root, const std::string& group) {
    Names names;
    for (const GuiNode& child : tovik::find_named_node(root, group)->children)
        names.push_back(child.name);
    return names;
}

// Binds the rows to a settings file in a temporary folder and to a fake window. Member order
// matters: the store takes its path from dir, and page takes the store, so each must be declared
// after what it uses.
struct OptionsRows : ::testing::Test {
    tovik::test::TempDir dir;
    std::shared_ptr<tovik::PortSettingsStore> store =
        std::make_shared<tovik::PortSettingsStore>(dir.path() / "port_settings.txt");
    tovik::FrontendServices services;
    // Records each value passed to the fullscreen setter, so a test can tell one switch from none
    // or several.
    std::vector<bool> fullscreen_set;
    bool fullscreen_on = false;
    // The setter records the request but leaves fullscreen_on false. A row that reads "On" after a
    // press therefore cannot have got that from asking the window again.
    tovik::PortToggleRow fullscreen{[this] { return fullscreen_on; },
                                    [this](bool on) { fullscreen_set.push_back(on); }};
    std::shared_ptr<tovik::PortSettingsPage> page =
        std::make_shared<tovik::PortSettingsPage>(store, tovik::PortSettingsPageHooks{});
    // The reader that the bind call returns; tests use it to see the settings after a press
    // without parsing the file themselves.
    std::function<tovik::PortSettings()> current;

    void SetUp() override {
        // Supplies just the two words the rows need. Other keys give nullopt, so a row that asked
        // for a different text would not find one.
        services.text_for_key = [](const std::string& key) -> std::optional<std::string> {
            if (key == "MB_On") return "On";
            if (key == "MB_Off") return "Off";
            return std::nullopt;
        };
        // The extras switch is shared by the whole process, not held by the fixture, which is why
        // TearDown has to put it back to false for the tests that follow.
        tovik::set_pause_menu_extras(true);
        current = tovik::bind_port_settings_rows(services, store, fullscreen, {}, page);
    }
    void TearDown() override { tovik::set_pause_menu_extras(false); }
};

// Checks names, then positions, then that a second pass changes nothing. Each copy has to land
// directly after the node it was copied from, in all three runs of labels, backgrounds and values.
TEST_F(OptionsRows, GameoptGainsTheFourRowsBesideTheRowsTheyCopy) {
    GuiFile file = parsed(options_file());
    services.port_settings_gui("GAMEOPT", file);
    // Four nodes become ten: three each for CPU PARTNER and PORT SETTINGS. The free-look value
    // stays last because the copies go in behind value_rumble, not at the end of the group.
    EXPECT_EQ(child_names(file.root, "control_grp"),
              (Names{"label_rumble", "label_cpupartner", "label_portsettings", "textbackground6",
                     "textbackground_cpupartner", "textbackground_portsettings", "value_rumble",
                     "value_cpupartner", "value_portsettings", "value_freelooky"}));
    EXPECT_EQ(child_names(file.root, "video_grp"),
              (Names{"label_videomode", "label_fullscreen", "label_vsync", "textbackground107",
                     "textbackground_fullscreen", "textbackground_vsync", "value_videomode",
                     "value_fullscreen", "value_vsync"}));
    const auto node = [&](const std::string& name) {
        return tovik::find_named_node(file.root, name);
    };
    // One row step (30, 0.5) below the rumble row, two for PORT SETTINGS.
    EXPECT_EQ(node("value_cpupartner")->rect[1], 230.0f);
    // Rumble's decorator is at 2.0, so one step gives 2.5 and two steps give 3.0, in pace with 230
    // and 260 in rect. Rect and decorator have to move together or the two would part on screen.
    EXPECT_EQ(decorator_y(*node("value_cpupartner")), 2.5f);
    EXPECT_EQ(node("value_portsettings")->rect[1], 260.0f);
    EXPECT_EQ(decorator_y(*node("value_portsettings")), 3.0f);
    EXPECT_EQ(node("textbackground_portsettings")->rect[1], 260.0f);
    // The label is widened to 199.9 about its centre, its text replaced.
    EXPECT_FLOAT_EQ(node("label_cpupartner")->rect[2], 199.9f);
    // The source label spans 40 to 160 with its centre at 100. Widening it by 79.9 moves the left
    // edge out by half of that, 39.95, to about 0.05.
    EXPECT_FLOAT_EQ(node("label_cpupartner")->rect[0], 40.0f - (199.9f - 120.0f) / 2.0f);
    EXPECT_EQ(node("label_cpupartner")->text->text, "CPU PARTNER");
    EXPECT_EQ(node("label_portsettings")->text->text, "PORT SETTINGS");
    // The source label keeps the writer's text, which shows that the copy's text can be replaced
    // without changing the row it came from.
    EXPECT_EQ(node("label_rumble")->text->text, "Hello");
    // The video rows at 0.72 and 1.44 steps below video mode.
    EXPECT_FLOAT_EQ(node("value_fullscreen")->rect[1], 100.0f + 0.72f * 30.0f);
    // VSYNC is the second video row: 1.0 + 2 * 0.72 * 0.5 = 1.72. The step comes from the control
    // rows and is scaled by 0.72; the first row's rect is 100 + 21.6 = 121.6.
    EXPECT_FLOAT_EQ(decorator_y(*node("value_vsync")), 1.0f + 2.0f * 0.72f * 0.5f);
    EXPECT_EQ(node("label_vsync")->text->text, "VSYNC");
    // The message keeps three scaled steps below video mode, with its children.
    const float f = 3.0f * 0.72f * 0.5f + 1.0f - 2.5f;
    EXPECT_FLOAT_EQ(decorator_y(*node("squarebutton_message")), 1.0f + 3.0f * 0.72f * 0.5f);
    EXPECT_FLOAT_EQ(node("squarebutton_message")->rect[1], 150.0f + 30.0f / 0.5f * f);
    EXPECT_FLOAT_EQ(node("message_text")->rect[1], 160.0f + 30.0f / 0.5f * f);
    // The child moves by the same shift, from 2.6 to 2.18, and keeps its distance of 0.1 from its
    // parent.
    EXPECT_FLOAT_EQ(decorator_y(*node("message_text")), 2.6f + f);

    // Parsed again, or under another name, nothing more is added.
    const std::vector<Names> before = {child_names(file.root, "control_grp"),
                                       child_names(file.root, "video_grp")};
    services.port_settings_gui("GAMEOPT", file);
    EXPECT_EQ(child_names(file.root, "control_grp"), before[0]);
    EXPECT_EQ(child_names(file.root, "video_grp"), before[1]);
    // The name has to match exactly, including case. The four original children are left as they
    // were.
    for (const char* other : {"GAMEOPT2", "gameopt"}) {
        GuiFile untouched = parsed(options_file());
        services.port_settings_gui(other, untouched);
        EXPECT_EQ(child_names(untouched.root, "control_grp").size(), 4u) << other;
    }
}

// The flag is turned off here after SetUp has bound the rows, so the hook must look at it when a
// GUI file arrives and not at bind time.
TEST_F(OptionsRows, RowsOnlyWhereThePageExtrasAndTheWindowAllowThem) {
    tovik::set_pause_menu_extras(false);
    GuiFile file = parsed(options_file());
    services.port_settings_gui("GAMEOPT", file);
    EXPECT_EQ(tovik::find_named_node(file.root, "value_portsettings"), nullptr);
    // The extras switch governs the PORT SETTINGS row; the video rows do not depend on it.
    EXPECT_NE(tovik::find_named_node(file.root, "value_fullscreen"), nullptr);

    tovik::set_pause_menu_extras(true);
    tovik::FrontendServices bare;
    EXPECT_FALSE(bare.has_port_menu);
    // This toggle can be read but has no setter, and there is no page. The control group then
    // gains just the CPU PARTNER row, 4 + 3 = 7 nodes, and the video group keeps its 3, without
    // VSYNC as well as without FULLSCREEN.
    tovik::bind_port_settings_rows(bare, store, {[] { return true; }, {}}, {}, nullptr);
    EXPECT_EQ(bare.port_settings_page, nullptr);
    EXPECT_TRUE(bare.has_port_menu);  // bound rows make the port menu available
    GuiFile plain = parsed(options_file());
    bare.port_settings_gui("GAMEOPT", plain);
    EXPECT_EQ(child_names(plain.root, "control_grp").size(), 7u);
    EXPECT_EQ(child_names(plain.root, "video_grp").size(), 3u);
    // The page given to the bind call is the very object published in the services, so whoever
    // shows it shares its state with the rows.
    EXPECT_EQ(services.port_settings_page, page);
}

TEST_F(OptionsRows, EachMissingPieceOfTheFileGivesItsMessage) {
    // Each case starts from a newly parsed file, because the hook changes the tree and rows left
    // by one case would hide the damage of the next.
    const auto error_with = [&](const std::function<void(GuiFile&)>& damage) {
        GuiFile file = parsed(options_file());
        damage(file);
        return error_of([&] { services.port_settings_gui("GAMEOPT", file); });
    };
    // Removes a direct child of the named node. The root can be found by its own name too, so
    // "GAMEOPT" as the group removes a whole group.
    const auto erase = [](GuiFile& file, const std::string& group, const std::string& name) {
        auto& children = tovik::find_named_node(file.root, group)->children;
        std::erase_if(children, [&](const GuiNode& n) { return n.name == name; });
    };
    struct Case {
        std::function<void(GuiFile&)> damage;
        const char* message;
    };
    // One piece is missing per case, so the message must name that piece. The missing decorator is
    // damage to a node that still exists, and the missing text likewise; a lookup by name alone
    // would not notice either.
    const std::vector<Case> cases = {
        {[&](GuiFile& f) { erase(f, "GAMEOPT", "control_grp"); },
         "CPU Partner row (port-only): GAMEOPT has no control_grp"},
        {[&](GuiFile& f) { erase(f, "GAMEOPT", "video_grp"); },
         "Video rows (port-only): GAMEOPT has no video_grp"},
        {[&](GuiFile& f) { tovik::find_named_node(f.root, "value_rumble")->decorator.reset(); },
         "Port options row (port-only): GAMEOPT value rows have no decorator"},
        {[&](GuiFile& f) { erase(f, "control_grp", "value_freelooky"); },
         "Port options row (port-only): GAMEOPT control_grp has no value_freelooky"},
        {[&](GuiFile& f) { erase(f, "control_grp", "textbackground6"); },
         "Port options row (port-only): GAMEOPT control_grp has no textbackground6"},
        {[&](GuiFile& f) { erase(f, "video_grp", "value_videomode"); },
         "Port options row (port-only): GAMEOPT video_grp has no value_videomode"},
        {[&](GuiFile& f) { tovik::find_named_node(f.root, "label_rumble")->text.reset(); },
         "CPU Partner row (port-only): label_rumble has no text"},
        {[&](GuiFile& f) { tovik::find_named_node(f.root, "label_videomode")->text.reset(); },
         "Video rows (port-only): label_videomode has no text"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_with(c.damage), c.message);
    tovik::FrontendServices other;
    // A null store is refused while binding, before a row could be pressed with nothing to write
    // to.
    EXPECT_EQ(error_of([&] { tovik::bind_port_settings_rows(other, nullptr, {}, {}, nullptr); }),
              "Port options rows (port-only): no settings store");
}

// Adds a live screen to the bound rows. host comes before runtime, which is built on it, and
// values owns the widgets that screen.children points to. Holding them by unique_ptr keeps those
// pointers valid while the vector grows.
struct OptionsHooks : OptionsRows {
    tovik::test::RecordingGuiHost host;
    tovik::gui::GuiRuntime runtime{host};
    tovik::gui::Widget screen;
    std::vector<std::unique_ptr<tovik::gui::Widget>> values;

    // The name must be one of the five made in SetUp; a widget that is not found would be
    // dereferenced as null.
    tovik::gui::Widget& value(const std::string& name) {
        return *tovik::gui::GuiRuntime::find_widget(&screen, name);
    }
    void SetUp() override {
        OptionsRows::SetUp();
        // An empty filter leaves each text as the row wrote it, so the checks can compare it
        // directly.
        host.on_filter_text = [](std::string&) {};
        screen.name = "GAMEOPT";
        for (const char* name : {"value_cpupartner", "value_portsettings", "value_fullscreen",
                                 "value_vsync", "value_rumble"}) {
            values.push_back(std::make_unique<tovik::gui::Widget>());
            values.back()->name = name;
            screen.children.push_back(values.back().get());
        }
    }
    // Returns what the press printed, with "unhandled " in front when the hook declined it, so one
    // comparison covers both. If the hook throws, the capture stays open; a caller that expects an
    // error must collect it with GetCapturedStdout before the next capture begins.
    std::string activate(const std::string& name) {
        testing::internal::CaptureStdout();
        const bool handled = services.port_settings_input(runtime, screen, &value(name));
        return (handled ? "" : "unhandled ") + testing::internal::GetCapturedStdout();
    }
};

TEST_F(OptionsHooks, CpuPartnerCyclesAndWritesCoopPartners) {
    // The texts are filled in when the screen is activated. No settings file has been written yet,
    // so these are the defaults: partner off, VSync on.
    services.port_settings_activate(runtime, screen);
    EXPECT_EQ(value("value_cpupartner").text, "Off");
    EXPECT_EQ(value("value_portsettings").text, "OPEN");
    EXPECT_EQ(value("value_fullscreen").text, "Off");
    EXPECT_EQ(value("value_vsync").text, "On");
    const std::string where = store->settings_path().string();
    struct Step {
        std::string text;
        bool on;
        int count;
        std::string line;
    };
    // From off the row goes 1, 2, 3, off and back to 1. Off clears the switch but leaves the
    // stored count at 3, and the next press has to set the count to 1 again rather than carry on
    // from 3.
    const std::vector<Step> steps = {
        {"1", true, 1, "CPU Partner on written to " + where + " (1 partner)"},
        {"2", true, 2, "CPU Partner on written to " + where + " (2 partners)"},
        {"3", true, 3, "CPU Partner on written to " + where + " (3 partners)"},
        {"Off", false, 3, "CPU Partner off written to " + where},
        {"1", true, 1, "CPU Partner on written to " + where + " (1 partner)"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(activate("value_cpupartner"), "Port settings (port-only): " + s.line + "\n");
        EXPECT_EQ(value("value_cpupartner").text, s.text);
        EXPECT_EQ(current().coop_partner, s.on);
        EXPECT_EQ(current().coop_partners(), s.count);
    }
    // A count the rows never write refuses to cycle.
    tovik::PortSettings settings = current();
    // The entry is added to the list directly, past the row's own cycle. The error names 4, so
    // this entry is the one in force when the row is pressed.
    settings.entries.push_back({"coop_partners", "4"});
    store->save(settings);
    EXPECT_EQ(error_of([&] { activate("value_cpupartner"); }),
              "Port settings: coop_partners must be 1, 2 or 3, not 4");
    (void)testing::internal::GetCapturedStdout();
}

TEST_F(OptionsHooks, VsyncAndFullscreenWriteAndSwitchAtOnce) {
    EXPECT_EQ(activate("value_vsync"), "Port settings (port-only): VSync off written to " +
                                           store->settings_path().string() + "\n");
    EXPECT_FALSE(current().vsync);
    EXPECT_EQ(value("value_vsync").text, "Off");
    EXPECT_EQ(activate("value_fullscreen"), "Port settings (port-only): Fullscreen on written to " +
                                                store->settings_path().string() + "\n");
    EXPECT_TRUE(current().fullscreen);
    // Exactly one call with true: the press reaches the window once, in addition to being written
    // to the file.
    EXPECT_EQ(fullscreen_set, std::vector<bool>{true});
    EXPECT_EQ(value("value_fullscreen").text, "On");
    // Without the screen's options data the page does not open.
    EXPECT_EQ(activate("value_portsettings"), "unhandled ");
    // A row the port did not add is declined, which leaves the press to the game.
    EXPECT_EQ(activate("value_rumble"), "unhandled ");
}

// A row pressed while the settings file cannot be read fails naming the
// cause and writes nothing: the player's other keys are never saved over.
TEST_F(OptionsHooks, ARowOnASettingsFileThatCannotBeReadKeepsTheFile) {
    const std::filesystem::path path = store->settings_path();
    { std::ofstream(path, std::ios::binary) << "iso=D:\\disc.iso\nmystery=7\nvsync=1\n"; }
    // Read in binary so that the later comparison is byte for byte, including the unknown key and
    // the line ends.
    const std::string before = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    for (const char* row : {"value_vsync", "value_fullscreen", "value_cpupartner"}) {
        SCOPED_TRACE(row);
        // Made anew for each row, so each press meets its own failing first read instead of one
        // already used up by the row before.
        tovik::test::FailingFileOperations disk(tovik::test::FailingFileOperations::Kind::Read, 1,
                                                std::errc::io_error, true);
        // The throw leaves activate() before it collects its output, so the capture has to be
        // closed by hand before the next row starts another.
        EXPECT_EQ(error_of([&] { activate(row); }),
                  "port settings: cannot read " + path.string() + " (an input/output error)");
        (void)testing::internal::GetCapturedStdout();
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    }
}

// An empty path makes a store that lives in memory. No text lookup, page or fullscreen toggle is
// bound either, which shows what the hooks do with the least they can be given.
TEST(OptionsHooksMemory, AStoreWithoutFileSaysSoAndKeepsTheChange) {
    auto store = std::make_shared<tovik::PortSettingsStore>(std::filesystem::path());
    tovik::FrontendServices services;
    const auto current = tovik::bind_port_settings_rows(services, store, {}, {}, nullptr);
    tovik::test::RecordingGuiHost host;
    host.on_filter_text = [](std::string&) {};
    tovik::gui::GuiRuntime runtime{host};
    tovik::gui::Widget screen;
    tovik::gui::Widget fullscreen;
    fullscreen.name = "value_fullscreen";
    screen.children.push_back(&fullscreen);
    // Without a fullscreen toggle the row is declined even though the widget has the right name,
    // and a press with no widget at all is declined rather than followed.
    EXPECT_FALSE(services.port_settings_input(runtime, screen, &fullscreen));
    EXPECT_FALSE(services.port_settings_input(runtime, screen, nullptr));
    fullscreen.name = "value_cpupartner";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(services.port_settings_input(runtime, screen, &fullscreen));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Port settings (port-only): CPU Partner on written to memory (no settings file) (1 "
              "partner)\n");
    EXPECT_TRUE(current().coop_partner);
    // No text lookup: an off partner row shows nothing.
    fullscreen.name = "value_cpupartner";
    tovik::PortSettings off = current();
    off.coop_partner = false;
    store->save(off);
    // The first press showed that the partner row works here. "Off" would have to come from
    // text_for_key, which is not set, so the text becomes empty instead of failing.
    services.port_settings_activate(runtime, screen);
    EXPECT_EQ(fullscreen.text, "");
}

}  // namespace
}  // namespace port_options_rows_test
