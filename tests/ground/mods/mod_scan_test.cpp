// The mods folder scan: folders and archives made by Info-ZIP zip, switches
// from the settings over and under the manifests, the scan's lines in order
// against a golden text, and the resolution order.

#include "mod_scan.h"

#include "error_text.h"
#include "mod_manifest.h"
#include "mods_test_support.h"
#include "zip_archive.h"

#include <gtest/gtest.h>

namespace tovik::mods {
namespace {

using mods_test::bytes_of;

// alnum_upper keeps ASCII letters and digits, raises the letters and drops the rest. The two UTF-8
// bytes of the accented letter go the same way as the dot, the space and the hyphen, so that text
// ends as CAF.
TEST(ModScanNames, GameVersionsAndLettersAndDigits) {
    EXPECT_EQ(alnum_upper("qrvm_518.30 x-Y"), "QRVM51830XY");
    EXPECT_EQ(alnum_upper("caf\xC3\xA9"), "CAF");
    struct Case {
        std::string value;
        bool matches;
    };
    // An empty or blank game_version matches, so a manifest that names no game is not taken for a
    // foreign one. Case, outer blanks and the choice of '-' or '_' make no difference. The
    // comparison is of the whole text: the extra "-1" in the last case makes it fail, though the
    // right version is its prefix.
    const std::vector<Case> cases = {
        {"", true},           {" \t\r\n\v\f", true},   {"QRVM-51830", true},
        {"qrvm_51830", true}, {" QRVM51830 ", true},   {"QRVM-51831", false},
        {"us", false},        {"QRVM-51830-1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game_version_matches(c.value), c.matches) << c.value;
    }
}

struct ScanFixture : mods_test::ModsFolder {
    // Replaces the mods folder's path in a log line by "<mods>", so that expected texts need not
    // know where the folder was created.
    std::string shown(std::string line) const {
        const std::string root = utf8_from_path(mods);
        // The search restarts at the front after each replacement. It ends because "<mods>" does
        // not contain the root; an empty root would be found at 0 forever.
        for (std::size_t at = line.find(root); at != std::string::npos; at = line.find(root)) {
            line.replace(at, root.size(), "<mods>");
        }
        return line;
    }
};

TEST(ModScan, AFolderOfFoldersAndArchivesScansToItsLinesInOrder) {
    if (!mods_test::tool_on_path("zip")) {
        GTEST_SKIP() << "needs Info-ZIP zip";
    }
    // Paths are relative to the mods folder. The sources of the archives are written under "../",
    // beside that folder, so the scan meets the finished archive and not its source folder as a
    // second mod.
    ScanFixture f;
    f.write("Zed/manifest.txt", "name=Zed\npriority=10\n");
    f.write("Zed/files/GAMEDATA/A.TXT", "zed");
    // Enabled by the settings over its manifest.
    f.write("Alpha/manifest.txt", "name=Alpha\npriority=5\nenabled=0\n");
    f.write("Alpha/files/GAMEDATA/A.TXT", "alpha");
    // Its name is taken by the folder Alpha.
    f.write("../alpha_zip/manifest.txt", "name=alpha archive\n");
    // The clash is between the archive's name without ".zip" and the folder's name, ignoring case.
    // The manifest's own "alpha archive" does not prevent it.
    f.zip("alpha_zip", "alpha.zip");
    // Everything in one top folder.
    f.write("../beta_zip/beta-1.0/manifest.txt", "name=Beta\npriority=5\n");
    f.write("../beta_zip/beta-1.0/files/GAMEDATA/B.TXT", "beta");
    f.zip("beta_zip", "beta.zip");
    // The manifest at the archive's top.
    f.write("../gamma_zip/manifest.txt", "name=Gamma\npriority=-1\n");
    f.zip("gamma_zip", "gamma.zip");
    // Two top folders: no root.
    f.write("../two_zip/one/manifest.txt", "name=One\n");
    f.write("../two_zip/two/manifest.txt", "name=Two\n");
    f.zip("two_zip", "TwoTops.zip");
    // priority must be a number, so this manifest fails to parse and the mod is skipped with the
    // parser's message.
    f.write("Broken/manifest.txt", "priority=high\n");
    f.write("Gone/manifest.txt", "name=Gone\n");
    f.write("Quiet/manifest.txt", "name=Quiet\nenabled=0\n");
    f.write("NoManifest/readme.txt", "nothing\n");
    // A foreign game_version brings a line in the log but does not skip the mod. Lower, just
    // below, differs from this game's version in case and separator alone and gets no such line.
    f.write("Old/manifest.txt", "name=Old\npriority=-1\ngame_version=SLUS-00000\n");
    f.write("Lower/manifest.txt", "name=Lower\npriority=-1\ngame_version=qrvm_51830\n");
    // A folder keeps ".zip" as part of its name, while an archive's mod name loses it. The loose
    // notes.txt is neither folder nor archive and leaves no line in the log.
    f.write("Dir.zip/manifest.txt", "name=A folder named like an archive\npriority=-2\n");
    f.write("notes.txt", "a loose file\n");
    f.write("junk.zip", "no archive at all\n");

    // Switches are keyed by the upper-cased mod name, while the log shows the name as the folder
    // spells it: ALPHA here, mod.Alpha=1 there.
    const ModSwitches switches = {{"ALPHA", true}, {"GONE", false}};
    std::vector<std::string> log;
    const std::unique_ptr<ModSet> set = scan_mods(f.mods, log, switches);
    std::vector<std::string> lines;
    for (const std::string& line : log) {
        lines.push_back(f.shown(line));
    }
    // Both error texts are taken from the functions that raise them, so a reworded message does
    // not break this test. What is checked is that the scan passes the message on unchanged.
    const std::string junk_error =
        test::error_of([&] { (void)read_zip_directory(f.mods / "junk.zip"); });
    const std::string broken_error =
        test::error_of([] { (void)parse_manifest(bytes_of("priority=high\n")); });
    // The log has two parts. First come the remarks on candidates in byte order of their names,
    // which puts capitals first: TwoTops before alpha.zip. Then come the mods in resolution order,
    // by upper-cased name within one priority: gamma, Lower, Old at -1. The conflict line stands
    // just before the line of the mod that lost.
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "Alpha: enabled in the settings (mod.Alpha=1) over its manifest's enabled=0",
            "skipped Broken: " + broken_error,
            "skipped Gone: disabled in the settings (mod.Gone=0)",
            "skipped NoManifest: no manifest.txt",
            "Old: made for game_version=SLUS-00000 (this game is QRVM-51830); used anyway",
            "skipped Quiet: disabled in its manifest",
            "skipped TwoTops: no manifest.txt",
            "skipped alpha.zip: a mod named alpha is already in the mods folder (the "
            "folder is used)",
            "skipped junk.zip: " + junk_error,
            "mod Zed \"Zed\" priority 10: 1 file(s)",
            "conflict: files/GAMEDATA/A.TXT from Zed (priority 10) shadows Alpha (priority 5)",
            "mod Alpha \"Alpha\" priority 5: 1 file(s)",
            "mod beta \"Beta\" priority 5: 1 file(s)",
            "mod gamma \"Gamma\" priority -1: 0 file(s)",
            "mod Lower \"Lower\" priority -1: 0 file(s)",
            "mod Old \"Old\" priority -1: 0 file(s)",
            "mod Dir.zip \"A folder named like an archive\" priority -2: 0 file(s)",
        }));
    // An assertion that stops the test, since the lines below index the vector. The order is Zed,
    // Alpha, beta, gamma, Lower, Old, Dir.zip.
    ASSERT_EQ(set->mods.size(), 7u);
    EXPECT_EQ(set->mods[3].root, f.mods / "gamma.zip");
    // With a single top folder in the archive the root is a path that runs on inside it:
    // beta.zip/beta-1.0. With the manifest at the top, as in gamma.zip, the root is the archive's
    // own path.
    EXPECT_EQ(set->mods[2].root, f.mods / "beta.zip" / "beta-1.0");
    EXPECT_EQ(set->mods[2].archive, f.mods / "beta.zip");
    EXPECT_TRUE(set->mods[0].archive.empty());
    // Zed wins the key both supply.
    EXPECT_EQ(set->find_file("GAMEDATA/A.TXT")->mod->name, "Zed");
    EXPECT_EQ(set->file_entries.at("GAMEDATA/A.TXT").shadowed, std::vector<std::string>{"Alpha"});
}

