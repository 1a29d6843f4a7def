// The launcher's command line: what it consumes, what it passes on in order,
// the card command rules and the exact messages of every refusal.

#include "launcher_options.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace launcher_options_test {

using tovik::CardCommand;
using tovik::launcher::LauncherOptions;
using tovik::launcher::parse_launcher_options;
using tovik::test::error_of;

// Puts a program name in front, because parse_launcher_options takes an argv-shaped array whose
// first entry is the program: parse({}) hands it a count of 1, and {L"-h"} a count of 2. The
// vector is taken by value, so the insertion leaves a case table's own list as it was. No null
// pointer follows the last argument; the count alone marks the end.
LauncherOptions parse(std::vector<const wchar_t*> args) {
    args.insert(args.begin(), L"TovikBrenth.exe");
    return parse_launcher_options(static_cast<int>(args.size()), args.data());
}

TEST(LauncherOptions, DefaultsAndTheOptionsThatAreConsumedOrPassedOn) {
    const LauncherOptions none = parse({});
    EXPECT_TRUE(none.dialogs);
    EXPECT_TRUE(none.search);
    EXPECT_FALSE(none.hidden);
    EXPECT_FALSE(none.verify_iso);
    EXPECT_EQ(none.settings_path, std::filesystem::path("local/port_settings.txt"));
    EXPECT_TRUE(none.pass_through.empty());
    EXPECT_FALSE(none.card_command);

    // One line mixes options that are consumed, options that are read and also passed on, and
    // words the launcher does not know, so a slip in how many words one option takes shifts what
    // follows it. The second --iso replaces the first one's a.iso.
    const LauncherOptions all =
        parse({L"--launch", L"--iso", L"a.iso", L"--mods", L"m", L"--hidden", L"--iso",
               L"--no-search", L"--verify-iso", L"--derive-data", L"local/d", L"--Iso",
               L"--port-settings", L"s.txt", L"--no-dialogs"});
    // The value, whatever it looks like, from the folder the command started in.
    EXPECT_EQ(all.iso, std::filesystem::current_path() / "--no-search");
    EXPECT_FALSE(all.help);
    // Help counts here after other options too, while wants_launcher takes it as the first
    // argument alone.
    EXPECT_TRUE(parse({L"--mods", L"m", L"--help"}).help);
    EXPECT_TRUE(parse({L"-h"}).help);
    EXPECT_TRUE(parse({L"--help-all"}).help_all);
    EXPECT_FALSE(parse({L"--help-all"}).help);
    EXPECT_TRUE(parse({L"--help-all"}).pass_through.empty());
    // The word --no-search was used up as the second --iso's value, so it does not also act as the
    // switch.
    EXPECT_TRUE(all.search);
    EXPECT_TRUE(all.verify_iso);
    EXPECT_TRUE(all.hidden);
    EXPECT_FALSE(all.dialogs);
    EXPECT_EQ(all.derive_data, std::filesystem::path("local/d"));
    EXPECT_EQ(all.settings_path, std::filesystem::path("s.txt"));
    // --hidden and --port-settings set the launcher's own fields and still reach the play session.
    // --Iso stays because option names are matched with their letter case.
    EXPECT_EQ(all.pass_through, (std::vector<std::wstring>{L"--mods", L"m", L"--hidden", L"--Iso",
                                                           L"--port-settings", L"s.txt"}));

    // "--port-settings" last is passed on alone; the default path stays.
    const LauncherOptions last = parse({L"--port-settings"});
    EXPECT_EQ(last.settings_path, std::filesystem::path("local/port_settings.txt"));
    EXPECT_EQ(last.pass_through, std::vector<std::wstring>{L"--port-settings"});

    // Naming a script also opens the panel: mod_panel is set without an option of its own.
    const LauncherOptions panel = parse({L"--mod-panel-script", L"s.txt"});
    EXPECT_TRUE(panel.mod_panel);
    // An empty optional must end the test here, since the next lines dereference it.
    ASSERT_TRUE(panel.mod_panel_script);
    EXPECT_TRUE(panel.mod_panel_script->is_absolute());
    EXPECT_EQ(panel.mod_panel_script->filename(), "s.txt");
}

