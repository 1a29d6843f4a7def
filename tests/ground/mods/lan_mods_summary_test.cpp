// The mod report hosts judge players by: which entries count as gameplay,
// the counts, class and names text, both fingerprints against ones Python's
// hashlib works out from the same folder and Info-ZIP archive, and the cache
// that builds one report per installed set and keeps it when a build fails.

#include "lan_mods_summary.h"

#include "error_text.h"
#include "mod_scan.h"
#include "mods_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "tovik_test_paths.h"

namespace tovik::mods {
namespace lan_mods_summary_test {

namespace fs = std::filesystem;

struct Folder : mods_test::ModsFolder {
    std::unique_ptr<ModSet> scan() const {
        std::vector<std::string> log;
        return scan_mods(mods, log, {});
    }
    // Python's two fingerprints (content, gameplay) of the named mods, in
    // resolution order, with the data override lines given.
    std::vector<std::string> python_fingerprints(const std::vector<std::string>& names,
                                                 const std::vector<std::string>& data) const {
        std::string command =
            std::string("python3 '") + TOVIK_MOD_FINGERPRINTS_SCRIPT + "' '" + mods.string() + "'";
        for (const std::string& name : names) command += " '" + name + "'";
        for (const std::string& line : data) command += " --data '" + line + "'";
        std::string output;
        if (mods_test::run_in(dir.path(), command, &output) != 0) {
            ADD_FAILURE() << output;
            return {};
        }
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST(EntryImpact, DataAndFilesOtherThanTexturesFontsAndSoundsAreGameplay) {
    struct Case {
        const char* kind;
        const char* key;
        std::uint8_t impact;
    };
    const Case cases[] = {
        {"data", "weapon PISTOL clip", 2},
        {"files", "GAMEDATA/COMMON/WEAPONS.WDB", 2},
        {"files", "GAMEDATA/TOKYO/TOKYO.POP", 2},
        {"files", "GAMEDATA/COMMON/SETUP.INI", 2},
        {"files", "GAMEDATA/COMMON/README", 2},      // no extension
        {"files", "GAMEDATA/COMMON.TDX/README", 2},  // the dot is in a folder
        {"files", "GAMEDATA/COMMON/ODD.", 2},        // an empty extension
        {"files", "GAMEDATA/COMMON/FONT.FNT", 1},
        {"files", "GAMEDATA/TOKYO/TEX.HOG/WALL.TDX", 1},
        {"files", "GAMEDATA/TOKYO/wall.tdx", 1},
        {"files", "GAMEDATA/TOKYO/SOUND.QSN", 1},
        {"files", "GAMEDATA/TOKYO/SOUND.VPK", 1},
        {"files", "GAMEDATA/TOKYO/SOUND.VPK.BAK", 2},
        {"files", "TDX", 2},
        {"textures", "GAMEDATA/COMMON/WEAPONS.WDB", 1},
        {"by-hash", "0123456789abcdef", 1},
        {"models", "GAMEDATA/TOKYO/LEVEL.WXM", 1},
        {"sounds", "GAMEDATA/MUSIC/THEME.VPK", 1},
        {"audio", "THEME", 1},
        {"movies", "INTRO.MVX", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entry_impact(c.kind, c.key), c.impact) << c.kind << " " << c.key;
    }
}

TEST(ModReportBuild, NoSetAndASetWithoutModsGiveTheEmptyReport) {
    EXPECT_EQ(build_mod_report(nullptr), online::ModReport{});
    ModSet empty;
    EXPECT_EQ(build_mod_report(&empty), online::ModReport{});
    EXPECT_TRUE(build_mod_report(nullptr).gameplay_known);

    Folder f;  // a mods folder that does not exist
    EXPECT_EQ(build_mod_report(f.scan().get()), online::ModReport{});
}

TEST(ModReportBuild, CountsClassAndFingerprintsMatchPython) {
    if (!mods_test::tool_on_path("zip")) GTEST_SKIP() << "needs Info-ZIP zip";
    Folder f;
    // Alpha wins WEAPONS.WDB over Beta and brings data overrides whose values
    // are written exactly (0.1 stays 0.1, 100 has no point).
    f.write("Alpha/manifest.txt", "name=Alpha\nversion=1.2\npriority=5\ndata_overrides=d/w.ini\n");
    f.write("Alpha/d/w.ini", "[weapon 112]\nclip = 100\nrate = 0.1\n");
    f.write("Alpha/files/GAMEDATA/COMMON/WEAPONS.WDB", "alpha weapons");
    f.write("Alpha/textures/GAMEDATA/TOKYO/TEX.HOG/WALL.TDX.png", "not really a png");
    // A file name and a folder that sort differently by component and by
    // byte ("a.txt" before "a/b" byte-wise).
    f.write("Alpha/a/b", "b");
    f.write("Alpha/a.txt", "a");
    // Beta, zipped by Info-ZIP under a top folder: a cosmetic .TDX, a
    // gameplay .POP and a WEAPONS.WDB that Alpha shadows.
    const auto source = [&](const std::string& path, const std::string& text) {
        mods_test::write_file(f.dir.path() / "src/Beta" / path, mods_test::bytes_of(text));
    };
    source("Beta/manifest.txt", "name=Beta\n");
    source("Beta/files/GAMEDATA/TOKYO/PANEL.TDX", "panel");
    source("Beta/files/GAMEDATA/TOKYO/TOKYO.POP", "population");
    source("Beta/files/GAMEDATA/COMMON/WEAPONS.WDB", "beta weapons");
    f.zip("src/Beta", "Beta.zip");

    const std::unique_ptr<ModSet> set = f.scan();
    const online::ModReport report = build_mod_report(set.get());
    EXPECT_EQ(report.kind, 2);
    EXPECT_EQ(report.enabled_mods, 2u);
    // files: WEAPONS.WDB, PANEL.TDX, TOKYO.POP; a texture; two data fields.
    EXPECT_EQ(report.cosmetic_entries, 2u);
    EXPECT_EQ(report.gameplay_entries, 4u);
    EXPECT_EQ(report.summary, "Alpha 1.2, Beta");
    EXPECT_TRUE(report.gameplay_known);

    if (!mods_test::tool_on_path("python3")) GTEST_SKIP() << "python3 is not installed";
    const std::vector<std::string> python = f.python_fingerprints(
        {"Alpha", "Beta"}, {"weapon 112 clip = 100", "weapon 112 rate = 0.1"});
    ASSERT_EQ(python.size(), 2u);
    EXPECT_EQ(report.fingerprint, python[0]);
    EXPECT_EQ(report.gameplay_fingerprint, python[1]);
    EXPECT_EQ(content_fingerprint(*set), python[0]);
    EXPECT_EQ(gameplay_fingerprint(*set), python[1]);
}

TEST(ModReportBuild, TexturesAloneAreCosmeticWithoutAGameplayFingerprint) {
    Folder f;
    f.write("Looks/manifest.txt", "name=Looks\n");
    f.write("Looks/textures/GAMEDATA/TOKYO/TEX.HOG/WALL.TDX.png", "wall");
    f.write("Looks/files/GAMEDATA/COMMON/FONT.FNT", "font");
    const std::unique_ptr<ModSet> set = f.scan();
    const online::ModReport report = build_mod_report(set.get());
    EXPECT_EQ(report.kind, 1);
    EXPECT_EQ(report.cosmetic_entries, 2u);
    EXPECT_EQ(report.gameplay_entries, 0u);
    EXPECT_EQ(report.fingerprint.size(), 64u);
    EXPECT_EQ(report.gameplay_fingerprint, "");

    // A mod with nothing but its manifest still counts and is fingerprinted.
    Folder bare;
    bare.write("Bare/manifest.txt", "name=Bare\n");
    const online::ModReport nothing = build_mod_report(bare.scan().get());
    EXPECT_EQ(nothing.kind, 0);
    EXPECT_EQ(nothing.enabled_mods, 1u);
    EXPECT_EQ(nothing.fingerprint.size(), 64u);
}

TEST(ModReportBuild, GameplayFingerprintIgnoresCosmeticChangesAndDeclarationOrder) {
    Folder one;
    one.write("M/manifest.txt", "name=M\ndata_overrides=a.ini\n");
    one.write("M/a.ini", "[weapon 2]\nclip = 7\n[tohit]\nnpcNearMul = 2\n");
    one.write("M/files/GAMEDATA/COMMON/PANEL.TDX", "panel");
    Folder other;
    other.write("M/manifest.txt", "name=M\ndata_overrides=b.ini\n");
    other.write("M/b.ini", "[tohit]\nnpcNearMul = 2\n[weapon 2]\nclip = 7\n");
    other.write("M/files/GAMEDATA/COMMON/PANEL.TDX", "another panel");
    const online::ModReport a = build_mod_report(one.scan().get());
    const online::ModReport b = build_mod_report(other.scan().get());
    EXPECT_EQ(a.gameplay_fingerprint.size(), 64u);
    EXPECT_EQ(a.gameplay_fingerprint, b.gameplay_fingerprint);
    EXPECT_NE(a.fingerprint, b.fingerprint);

    // A renamed cosmetic file changes only the content fingerprint; a changed
    // value changes the gameplay one.
    fs::rename(one.mods / "M/files/GAMEDATA/COMMON/PANEL.TDX",
               one.mods / "M/files/GAMEDATA/COMMON/BOARD.TDX");
    const online::ModReport renamed = build_mod_report(one.scan().get());
    EXPECT_NE(renamed.fingerprint, a.fingerprint);
    EXPECT_EQ(renamed.gameplay_fingerprint, a.gameplay_fingerprint);
    one.write("M/a.ini", "[weapon 2]\nclip = 8\n[tohit]\nnpcNearMul = 2\n");
    EXPECT_NE(build_mod_report(one.scan().get()).gameplay_fingerprint, a.gameplay_fingerprint);
}

TEST(ModReportBuild, TheNamesTextStaysWithin200Bytes) {
    struct Case {
        std::vector<std::pair<std::size_t, std::string>> mods;  // name length, version
        std::string expected;                                   // with A.. for the names
    };
    const auto name = [](std::size_t length, char letter) { return std::string(length, letter); };
    const std::vector<Case> cases = {
        {{{5, "2.0"}, {3, ""}}, "AAAAA 2.0, BBB"},
        // Exactly 200 bytes.
        {{{100, ""}, {98, ""}}, name(100, 'A') + ", " + name(98, 'B')},
        // One byte over: ", ..." fits.
        {{{100, ""}, {99, ""}}, name(100, 'A') + ", ..."},
        // ", ..." fills the last five bytes.
        {{{195, ""}, {5, ""}}, name(195, 'A') + ", ..."},
        // ", ..." does not fit: the text ends after the last whole piece.
        {{{196, ""}, {5, ""}}, name(196, 'A')},
        {{{100, ""}, {98, ""}, {1, ""}}, name(100, 'A') + ", " + name(98, 'B')},
        // The rest is dropped even when a later piece would fit.
        {{{100, ""}, {90, ""}, {50, ""}, {1, ""}}, name(100, 'A') + ", " + name(90, 'B') + ", ..."},
        // A version counts with its space.
        {{{196, "1"}}, name(196, 'A') + " 1"},
        // Even a first piece that does not fit gives way to ", ...".
        {{{199, "1"}}, ", ..."},
    };
    for (const Case& c : cases) {
        ModSet set;
        char letter = 'A';
        for (const auto& [length, version] : c.mods) {
            Mod mod;
            mod.name = name(length, letter++);
            mod.manifest.version = version;
            mod.root = "/no/such/mod/folder";
            set.mods.push_back(mod);
        }
        const online::ModReport report = build_mod_report(&set);
        EXPECT_EQ(report.summary, c.expected) << c.mods.size() << " " << c.mods[0].first;
        EXPECT_LE(report.summary.size(), 200u);
    }
}

TEST(ModReportBuild, AnUnreadableGameplayFileFailsWithTheReadersError) {
    Folder f;
    f.write("M/manifest.txt", "name=M\n");
    f.write("M/files/GAMEDATA/COMMON/WEAPONS.WDB", "w");
    const std::unique_ptr<ModSet> set = f.scan();
    const fs::path file = (f.mods / "M/files/GAMEDATA/COMMON/WEAPONS.WDB").make_preferred();
    fs::remove(file);
    EXPECT_EQ(test::error_of([&] { build_mod_report(set.get()); }), "Cannot open " + file.string());
}

class LanSummary : public ::testing::Test {
protected:
    void install(std::shared_ptr<ModSet> set) {
        install_mod_set(std::move(set), [](const std::string&) {});
    }
    void TearDown() override { install_mod_set(nullptr); }
};

TEST_F(LanSummary, OneReportPerInstalledSetAndAFailedBuildIsTriedAgain) {
    install_mod_set(nullptr);
    EXPECT_EQ(lan_mods_summary(), online::ModReport{});

    Folder f;
    f.write("M/manifest.txt", "name=M\n");
    f.write("M/files/GAMEDATA/COMMON/WEAPONS.WDB", "w");
    install(f.scan());
    const online::ModReport first = lan_mods_summary();
    EXPECT_EQ(first.kind, 2);
    EXPECT_EQ(first, build_mod_report(active_mod_set()));

    // Edited in place, the installed set keeps its cached report.
    f.write("M/files/GAMEDATA/COMMON/WEAPONS.WDB", "edited");
    EXPECT_EQ(lan_mods_summary(), first);

    // A new set whose file has gone: the error passes out and the next call
    // builds again.
    install(f.scan());
    const fs::path file = (f.mods / "M/files/GAMEDATA/COMMON/WEAPONS.WDB").make_preferred();
    fs::remove(file);
    EXPECT_EQ(test::error_of([] { lan_mods_summary(); }), "Cannot open " + file.string());
    f.write("M/files/GAMEDATA/COMMON/WEAPONS.WDB", "edited");
    const online::ModReport edited = lan_mods_summary();
    EXPECT_NE(edited.gameplay_fingerprint, first.gameplay_fingerprint);
    EXPECT_EQ(edited, build_mod_report(active_mod_set()));
}

TEST_F(LanSummary, ThreadsReadingWhileSetsAreInstalledGetOneOfTheSetsReports) {
    // Two folders: a report reads the files when it is built.
    Folder f, g;
    f.write("M/manifest.txt", "name=M\n");
    f.write("M/files/GAMEDATA/COMMON/WEAPONS.WDB", "first");
    g.write("N/manifest.txt", "name=N\n");
    g.write("N/textures/GAMEDATA/COMMON/PANEL.TDX.png", "second");
    std::shared_ptr<ModSet> first_set = f.scan();
    std::shared_ptr<ModSet> second_set = g.scan();
    const online::ModReport first = build_mod_report(first_set.get());
    const online::ModReport second = build_mod_report(second_set.get());
    ASSERT_NE(first, second);
    install(first_set);

    std::atomic<bool> stop{false};
    std::atomic<int> strays{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const online::ModReport report = lan_mods_summary();
                if (report != first && report != second) ++strays;
            }
        });
    }
    for (int i = 0; i < 20; ++i) install(i % 2 == 0 ? second_set : first_set);
    stop = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(strays.load(), 0);
    EXPECT_EQ(lan_mods_summary(), first);  // the last installed set's
}

}  // namespace lan_mods_summary_test
}  // namespace tovik::mods
