// The mods management: where the folder is, the list of every mod with its
// line, and the snapshot read from a folder and a settings file (a malformed
// one kept as an error, the Mod set built and never installed).

#include "mod_management.h"

#include "error_text.h"
#include "mod_set.h"
#include "mods_test_support.h"
#include "port_settings.h"
#include "zip_archive.h"

#include <gtest/gtest.h>

namespace tovik::mods {
namespace {

using mods_test::bytes_of;

// The folder is chosen in three steps: the path given by the caller, else the mods_folder setting,
// else "mods".
TEST(ModManagement, FolderPaddingAndAMissingFolder) {
    PortSettings settings;
    EXPECT_EQ(mods_folder(settings, {}), std::filesystem::path("mods"));
    // With the key present twice the last entry counts. The escaped bytes are a UTF-8 letter
    // outside ASCII, hence path_from_utf8 in the expectation: a path made straight from a narrow
    // string would be read in the system's code page on Windows.
    settings.entries = {{"mods_folder", "first"}, {"mods_folder", "D\xC3\xBC/mods"}};
    EXPECT_EQ(mods_folder(settings, {}), path_from_utf8("D\xC3\xBC/mods"));
    EXPECT_EQ(mods_folder(settings, "given"), std::filesystem::path("given"));

    struct PadCase {
        std::string text;
        unsigned width;
        // Says on which side the spaces go: true pushes the text to the right, as for numbers in a
        // column.
        bool on_left;
        std::string padded;
    };
    // The width is a minimum. "5" at width 6 gets five spaces, while "123456" at width 3 comes
    // back whole instead of being cut.
    const std::vector<PadCase> cases = {
        {"ON", 5, false, "ON   "}, {"5", 6, true, "     5"},      {"", 2, false, "  "},
        {"OFF*", 4, true, "OFF*"}, {"123456", 3, true, "123456"},
    };
    for (const PadCase& c : cases) {
        EXPECT_EQ(pad_text(c.text, c.width, c.on_left), c.padded) << c.text;
    }

    mods_test::TempDir dir;
    // A folder that does not exist gives an empty list, not an error, and so does a path that
    // leads to a plain file.
    EXPECT_TRUE(list_managed_mods(dir.path() / "none", {}).empty());
    mods_test::write_file(dir.path() / "file", bytes_of("x"));
    EXPECT_TRUE(list_managed_mods(dir.path() / "file", {}).empty());
}

// Builds one mod for each state a line can show, both as folders and as archives, and compares the
// complete list.
TEST(ModManagement, EveryModListedWithItsLineInLoadOrder) {
    // The archives are made by the external zip program, so a machine without it skips the test
    // instead of failing it.
    if (!mods_test::tool_on_path("zip")) {
        GTEST_SKIP() << "needs Info-ZIP zip";
    }
    mods_test::ModsFolder f;
    f.write("Big/manifest.txt", "name=Big Mod\nversion=1.2\nauthor=Kay\npriority=5\nenabled=0\n");
    f.write("Quiet/manifest.txt", "name=Quiet\nenabled=0\n");
    f.write("alpha/manifest.txt", "name=Alpha\nauthor=Lu\n");
    f.write("Empty/readme.txt", "no manifest here\n");
    f.write("Broken/manifest.txt", "priority=high\n");
    // The sources of the archives are written outside the mods folder; inside it they would be
    // listed as mods of their own. The manifest sits one folder down, in pack-2, which must still
    // be found.
    f.write("../pack_src/pack-2/manifest.txt", "name=Pack\nversion=2\npriority=-3\n");
    f.zip("pack_src", "pack.zip");
    // big.zip and the folder Big have the same mod name when case is ignored. The folder keeps the
    // name and the archive is listed as BAD.
    f.write("../taken_src/manifest.txt", "name=Taken\n");
    f.zip("taken_src", "big.zip");
    f.write("junk.zip", "no archive at all\n");

    // Switches are keyed by the upper-case mod name, for an archive without its ".zip". The one
    // for EMPTY has no effect, because that mod has no manifest to be switched.
    const ModSwitches switches = {{"BIG", true}, {"PACK", false}, {"EMPTY", true}};
    const std::vector<ModStatus> list = list_managed_mods(f.mods, switches);
    std::vector<std::string> lines;
    for (const ModStatus& mod : list) {
        lines.push_back(managed_mod_line(mod));
    }
    // The expected reasons are taken from the parser and the zip reader themselves, so this test
    // checks that their messages reach the line unchanged, not how they are worded.
    const std::string broken =
        test::error_of([] { (void)parse_manifest(bytes_of("priority=high\n")); });
    const std::string junk = test::error_of([&] { (void)read_zip_directory(f.mods / "junk.zip"); });
    // Usable mods come first by falling priority, 5, 0, 0, -3, with equal ones by name; being off
    // does not move a mod down. The BAD ones follow by name, ignoring case. A star marks a state
    // set by a switch. State and priority fill 11 columns, matching pads of 5 and 6: "OFF*", five
    // spaces, "-3".
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ON*       5  Big Mod 1.2 by Kay  [Big]",
                         "ON        0  Alpha by Lu  [alpha]",
                         "OFF       0  Quiet  [Quiet]",
                         "OFF*     -3  Pack 2  [pack.zip]",
                         "BAD       -  a mod named big is already in the mods folder (the folder "
                         "is used)  [big.zip]",
                         "BAD       -  " + broken + "  [Broken]",
                         "BAD       -  no manifest.txt  [Empty]",
                         "BAD       -  " + junk + "  [junk.zip]",
                     }));
    // The checks below index the list, so a wrong length has to end the test here.
    ASSERT_EQ(list.size(), 8u);
    EXPECT_TRUE(list[0].enabled_by_settings);
    EXPECT_FALSE(list[1].enabled_by_settings);
    // The name comes from the archive's file name, while the line above shows the manifest's
    // "Pack" and then the file name in brackets.
    EXPECT_EQ(list[3].name, "pack");
    // The root is a path that runs on through the archive to the folder holding the manifest. It
    // is no real folder on disk, so the archive's own path is kept beside it.
    EXPECT_EQ(list[3].root, std::filesystem::absolute(f.mods / "pack.zip" / "pack-2"));
    EXPECT_EQ(list[3].archive, std::filesystem::absolute(f.mods / "pack.zip"));
    // Without a manifest a mod is neither on nor switched by the settings.
    EXPECT_FALSE(list[6].manifest.has_value());
    EXPECT_FALSE(list[6].enabled);
    EXPECT_FALSE(list[6].enabled_by_settings);
}