TEST(ModScan, CandidatesInNameOrderWithTheirRoots) {
    ScanFixture f;
    f.write("b/manifest.txt", "name=b\n");
    // This folder has no manifest and yet is listed with an empty skip_reason: listing does not
    // judge manifests, which is left to the scan. Its empty archive path shows that the file type
    // decides, not the ".zip" ending.
    f.write("a.zip/x", "a folder with a .zip name\n");
    f.write("A/manifest.txt", "name=A\n");
    const std::vector<ModCandidate> candidates = list_mod_candidates(f.mods);
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0].name, "A");
    EXPECT_EQ(candidates[1].name, "a.zip");
    EXPECT_EQ(candidates[2].name, "b");
    for (const ModCandidate& candidate : candidates) {
        EXPECT_TRUE(candidate.root.is_absolute());
        EXPECT_TRUE(candidate.archive.empty());
        EXPECT_EQ(candidate.skip_reason, "");
    }
}

TEST(ModScan, AMissingFolderOrAFileGivesAnEmptySet) {
    ScanFixture f;
    f.write("file", "not a folder");
    // A path that does not exist and one that is a plain file are handled alike: one log line and
    // a set that is empty but not null, so callers may dereference it.
    for (const auto& folder : {f.mods / "missing", f.mods / "file"}) {
        std::vector<std::string> log;
        const std::unique_ptr<ModSet> set = scan_mods(folder, log, {});
        EXPECT_EQ(log, std::vector<std::string>{"no mods folder " + utf8_from_path(folder)});
        EXPECT_TRUE(set->mods.empty());
        EXPECT_TRUE(set->is_empty());
    }
}

TEST(ModScan, ResolutionOrderIsPriorityThenUpperCasedName) {
    std::vector<Mod> mods(4);
    // Priority goes first, highest in front, so Zed leads despite its letter. At priority 5 the
    // names compare as ALPHA, ALPHA, BETA. The sort has to be stable for the two equal names to
    // keep their input order.
    const std::pair<const char*, int> named[] = {
        {"beta", 5}, {"Zed", 10}, {"Alpha", 5}, {"alpha", 5}};
    for (std::size_t i = 0; i < mods.size(); ++i) {
        mods[i].name = named[i].first;
        mods[i].manifest.priority = named[i].second;
        mods[i].root = "nowhere";
    }
    std::vector<std::string> log;
    const std::unique_ptr<ModSet> set = build_mod_set(mods, log);
    std::vector<std::string> order;
    for (const Mod& mod : set->mods) {
        order.push_back(mod.name);
    }
    // Alpha and alpha are equal on both keys and keep the order met.
    EXPECT_EQ(order, (std::vector<std::string>{"Zed", "Alpha", "alpha", "beta"}));
}

}  // namespace
}  // namespace tovik::mods
