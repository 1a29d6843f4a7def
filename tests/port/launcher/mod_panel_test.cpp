// The mod panel without its window, driven by scripts as on Linux: the
// switch, "all mods", moves through the manifests' priorities, the selection
// by folder or archive name, the script's own errors, and that every change
// is written at once.

#include "mod_panel.h"

#include "error_text.h"
#include "failing_file_operations.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace mod_panel_test {

namespace fs = std::filesystem;
using tovik::launcher::ModPanel;
using tovik::launcher::ModPanelRequest;
using tovik::test::error_of;

// Reads in binary, so the comparisons below see the exact bytes, line endings included. A file
// that cannot be opened gives an empty string, not an error.
std::string read_text(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Replaces the whole file, making its parent folders first. The temporary stream closes at the end
// of the statement, so the text can be read back on the next line.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A window that records its pumps and captures a fixed picture.
class FakeWindow final : public tovik::launcher::ModPanelWindow {
public:
    void show() override {}
    void pump_messages() override { ++pumps; }
    void run_message_loop() override {}
    // 3 by 2 pixels of four bytes each, 24 bytes in all; the size comes back as "(3x2)" in the
    // capture's log line.
    tovik::Image capture() override {
        tovik::Image image;
        image.width = 3;
        image.height = 2;
        image.rgba.assign(3 * 2 * 4, 255);
        return image;
    }
    int pumps = 0;
};

// A mods folder with two mods and a settings file in a temporary folder, plus the lines the panel
// logs. `dir` must stay the first member, since the paths after it are initialised from it. A
// Panel must outlive every ModPanel made from its request and stay where it is, because the line
// sink holds its address.
struct Panel {
    tovik::test::TempDir dir;
    fs::path mods = dir.path() / "mods";
    fs::path settings = dir.path() / "local" / "port_settings.txt";
    std::vector<std::string> lines;

    Panel() {
        // The higher priority comes first: Alpha with 20 is row 0 and Beta with 10 is row 1. The
        // tests' row numbers and the move to 21 rest on these two values.
        write_text(mods / "Alpha" / "manifest.txt", "name=Alpha\npriority=20\n");
        write_text(mods / "Alpha" / "files" / "A.TXT", "a");
        write_text(mods / "Beta" / "manifest.txt", "name=Beta\npriority=10\n");
        write_text(mods / "Beta" / "files" / "B.TXT", "b");
        // The comment line lets a test see that a change to one key keeps the rest of the player's
        // file.
        write_text(settings, "# mine\nvsync=1\n");
    }

    // Writes the script to the same script.txt on every call, so a later request replaces the text
    // an earlier one points to.
    ModPanelRequest request(const std::string& script_text) {
        const fs::path script = dir.path() / "script.txt";
        write_text(script, script_text);
        ModPanelRequest request;
        request.mods_folder = mods;
        request.settings_path = settings;
        request.script = script;
        request.hidden = true;
        request.line_sink = [this](const std::string& line) { lines.push_back(line); };
        return request;
    }

    // Runs a script on a new panel and gives its result. A script error leaves as an exception
    // before the return, so callers that expect one wrap the call in error_of. `lines` is not
    // cleared between runs.
    int run(const std::string& script_text) {
        ModPanel panel(request(script_text));
        FakeWindow window;
        panel.refresh_mod_list();
        tovik::launcher::run_mod_panel_script(panel, window, *panel.request().script);
        return panel.result;
    }

    // Matches a whole line, not a part of one, and says nothing of the order or the number of
    // times it was logged.
    bool logged(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST(ModPanel, ScriptSwitchesMovesAndWritesAtOnce) {
    Panel p;
    const std::string settings = p.settings.string();
    // The tab-indented comment, the blank line and the indented command show that leading white
    // space is dropped. "beta" finds the folder Beta, so names match without regard to case. The
    // two toggles write 0 and then 1, "all" writes mods=0, and "play" ends the script with result
    // 0.
    EXPECT_EQ(
        p.run("# a comment\n\t# another\n\nselect beta\n\ttoggle\ntoggle\nall\nselect Beta\nup\n"
              "capture shots/one.png\nplay\nnot read\n"),
        0);
    EXPECT_TRUE(p.logged("Mod panel (port-only): script: select beta"));
    EXPECT_TRUE(p.logged("Mod panel (port-only): mod.Beta=0 written to " + settings +
                         " (applies at the next level of a running game, else at its start)"));
    EXPECT_TRUE(p.logged("Mod panel (port-only): mod.Beta=1 written to " + settings +
                         " (applies at the next level of a running game, else at its start)"));
    EXPECT_TRUE(p.logged("Mod panel (port-only): mods=0 written to " + settings +
                         " (applies at the next level of a running game, else at its start)"));
    // To pass Alpha, Beta takes Alpha's priority plus one: 20 + 1 = 21.
    EXPECT_TRUE(p.logged("Mod panel (port-only): Beta moved up: Beta priority=21 (was 10)"))
        << ::testing::PrintToString(p.lines);
    // Either separator is accepted, because the path may be logged as the script wrote it or in
    // the platform's own form.
    EXPECT_TRUE(p.logged("Mod panel (port-only): captured shots/one.png (3x2)") ||
                p.logged("Mod panel (port-only): captured " +
                         (fs::path("shots") / "one.png").string() + " (3x2)"));
    // Had the script gone on past "play", this line would have been echoed like the others.
    EXPECT_FALSE(p.logged("Mod panel (port-only): script: not read"));
    const std::string text = read_text(p.settings);
    EXPECT_NE(text.find("# mine"), std::string::npos) << text;
    EXPECT_NE(text.find("mod.Beta=1"), std::string::npos) << text;
    EXPECT_NE(text.find("mods=0"), std::string::npos) << text;
    // The whole manifest is compared, so the move may change the priority's number and nothing
    // else.
    EXPECT_EQ(read_text(p.mods / "Beta" / "manifest.txt"), "name=Beta\npriority=21\n");
    // The script's capture path is relative to the working directory, outside the TempDir, so it
    // is not cleaned up with the rest.
    fs::remove_all("shots");
}

TEST(ModPanel, ButtonsFollowTheSelectionAndTheSwitch) {
    Panel p;
    // The script stays empty and is never run; this test calls the panel directly.
    ModPanel panel(p.request(""));
    panel.refresh_mod_list();
    ASSERT_EQ(panel.list_lines().size(), 2u);
    EXPECT_EQ(panel.selection(), 0u);
    // The first row has nothing above it to pass, and the last row, checked below, nothing beneath
    // it.
    EXPECT_FALSE(panel.button(tovik::launcher::panel_move_up).enabled);
    EXPECT_TRUE(panel.button(tovik::launcher::panel_move_down).enabled);
    EXPECT_EQ(panel.button(tovik::launcher::panel_switch).text, "&Disable");
    panel.select(1);
    EXPECT_TRUE(panel.button(tovik::launcher::panel_move_up).enabled);
    EXPECT_FALSE(panel.button(tovik::launcher::panel_move_down).enabled);
    panel.run_mod_panel_command(tovik::launcher::panel_all_mods);
    // The button names what the next press will do, so with all mods off it offers to turn them
    // on.
    EXPECT_EQ(panel.button(tovik::launcher::panel_all_mods).text, "&All mods on");
    EXPECT_NE(panel.folder_line().find(
                  "2 mod(s) (0 .zip), first wins, then the disc   ALL MODS OFF (mods=0)"),
              std::string::npos)
        << panel.folder_line();
    EXPECT_EQ(panel.selection(), 1u);  // kept on the key after the refresh
}

TEST(ModPanel, ScriptErrorsNameTheLine) {
    // An empty message means the script runs to its end and `result` is compared; otherwise
    // `result` is not looked at.
    struct Case {
        std::string script;
        std::string message;
        int result;
    };
    const std::vector<Case> cases = {
        {"# nothing\n\n", "", 1},
        {"close\n", "", 1},
        {"\n Toggle\n", "mod panel script line 2: unknown command Toggle", 1},
        {"select Gamma\n", "mod panel script line 1: no mod folder Gamma", 1},
        {"capture   \n", "mod panel script line 1: capture needs a file", 1},
    };
    for (const Case& c : cases) {
        Panel p;
        int result = -1;
        EXPECT_EQ(error_of([&] { result = p.run(c.script); }), c.message) << c.script;
        if (c.message.empty()) {
            EXPECT_EQ(result, c.result) << c.script;
        }
    }
    Panel p;
    ModPanelRequest request = p.request("");
    // Nothing writes this path, so the failure comes from opening the script and not from a
    // command in it.
    request.script = p.dir.path() / "missing.txt";
    ModPanel panel(request);
    FakeWindow window;
    EXPECT_EQ(error_of([&] { run_mod_panel_script(panel, window, *request.script); }),
              "cannot read the mod panel script " + request.script->string());
}

TEST(ModPanel, AKeyThatCannotBeASettingIsShownAndPassedOn) {
    Panel p;
    // The leading space is in the folder's name only; the manifest says "Space". The settings key
    // is made from the folder, and priority 5 puts the mod last, at row 2.
    write_text(p.mods / " Space" / "manifest.txt", "name=Space\npriority=5\n");
    write_text(p.mods / " Space" / "files" / "S.TXT", "s");
    const std::string before = read_text(p.settings);
    ModPanel panel(p.request(""));
    panel.refresh_mod_list();
    ASSERT_EQ(panel.list_lines().size(), 3u);
    panel.select(2);
    ASSERT_EQ(panel.catalogue().statuses[2].name, " Space");
    // The same error must reach the caller, the log and the status line, and the settings file
    // must keep its bytes.
    const std::string error =
        error_of([&] { panel.run_mod_panel_command(tovik::launcher::panel_switch); });
    EXPECT_EQ(error, "the folder name ' Space' cannot be a settings key");
    EXPECT_TRUE(p.logged("Mod panel (port-only): error: " + error))
        << ::testing::PrintToString(p.lines);
    EXPECT_EQ(panel.status_line(), "Error: " + error);
    EXPECT_EQ(read_text(p.settings), before);
}

}  // namespace mod_panel_test

namespace mod_panel_settings_faults_test {

using mod_panel_test::error_of;
using mod_panel_test::ModPanel;
using tovik::test::FailingFileOperations;

// A settings file that cannot be read when the switch is pressed fails the
// switch with the cause, and the player's keys stay; nothing is saved over.
TEST(ModPanel, ASwitchOnASettingsFileThatCannotBeReadChangesNothing) {
    mod_panel_test::Panel p;
    const std::string mine = "# mine\nfullscreen=1\niso=D:\\disc.iso\nmystery=7\n";
    // Replaces the fixture's settings before the panel is made; the keys cover a path with a
    // backslash and a name unlike the usual ones.
    mod_panel_test::write_text(p.settings, mine);
    ModPanel panel(p.request(""));
    panel.refresh_mod_list();
    ASSERT_TRUE(panel.select_by_name("Beta"));
    for (const int command : {tovik::launcher::panel_switch, tovik::launcher::panel_all_mods}) {
        // Made only after the panel has loaded its list, so the failure meets the command's own
        // read. Each command gets a new one.
        FailingFileOperations disk(FailingFileOperations::Kind::Read, 1, std::errc::io_error);
        EXPECT_EQ(error_of([&] { panel.run_mod_panel_command(command); }),
                  "port settings: cannot read " + p.settings.string() + " (an input/output error)");
        // Shows that the planned failure was really reached.
        EXPECT_TRUE(disk.failed());
        EXPECT_EQ(mod_panel_test::read_text(p.settings), mine);
    }
}

}  // namespace mod_panel_settings_faults_test