// Two mods that supply one file each and one file both, and a volume.
struct PanelFolder : mods_test::ModsFolder {
    // Only the path is set here; no file exists until settings_text is called. It relies on the
    // base class having created dir first.
    std::filesystem::path settings = dir.path() / "port_settings.txt";

    PanelFolder() {
        // Off by its own manifest, so Big loads only when a switch from the settings is in force.
        // That makes it the sign of whether the switches were kept.
        write("Big/manifest.txt", "name=Big\npriority=5\nenabled=0\n");
        write("Big/files/GAMEDATA/A.TXT", "big");
        write("Big/files/GAMEDATA/B.TXT", "big");
        write("Zed/manifest.txt", "name=Zed\n");
        write("Zed/files/GAMEDATA/A.TXT", "zed");
        write("Zed/sounds/MUSIC/THEME.wav", "not looked at");
        // The ".." leads back out of files/, so this lands directly in Zed's folder and belongs to
        // no kind. The scan therefore reports 2 files for Zed, not 3.
        write("Zed/files/../notes.txt", "outside the kinds");
    }
    void settings_text(const std::string& text) { mods_test::write_file(settings, bytes_of(text)); }
};

TEST(ModManagement, ThePanelStateOfAFolderAndItsSettings) {
    PanelFolder f;
    // The switch is written mod.big for a folder named Big: names match without regard to case.
    // The volume is likewise kept under ZED.
    f.settings_text("mods=1\nmod.big=1\nmod_volume.Zed=150\n");
    // Remembered before the read, so that the comparison after it holds whatever set happens to be
    // active.
    const ModSet* const installed = active_mod_set();
    const ModsPanelState state = read_mods_panel_state(f.mods, f.settings);
    EXPECT_EQ(active_mod_set(), installed);  // built to be shown, never installed

    EXPECT_EQ(state.folder, std::filesystem::absolute(f.mods));
    EXPECT_TRUE(state.mods_enabled);
    EXPECT_EQ(state.settings_error, "");
    EXPECT_EQ(state.volumes, (std::map<std::string, std::uint32_t>{{"ZED", 150}}));
    ASSERT_EQ(state.statuses.size(), 2u);
    EXPECT_EQ(managed_mod_line(state.statuses[0]), "ON*       5  Big  [Big]");
    EXPECT_EQ(state.load_order, (std::vector<std::string>{"Big", "Zed"}));
    using Kinds = std::map<std::string, std::uint64_t>;
    // A shadowed entry counts for the mod that wins it only.
    EXPECT_EQ(state.supplies,
              (std::map<std::string, Kinds>{{"Big", {{"files", 2}}}, {"Zed", {{"sounds", 1}}}}));
    // There is a row for each entry in use, not just for the disputed ones: two files and one
    // sound. The sound's key has lost its .wav extension, and its list of shadowed mods is empty.
    ASSERT_EQ(state.contested.size(), 3u);
    EXPECT_EQ(state.contested[0].kind, "files");
    EXPECT_EQ(state.contested[0].key, "GAMEDATA/A.TXT");
    EXPECT_EQ(state.contested[0].mod, "Big");
    EXPECT_EQ(state.contested[0].shadowed, std::vector<std::string>{"Zed"});
    EXPECT_EQ(state.contested[2].key, "MUSIC/THEME");
    EXPECT_TRUE(state.contested[2].shadowed.empty());
    EXPECT_EQ(state.conflict_counts.shadowed, 1u);
    EXPECT_EQ(state.conflict_counts.layered, 0u);
    // The 2 files counted for Zed include the A.TXT it loses to Big, unlike the supplies above,
    // where only the sound is left. The first line names the switch by the folder's spelling,
    // mod.Big, not as it was typed.
    EXPECT_EQ(state.scan_lines,
              (std::vector<std::string>{
                  "Big: enabled in the settings (mod.Big=1) over its manifest's enabled=0",
                  "mod Big \"Big\" priority 5: 2 file(s)",
                  "conflict: files/GAMEDATA/A.TXT from Big (priority 5) shadows Zed (priority 0)",
                  "mod Zed \"Zed\" priority 0: 2 file(s)",
              }));
    EXPECT_EQ(state.conflict_lines, (std::vector<std::string>{
                                        "shadowed: files/GAMEDATA/A.TXT from Big (used) over Zed",
                                        "2 enabled mod(s): 1 shadowed entry, 0 layered, 0 ignored",
                                    }));
}