// --level is the launcher's own: consumed, its name upper-cased as the
// disc's folders are named, the last one given kept.
TEST(LauncherOptions, TheLevelToGoStraightInto) {
    EXPECT_FALSE(parse({}).level);
    // Both values are valid names, so the second wins by its place: Ramp_lv20 becomes RAMP_LV20,
    // with digits and underscore unchanged. Neither --level nor a value of it reaches
    // pass_through.
    const LauncherOptions options = parse({L"--mods", L"m", L"--level", L"falllvl", L"--level", L"Ramp_lv20"});
    EXPECT_EQ(options.level, "RAMP_LV20");
    EXPECT_EQ(options.pass_through, (std::vector<std::wstring>{L"--mods", L"m"}));
}

// --card-replace is a flag on the import and may stand on either side of it; the first two cases
// must give the same command.
TEST(LauncherOptions, CardCommands) {
    struct Case {
        const char* name;
        std::vector<const wchar_t*> args;
        // Held as a plain int, to which the CardCommand values convert without a cast.
        int kind;
        bool replace;
    };
    const std::vector<Case> cases = {
        {"replace before import",
         {L"--card-replace", L"--card-import", L"c.vq3"},
         CardCommand::Import,
         true},
        {"replace after import",
         {L"--card-import", L"c.vq3", L"--card-replace"},
         CardCommand::Import,
         true},
        {"export", {L"--card-export", L"c.vq3"}, CardCommand::Export, false},
        {"restore", {L"--card-restore", L"c.vq3"}, CardCommand::Restore, false},
    };
    for (const Case& c : cases) {
        const LauncherOptions options = parse(c.args);
        // Guards the dereferences below; a failure leaves the whole test, so the cases after it do
        // not run.
        ASSERT_TRUE(options.card_command) << c.name;
        EXPECT_EQ(options.card_command->kind, c.kind) << c.name;
        EXPECT_EQ(options.card_command->replace, c.replace) << c.name;
        EXPECT_TRUE(options.card_command->file.is_absolute()) << c.name;
        EXPECT_EQ(options.card_command->file.filename(), "c.vq3") << c.name;
        EXPECT_TRUE(options.pass_through.empty()) << c.name;
    }
}

TEST(LauncherOptions, Refusals) {
    struct Case {
        std::vector<const wchar_t*> args;
        std::string message;
    };
    // A value is missing when its option comes last. An empty level name has a message of its own,
    // with nothing quoted. The last name is 26 letters and 6 digits, 32 characters that are all
    // allowed, so its refusal is about length. --card-replace has two messages: the longer one,
    // with the file, is for when no card command is given at all.
    const std::vector<Case> cases = {
        {{L"--iso"}, "--iso needs a value"},
        {{L"--derive-data"}, "--derive-data needs a value"},
        {{L"--mod-panel-script"}, "--mod-panel-script needs a value"},
        {{L"--card-restore"}, "--card-restore needs a value"},
        {{L"--card-export", L"a.vq3", L"--card-import", L"b.vq3"},
         "give one of --card-export, --card-import and --card-restore"},
        {{L"--card-export", L"a.vq3", L"--card-replace"}, "--card-replace needs --card-import"},
        {{L"--card-replace"}, "--card-replace needs --card-import <file.vq3>"},
        {{L"--level"}, "--level needs a value"},
        {{L"--level", L""}, "--level needs the name of a level of the disc"},
        {{L"--level", L"../COMMON"},
         "--level needs the name of a level of the disc (letters, digits and _), not \"../COMMON\""},
        {{L"--level", L"A B"}, "--level needs the name of a level of the disc (letters, digits and _), not \"A B\""},
        {{L"--level", L"ABCDEFGHIJKLMNOPQRSTUVWXYZ789012"},
         "--level needs the name of a level of the disc (letters, digits and _), not "
         "\"ABCDEFGHIJKLMNOPQRSTUVWXYZ789012\""},
    };
    for (const Case& c : cases) {
        // The whole text is compared, so a change of wording fails here. In a full run the
        // launcher puts "Launcher arguments: " in front of it.
        EXPECT_EQ(error_of([&] { parse(c.args); }), c.message);
    }
}

}  // namespace launcher_options_test
