// The report command: the policy names and refusals for every class, and the
// whole output for an empty mods folder, textures alone, a gameplay file
// replacement, a mod switched off in the settings and settings it refuses.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "mod_tool_mod_report.h"
#include "temp_dir.h"

namespace tovik::mod_tool {
namespace mod_tool_mod_report_test {

namespace fs = std::filesystem;

// Tests how a server's mod policy is named and applied, then the report that the tool prints about
// the installed mods. The first two tests call the policy functions directly with made-up values.
// The others build a mods folder and settings file below the fixture's temporary folder, run
// mod_report on them and compare its text line by line. Files must be written before the report
// runs, since it reads the folder at that moment. Fingerprints depend on content, so they are
// replaced by a mark before the comparison.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TEST(ServerModPolicy, NamesWithAnyForUnknownValues) {
    struct Case {
        std::int32_t value;
        const char* name;
    };
    // Values outside the enumeration, here 4 and -1, must still give a name, and they share that
    // of 0.
    const Case cases[] = {{0, "any"},      {1, "cosmetic"}, {2, "none"},
                          {3, "gameplay"}, {4, "any"},      {-1, "any"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(server_mod_policy_name(static_cast<ServerModPolicy>(c.value)), c.name)
            << c.value;
    }
}

TEST(ServerModPolicy, RefusalsByClassAndPolicy) {
    struct Case {
        ServerModPolicy policy;
        // Matches the three classes of the report: 0 for no mods, 1 for cosmetic and 2 for
        // gameplay.
        std::uint8_t kind;
        const char* reason;  // null: allowed
    };
    using P = ServerModPolicy;
    const char* const gameplay_for_cosmetic =
        "gameplay-changing mods (1 gameplay entries); this server allows cosmetic mods only";
    const char* const gameplay_for_none =
        "gameplay-changing mods (1 gameplay entries); this server allows no mods";
    const char* const cosmetic_for_none = "cosmetic mods (7 entries); this server allows no mods";
    // The gameplay policy gives no refusal here even for class 2, and an unknown policy value such
    // as 9 behaves like any.
    const Case cases[] = {
        {P::any, 0, nullptr},
        {P::any, 1, nullptr},
        {P::any, 2, nullptr},
        {P::cosmetic, 0, nullptr},
        {P::cosmetic, 1, nullptr},
        {P::cosmetic, 2, gameplay_for_cosmetic},
        {P::none, 0, nullptr},
        {P::none, 1, cosmetic_for_none},
        {P::none, 2, gameplay_for_none},
        {P::gameplay, 2, nullptr},
        {static_cast<P>(9), 2, nullptr},
    };
    for (const Case& c : cases) {
        online::ModReport report;
        // The counts stay at 7 and 1 for all cases, so the class alone decides: class 0 is allowed
        // under none although both counts are above zero. The refusal of class 2 quotes the 1
        // gameplay entry and leaves out the 7 cosmetic ones.
        report.kind = c.kind;
        report.cosmetic_entries = 7;
        report.gameplay_entries = 1;
        const std::optional<std::string> refusal = server_mod_policy_refusal(c.policy, report);
        // Both sides turn "no refusal" into the same words, because a null pointer cannot be
        // compared with a string.
        EXPECT_EQ(refusal.value_or("(allowed)"), c.reason ? c.reason : "(allowed)")
            << server_mod_policy_name(c.policy) << " " << int(c.kind);
    }
}

class ReportCommand : public ::testing::Test {
protected:
    // Paths are relative to the temporary folder, so mods/... lands in the mods folder that
    // report() uses.
    void write(const std::string& path, const std::string& text) const {
        write_text(dir.path() / path, text);
    }
    // Expects exit code 0 even when policies refuse the mods: a refusal is a line of the report,
    // not a failure of the command.
    std::string report() const {
        Options options;
        options.command = "report";
        options.mods = dir.path() / "mods";
        options.settings = dir.path() / "port_settings.txt";
        std::ostringstream out;
        EXPECT_EQ(mod_report(options, out), 0);
        return out.str();
    }
    // The report's lines from "fingerprint: " on, with a 64-digit fingerprint
    // shown as <64>.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const std::size_t colon = line.find("fingerprint: ");
            // The label is 13 characters long. It is searched for anywhere in the line, so
            // "gameplay fingerprint: " is found at 9 and must be 9 + 13 + 64 = 86 characters long
            // to be masked. "(none)" has another length and stays visible, as does a fingerprint
            // that is cut short.
            if (colon != std::string::npos && line.size() == colon + 13 + 64) {
                line = line.substr(0, colon + 13) + "<64>";
            }
            result.push_back(line);
        }
        return result;
    }
    test::TempDir dir;
};

