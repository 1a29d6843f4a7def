// The edits the mods management makes to the settings lines: one key set in
// place, the mod switches matched without regard to case, the "mods" switch
// matched exactly, refused names and values, the file written back, and one
// writer's edit carried onto settings another writer changed since.

#include "error_text.h"
#include "port_settings.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovik {
namespace {

using test::error_of;

// Edits run on a PortSettings built from plain lines, and its ordered entries are compared in
// full, so a misplaced or leftover line fails as surely as a wrong value. Refused edits must throw
// and leave the entries as they were. One test takes the path through a real file and checks its
// bytes. The last two cover carry_settings_edit, which compares the settings before and after an
// edit and applies the difference to a third, newer copy.
constexpr auto with_lines = &settings_test::settings_from;

TEST(PortSettingsEdits, EditsLandOnTheFirstMatchingLineAndDropTheRest) {
    struct EditCase {
        const char* what;
        std::vector<PortSettingEntry> before;
        std::function<void(PortSettings&)> edit;
        std::vector<PortSettingEntry> after;
    };
    // The first matching line takes both the new value and the caller's spelling of the key, later
    // matches go, and without a match the line is appended. In the first case MOD.FOO in second
    // place becomes mod.Foo=1 and the mod.foo in fourth place disappears, so five lines become
    // four. The last argument of set_value chooses the matching: true ignores letter case, false
    // compares exactly. An empty value can be stored, unlike an empty key.
    const std::vector<EditCase> cases = {
        {"a mod switched on takes the place and spelling of the first of its lines",
         {{"a", "1"}, {"MOD.FOO", "0"}, {"b", "2"}, {"mod.foo", "0"}, {"c", "3"}},
         [](PortSettings& s) { s.set_mod_switch("Foo", true); },
         {{"a", "1"}, {"mod.Foo", "1"}, {"b", "2"}, {"c", "3"}}},
        {"a mod switched off that no line holds is appended",
         {{"mods", "1"}},
         [](PortSettings& s) { s.set_mod_switch("Big Mod", false); },
         {{"mods", "1"}, {"mod.Big Mod", "0"}}},
        {"the mods switch leaves a MODS line and appends its own",
         {{"MODS", "0"}, {"x", "y"}},
         [](PortSettings& s) { s.set_mods_enabled(true); },
         {{"MODS", "0"}, {"x", "y"}, {"mods", "1"}}},
        {"the mods switch replaces its own lines",
         {{"mods", "1"}, {"x", "y"}, {"mods", "1"}},
         [](PortSettings& s) { s.set_mods_enabled(false); },
         {{"mods", "0"}, {"x", "y"}}},
        {"an exact key leaves other spellings",
         {{"Key", "1"}, {"key", "2"}, {"key", "3"}},
         [](PortSettings& s) { s.set_value("key", "9", false); },
         {{"Key", "1"}, {"key", "9"}}},
        {"a key without regard to case takes every spelling",
         {{"Key", "1"}, {"key", "2"}, {"KEY", "3"}},
         [](PortSettings& s) { s.set_value("kEy", "", true); },
         {{"kEy", ""}}},
        {"a volume takes the folder's spelling and drops the other spellings",
         {{"mod_volume.foo", "10"}, {"x", "y"}, {"MOD_VOLUME.FOO", "20"}},
         [](PortSettings& s) { s.set_mod_volume("Foo", 75); },
         {{"mod_volume.Foo", "75"}, {"x", "y"}}},
        {"the volume's ends are stored as they are",
         {{"mod.Foo", "1"}},
         [](PortSettings& s) {
             // Both ends of the range are valid, 0 and 400. The line mod.Foo stays untouched
             // because the volume has its own prefix, mod_volume.
             s.set_mod_volume("Foo", 0);
             s.set_mod_volume("Bar", 400);
         },
         {{"mod.Foo", "1"}, {"mod_volume.Foo", "0"}, {"mod_volume.Bar", "400"}}},
        {"an empty file gets the line",
         {},
         [](PortSettings& s) { s.set_value("mod_volume.Foo", "150", false); },
         {{"mod_volume.Foo", "150"}}},
    };
    for (const EditCase& c : cases) {
        PortSettings settings = with_lines(c.before);
        c.edit(settings);
        // Vector equality checks the order of the lines as well, which is what shows that an edit
        // happened in place.
        EXPECT_EQ(settings.entries, c.after) << c.what;
    }
}

TEST(PortSettingsEdits, NamesAndLinesThatCannotBeStoredAreRefusedBeforeAnyChange) {
    const std::vector<PortSettingEntry> lines = {{"mod.a", "1"}, {"mods", "1"}};
    struct RefusedCase {
        std::function<void(PortSettings&)> edit;
        std::string message;
    };
    // An equals sign in a name would leave a line such as mod.a=b=1 with no clear end of its key,
    // and a line break would split one entry into two. Folder name errors quote the name, while
    // set_value quotes the whole line as key=value. The volume 4294967295 is the largest 32-bit
    // unsigned number, which is what -1 turns into on conversion, and the message must print it
    // unsigned.
    const std::vector<RefusedCase> cases = {
        {[](PortSettings& s) { s.set_mod_switch("a=b", true); },
         "the folder name 'a=b' cannot be a settings key"},
        {[](PortSettings& s) { s.set_mod_switch("a#b", true); },
         "the folder name 'a#b' cannot be a settings key"},
        {[](PortSettings& s) { s.set_mod_switch(" lead", true); },
         "the folder name ' lead' cannot be a settings key"},
        {[](PortSettings& s) { s.set_mod_switch("trail ", false); },
         "the folder name 'trail ' cannot be a settings key"},
        {[](PortSettings& s) { s.set_mod_switch("", true); },
         "the folder name '' cannot be a settings key"},
        // A folder name with a line break would write a line of its choosing.
        {[](PortSettings& s) { s.set_mod_switch("x\nmods", true); },
         "the folder name 'x\nmods' cannot be a settings key"},
        {[](PortSettings& s) { s.set_mod_switch("tab\t", true); },
         "the folder name 'tab\t' cannot be a settings key"},
        {[](PortSettings& s) { s.set_mod_volume("a=b", 50); },
         "the folder name 'a=b' cannot be a settings key"},
        {[](PortSettings& s) { s.set_mod_volume(" lead", 50); },
         "the folder name ' lead' cannot be a settings key"},
        {[](PortSettings& s) { s.set_mod_volume("a", 401); },
         "an audio volume is 0..400 percent, not 401"},
        {[](PortSettings& s) { s.set_mod_volume("a", 4294967295u); },
         "an audio volume is 0..400 percent, not 4294967295"},
        {[](PortSettings& s) { s.set_value("mods_folder", "C:\\mods\r\nmods=0", false); },
         "port settings: 'mods_folder=C:\\mods\r\nmods=0' cannot be a settings line"},
        {[](PortSettings& s) { s.set_value("a=b", "1", false); },
         "port settings: 'a=b=1' cannot be a settings line"},
        {[](PortSettings& s) { s.set_value("", "1", true); },
         "port settings: '=1' cannot be a settings line"},
    };
    for (const RefusedCase& c : cases) {
        PortSettings settings = with_lines(lines);
        EXPECT_EQ(error_of([&] { c.edit(settings); }), c.message);
        // The entries must still equal the starting lines, so a check has to come before the first
        // change. A late one could leave half an edit behind.
        EXPECT_EQ(settings.entries, lines) << c.message;
    }
    // A space inside the name is a key like any other.
    PortSettings settings = with_lines(lines);
    settings.set_mod_switch("Big Mod", false);
    // Switch names come back in upper case without their prefix, so mod.a reads as A. The line
    // mods=1 is the general switch and must not appear as a mod.
    EXPECT_EQ(settings.mod_switches(), (std::vector<ModSwitch>{{"A", true}, {"BIG MOD", false}}));
}

TEST(PortSettingsEdits, SwitchesWrittenToTheFileReadBack) {
    settings_test::TempDir dir;
    const std::filesystem::path path = dir.path() / "port_settings.txt";
    // MOD.FOO is spelled unlike the edit's Foo, so the write has to drop the old line as well as
    // add the new one. The comment and vsync=0 are there to survive an edit that does not touch
    // them.
    settings_test::write_bytes(path, "# my settings\nmods=0\nMOD.FOO=0\nvsync=0\n");
    update_port_settings(path, [](PortSettings& s) {
        s.set_mod_switch("Foo", true);
        s.set_mods_enabled(true);
    });
    // Loading from disk again checks what was stored, not what the edit left in memory.
    const PortSettings read = load_port_settings(path);
    EXPECT_TRUE(read.mods_enabled());
    EXPECT_FALSE(read.vsync);
    EXPECT_EQ(read.mod_switches(), (std::vector<ModSwitch>{{"FOO", true}}));
    // The comment, mods and vsync keep their places. The typed fields coop_partner and fullscreen
    // are written although the file had no line for them. The respelled mod.Foo lands at the end,
    // not where MOD.FOO stood.
    EXPECT_EQ(settings_test::read_bytes(path),
              "# my settings\nmods=1\nvsync=0\ncoop_partner=0\nfullscreen=0\n"
              "mod.Foo=1\n");
}

TEST(PortSettingsEdits, AnEditCarriedOntoNewerSettingsChangesOnlyItsOwnKeys) {
    struct CarryCase {
        const char* what;
        std::vector<PortSettingEntry> before;     // what the writer read
        std::function<void(PortSettings&)> edit;  // what it changed
        std::vector<PortSettingEntry> current;    // the file when it writes
        std::vector<PortSettingEntry> written;
    };
    // A key counts as edited when its lines differ between before and after, and everything else
    // is taken from current. With fov going from 75 to 80 and mods unchanged at 0, a current
    // mods=1 stays 1. Spelling counts here: turning MOD.FOO into mod.Foo is one key removed and
    // another added, so the new line is appended. Setting fov to the 75 it already had is no edit,
    // so the current 90 stays.
    const std::vector<CarryCase> cases = {
        {"a key another writer added meanwhile stays",
         {{"aspect", "wide"}},
         [](PortSettings& s) { s.set_value("aspect", "4:3", false); },
         {{"aspect", "wide"}, {"mod.FOO", "1"}},
         {{"aspect", "4:3"}, {"mod.FOO", "1"}}},
        {"a key another writer changed meanwhile keeps its new value",
         {{"fov", "75"}, {"mods", "0"}},
         [](PortSettings& s) { s.set_value("fov", "80", false); },
         {{"fov", "75"}, {"mods", "1"}},
         {{"fov", "80"}, {"mods", "1"}}},
        {"a key another writer removed meanwhile stays removed",
         {{"fov", "75"}, {"iso", "a.iso"}},
         [](PortSettings& s) { s.set_value("fov", "80", false); },
         {{"fov", "75"}},
         {{"fov", "80"}}},
        {"the edited key takes its place in the file as it is now, and its repeats go",
         {{"fov", "75"}},
         [](PortSettings& s) { s.set_value("fov", "80", false); },
         {{"x", "1"}, {"fov", "70"}, {"y", "2"}, {"fov", "60"}},
         {{"x", "1"}, {"fov", "80"}, {"y", "2"}}},
        {"an edited key the file no longer holds is appended",
         {{"fov", "75"}},
         [](PortSettings& s) { s.set_value("fov", "80", false); },
         {{"x", "1"}},
         {{"x", "1"}, {"fov", "80"}}},
        {"keys the edit removed go, keys added meanwhile under the same prefix stay",
         {{"bind.a", "W"}, {"bind.b", "S"}, {"fov", "75"}},
         [](PortSettings& s) { s.erase_prefix("bind."); },
         {{"bind.a", "W"}, {"bind.b", "S"}, {"bind.c", "E"}, {"fov", "75"}},
         {{"bind.c", "E"}, {"fov", "75"}}},
        {"a respelled mod key replaces its old spelling only",
         {{"MOD.FOO", "0"}, {"mod.bar", "0"}},
         [](PortSettings& s) { s.set_mod_switch("Foo", true); },
         {{"MOD.FOO", "0"}, {"mod.bar", "1"}},
         {{"mod.bar", "1"}, {"mod.Foo", "1"}}},
        {"an edit that changed nothing writes the file as it is now",
         {{"fov", "75"}},
         [](PortSettings& s) { s.set_value("fov", "75", false); },
         {{"fov", "90"}, {"iso", "b.iso"}},
         {{"fov", "90"}, {"iso", "b.iso"}}},
    };
    for (const CarryCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PortSettings before = with_lines(c.before);
        // The edit works on a copy because the carry needs both states to tell what was changed.
        PortSettings after = before;
        c.edit(after);
        PortSettings current = with_lines(c.current);
        // The result is built in current, the newer copy; before and after serve just to find the
        // difference.
        carry_settings_edit(current, before, after);
        EXPECT_EQ(current.entries, c.written);
    }
}

TEST(PortSettingsEdits, EachTypedFieldIsCarriedOnlyWhenTheEditChangedIt) {
    PortSettings before;
    PortSettings current;
    // These fields live outside the entries and need their own comparison. The current copy holds
    // values the edit knows nothing about, so copying the whole of after would put coop_partner
    // back to false.
    current.coop_partner = true;
    current.vsync = false;
    current.has_window = true;
    // Four different numbers, so two swapped sides of the rectangle would be noticed.
    current.window = {1, 2, 3, 4};
    PortSettings after = before;
    after.fullscreen = true;
    carry_settings_edit(current, before, after);
    EXPECT_TRUE(current.fullscreen);
    EXPECT_TRUE(current.coop_partner);
    EXPECT_FALSE(current.vsync);
    EXPECT_TRUE(current.has_window);
    EXPECT_EQ(current.window, (PortWindowRect{1, 2, 3, 4}));
    // A window rectangle the edit dropped is dropped, whatever the file holds.
    before.has_window = true;
    // This rectangle differs from the 1, 2, 3, 4 still held by current, so the drop must not
    // depend on the two being equal.
    before.window = {5, 6, 7, 8};
    // A fresh copy takes back the earlier fullscreen edit, which leaves has_window as the one
    // difference to carry.
    after = before;
    after.has_window = false;
    carry_settings_edit(current, before, after);
    EXPECT_FALSE(current.has_window);
}

}  // namespace
}  // namespace tovik