// Big is the probe: it is off by its manifest, so it appears in the load order only if the
// switches survived the reading of the file.
TEST(ModManagement, AMalformedOrMissingSettingsFileStillGivesTheMods) {
    PanelFolder f;
    struct SettingsCase {
        const char* what;
        std::optional<std::string> text;  // none: no file
        bool mods_enabled;
        std::string error;
        std::vector<std::string> load_order;
    };
    // One bad line drops all switches and volumes, even a correct mod.Big=1 above it, and leaves
    // Big off. The mods switch is handled apart: a readable mods=0 is kept, an unreadable one
    // counts as on. In the last case mods=0 still gives a full load order, so the list can be
    // shown while mods are off.
    const std::vector<SettingsCase> cases = {
        {"no settings file", std::nullopt, true, "", {"Zed"}},
        {"a bad switch: the switches and volumes are dropped, mods=0 stays",
         "mods=0\nmod.Big=1\nmod.big=x\nmod_volume.Zed=150\n",
         false,
         "port settings: mod.big takes 0 or 1, not 'x'",
         {"Zed"}},
        {"a bad volume",
         "mod.Big=1\nmod_volume.Zed=401\n",
         true,
         "port settings: mod_volume.Zed takes a percent 0..400, not '401'",
         {"Zed"}},
        {"a line that is no setting",
         "mod.Big=1\nnonsense\n",
         true,
         "port settings: line 2 is not key=value",
         {"Zed"}},
        {"a bad mods switch",
         "mods=yes\nmod.Big=1\n",
         true,
         "port settings: mods takes 0 or 1, not 'yes'",
         {"Zed"}},
        {"a good file", "mods=0\nmod.Big=1\n", false, "", {"Big", "Zed"}},
    };
    for (const SettingsCase& c : cases) {
        // The folder is shared by the cases, so the file of the one before must go first, or a
        // case without text would read it. Removing a file that is not there is no error.
        std::filesystem::remove(f.settings);
        if (c.text) {
            f.settings_text(*c.text);
        }
        const ModsPanelState state = read_mods_panel_state(f.mods, f.settings);
        EXPECT_EQ(state.mods_enabled, c.mods_enabled) << c.what;
        EXPECT_EQ(state.settings_error, c.error) << c.what;
        EXPECT_EQ(state.load_order, c.load_order) << c.what;
        // Only after an error must the volumes be empty and Big be off; in the good file Big is
        // switched on.
        if (!c.error.empty()) {
            EXPECT_TRUE(state.volumes.empty()) << c.what;
            ASSERT_EQ(state.statuses.size(), 2u);
            EXPECT_FALSE(state.statuses[0].enabled) << c.what;  // Big, by its manifest
        }
    }
}

}  // namespace
}  // namespace tovik::mods