TEST_F(ReportCommand, AnEmptyOrMissingModsFolderReportsNoMods) {
    const std::vector<std::string> expected = {
        "class: none",
        "mods: 0",
        "entries: 0 cosmetic, 0 gameplay",
        "fingerprint: (none)",
        "gameplay fingerprint: (none)",
        "mod_policy=any: allowed",
        "mod_policy=cosmetic: allowed",
        "mod_policy=none: allowed",
        "mod_policy=gameplay / lan_mod_policy=gameplay: joins games whose host has no gameplay "
        "mods (cosmetic mods may differ)",
    };
    // The mods folder does not exist yet at this call; it is made empty just below and must give
    // the same report.
    EXPECT_EQ(lines(report()), expected);
    fs::create_directories(dir.path() / "mods");
    EXPECT_EQ(lines(report()), expected);
    // Reporting must not leave a settings file behind where there was none.
    EXPECT_FALSE(fs::exists(dir.path() / "port_settings.txt"));
}

TEST_F(ReportCommand, TexturesAloneAreRefusedOnlyByTheNoModsPolicy) {
    write("mods/Looks/manifest.txt", "name=Looks\nversion=3\n");
    write("mods/Looks/textures/GAMEDATA/TOKYO/TEX.HOG/WALL.TDX.png", "wall");
    // A font and a music file count as cosmetic even under files/, so with the texture there are 3
    // entries. The version from the manifest follows the name in the mods line.
    write("mods/Looks/files/GAMEDATA/COMMON/FONT.FNT", "font");
    write("mods/Looks/files/GAMEDATA/MUSIC/THEME.VPK", "music");
    const std::vector<std::string> expected = {
        "class: cosmetic",
        "mods: 1 (Looks 3)",
        "entries: 3 cosmetic, 0 gameplay",
        "fingerprint: <64>",
        "gameplay fingerprint: (none)",
        "mod_policy=any: allowed",
        "mod_policy=cosmetic: allowed",
        "mod_policy=none: refused (cosmetic mods (3 entries); this server allows no mods)",
        "mod_policy=gameplay / lan_mod_policy=gameplay: joins games whose host has no gameplay "
        "mods (cosmetic mods may differ)",
    };
    EXPECT_EQ(lines(report()), expected);
}

TEST_F(ReportCommand, AGameplayFileNamesItsEntryAndIsRefusedByBothStrictPolicies) {
    // The manifest has no version, so the mods line shows the bare name.
    write("mods/Guns/manifest.txt", "name=Guns\n");
    write("mods/Guns/files/GAMEDATA/COMMON/WEAPONS.WDB", "weapons");
    write("mods/Guns/files/GAMEDATA/COMMON/SETUP.INI", "setup");
    // A file without an extension counts as gameplay too. The three files are written in the
    // reverse of the order in which the report lists them.
    write("mods/Guns/files/GAMEDATA/COMMON/README", "readme");
    // Switched off in the settings: not in the report at all.
    write("mods/Off/manifest.txt", "name=Off\n");
    write("mods/Off/files/GAMEDATA/COMMON/OTHER.WDB", "other");
    // The key is in lower case while the folder is Off, so the switch must match in any case.
    write("port_settings.txt", "mod.off=0\n");
    const std::string text = report();
    const std::vector<std::string> got = lines(text);
    // Three gameplay entries, five summary lines and four policy lines make 12. The assertion
    // stops the test here because the slice of 11 below needs that many.
    ASSERT_EQ(got.size(), 12u) << text;
    const std::vector<std::string> head(got.begin(), got.begin() + 11);
    const std::vector<std::string> expected = {
        "gameplay: files/GAMEDATA/COMMON/README (Guns)",
        "gameplay: files/GAMEDATA/COMMON/SETUP.INI (Guns)",
        "gameplay: files/GAMEDATA/COMMON/WEAPONS.WDB (Guns)",
        "class: gameplay",
        "mods: 1 (Guns)",
        "entries: 0 cosmetic, 3 gameplay",
        "fingerprint: <64>",
        "gameplay fingerprint: <64>",
        "mod_policy=any: allowed",
        "mod_policy=cosmetic: refused (gameplay-changing mods (3 gameplay entries); this server "
        "allows cosmetic mods only)",
        "mod_policy=none: refused (gameplay-changing mods (3 gameplay entries); this server allows "
        "no mods)",
    };
    EXPECT_EQ(head, expected);
    // The last line shows the gameplay fingerprint's first 16 digits.
    const std::string gameplay = text.substr(text.find("gameplay fingerprint: ") + 22, 64);
    EXPECT_EQ(got.back(),
              "mod_policy=gameplay / lan_mod_policy=gameplay: joins games whose "
              "host's gameplay fingerprint is " +
                  gameplay.substr(0, 16) + "... (cosmetic mods may differ)");
}

TEST_F(ReportCommand, SettingsItRefusesEndItBeforeAnythingIsPrinted) {
    write("mods/Guns/manifest.txt", "name=Guns\n");
    write("port_settings.txt", "mod.Guns=yes\n");
    // The command is called directly because report() expects a normal return, and the stream is
    // needed after the error.
    Options options;
    options.mods = dir.path() / "mods";
    options.settings = dir.path() / "port_settings.txt";
    std::ostringstream out;
    EXPECT_EQ(test::error_of([&] { mod_report(options, out); }),
              "port settings: mod.Guns takes 0 or 1, not 'yes'");
    // The settings are therefore judged before the first line goes out, and no half report is
    // left.
    EXPECT_EQ(out.str(), "");
}

}  // namespace mod_tool_mod_report_test
}  // namespace tovik::mod_tool
