// The mod keys as the tool reads them from the settings file, the search of
// a mod by its folder name, and what declare makes of an entry's key.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "failing_file_operations.h"
#include "mod_tool_declare.h"
#include "mod_tool_mod_changes.h"
#include "mod_tool_mod_keys.h"
#include "temp_dir.h"

namespace tovik::mod_tool {
namespace {

namespace fs = std::filesystem;
using test::error_of;

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class ModKeys : public ::testing::Test {
protected:
    // Sets the settings path and leaves the other options at their defaults, which is enough for
    // the two key readers.
    Options with_settings(const fs::path& path) const {
        Options options;
        options.settings = path;
        return options;
    }
    test::TempDir dir;
};

TEST_F(ModKeys, AMissingFileReadsAsNoKeysAndIsNotCreated) {
    // The second path also lacks its parent folders, so a reader that created folders on the way
    // to the file would be caught by the is_empty check below.
    for (const fs::path& path :
         {dir.path() / "port_settings.txt", dir.path() / "no" / "folder" / "port_settings.txt"}) {
        EXPECT_TRUE(read_mod_switches(with_settings(path)).empty());
        EXPECT_TRUE(read_mod_volumes(with_settings(path)).empty());
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(ModKeys, TheLastLineOfANameWinsAndOnlyExactPrefixesCount) {
    const fs::path path = dir.path() / "port_settings.txt";
    // Names are folded to upper case, so mod.Foo=1 and mod.FOO=0 are one key and the later 0 wins;
    // likewise 400 replaces 075 for FOO. The prefix itself must match in case, which drops Mod.Bar
    // and MOD_VOLUME.Bar. A prefix with no name after it is passed over, and mods and mods_folder
    // lack the dot.
    write_text(path,
               "mod.Foo=1\r\nMod.Bar=1\nmods=0\nmods_folder=x\nmod.=1\nmod_volume.Foo=  075 \n"
               "mod.FOO=0\nmod_volume.=5\nMOD_VOLUME.Bar=3\nmod_volume.foo=400\nmod.b=1\n");
    EXPECT_EQ(read_mod_switches(with_settings(path)),
              (mods::ModSwitches{{"B", true}, {"FOO", false}}));
    EXPECT_EQ(read_mod_volumes(with_settings(path)), (ModVolumes{{"FOO", 400}}));
}

TEST_F(ModKeys, BadValuesNameTheirKey) {
    const fs::path path = dir.path() / "port_settings.txt";
    // An empty expected error means that this reader accepts the text.
    struct Case {
        std::string text;
        std::string switches_error;
        std::string volumes_error;
    };
    // Each reader judges the values of its own prefix, so mod.Foo=yes stops the switches but not
    // the volumes. A bad general setting such as vsync=2, or a line without an equals sign, stops
    // both. The text 0400 is refused although its value is in range, and lines are counted from 1.
    const std::vector<Case> cases = {
        {"mod.Foo=yes\n", "port settings: mod.Foo takes 0 or 1, not 'yes'", ""},
        {"mod_volume.Foo=0400\n", "",
         "port settings: mod_volume.Foo takes a percent 0..400, not '0400'"},
        {"mod_volume.Foo=401\n", "",
         "port settings: mod_volume.Foo takes a percent 0..400, not '401'"},
        {"mod_volume.Foo=-1\n", "",
         "port settings: mod_volume.Foo takes a percent 0..400, not '-1'"},
        {"vsync=2\n", "port settings: vsync takes 0 or 1, not '2'",
         "port settings: vsync takes 0 or 1, not '2'"},
        {"ok=1\nmod.Foo\n", "port settings: line 2 is not key=value",
         "port settings: line 2 is not key=value"},
    };
    for (const Case& c : cases) {
        // Opening the file for writing empties it, so no case sees the lines of the one before.
        write_text(path, c.text);
        EXPECT_EQ(error_of([&] { read_mod_switches(with_settings(path)); }), c.switches_error)
            << c.text;
        EXPECT_EQ(error_of([&] { read_mod_volumes(with_settings(path)); }), c.volumes_error)
            << c.text;
    }
}

TEST_F(ModKeys, AFolderInPlaceOfTheFileReadsAsTheDefaults) {
    fs::create_directories(dir.path() / "port_settings.txt");
    EXPECT_TRUE(read_mod_switches(with_settings(dir.path() / "port_settings.txt")).empty());
}

TEST(ModEntrySearch, TheFolderNameMatchesInAnyAsciiCase) {
    // Two names differ in case alone, which shows that the first match in listing order is taken:
    // BETA finds index 1, not 2.
    ModListing listing(3);
    listing[0].name = "Alpha";
    listing[1].name = "beta";
    listing[2].name = "Beta";
    Options options;
    options.paths = {"BETA", "up"};
    EXPECT_EQ(find_mod_entry(listing, options), listing.begin() + 1);
    // A mere beginning of a name is no match, and neither is an empty argument list; both give
    // end().
    options.paths = {"alph"};
    EXPECT_EQ(find_mod_entry(listing, options), listing.end());
    options.paths = {};
    EXPECT_EQ(find_mod_entry(listing, options), listing.end());

    options.mods = "my mods";
    // listed_mod wants a manifest as well as a name. Entry 0 gets one, while entry 1 has just the
    // error text that the message later quotes.
    listing[0].manifest = mods::Manifest{};
    listing[1].error = "no manifest.txt";
    // The addresses are compared because the result must refer to the element inside the listing,
    // not to a copy.
    EXPECT_EQ(&listed_mod(listing, "ALPHA", options), &listing[0]);
    // An unknown name is quoted as it was asked for, while a mod without a valid manifest is named
    // by its folder's own spelling: BETA is reported as beta.
    EXPECT_EQ(error_of([&] { listed_mod(listing, "gamma", options); }),
              "no mod folder gamma in my mods");
    EXPECT_EQ(error_of([&] { listed_mod(listing, "BETA", options); }),
              "beta has no valid manifest (no manifest.txt)");
}

TEST(DeclarationOfKey, TheKeyIsCutAfterItsFirstArchive) {
    // The cut comes after the first path part that ends in .HOG, so an archive within an archive
    // is declared by the outer one. A.HOGS does not end that way and is stepped over to B.HOG. A
    // key with no such part comes back whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GAMEDATA/L1/TEX.HOG/FOO.TDX", "GAMEDATA/L1/TEX.HOG"},
        {"GAMEDATA/L1/TEX.HOG/INNER.HOG/FOO.TDX", "GAMEDATA/L1/TEX.HOG"},
        {"GAMEDATA/COMMON/WEAPONS.WDB", "GAMEDATA/COMMON/WEAPONS.WDB"},
        {"GAMEDATA/ALL.HOG", "GAMEDATA/ALL.HOG"},
        {".HOG/X", ".HOG"},  // four bytes are enough
        {"HOG/X", "HOG/X"},
        {"A.HOGS/B.HOG/C", "A.HOGS/B.HOG"},
        {"README.TXT", "README.TXT"},
    };
    for (const auto& [key, declared] : cases) EXPECT_EQ(declaration_of_key(key), declared) << key;
}

// A move beside a mod whose manifest is there but cannot be read or used
// fails with a sentence and rewrites no manifest: the unreadable mod's
// priority decides where the moved one belongs.
TEST(ModMove, AManifestThatCannotBeReadStopsTheMove) {
    // The second manifest is one byte over 1 MiB, 1048577 bytes, so it is refused for its size.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"malformed", "name=C\npriority=high\n"},
        {"larger than a manifest may be", std::string((std::size_t{1} << 20) + 1, '#')},
    };
    for (const auto& [name, manifest] : cases) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        Options options;
        options.mods = dir.path() / "mods";
        options.settings = dir.path() / "port_settings.txt";
        write_text(options.mods / "A" / "manifest.txt", "name=A\npriority=10\n");
        write_text(options.mods / "B" / "manifest.txt", "name=B\npriority=5\n");
        write_text(options.mods / "C" / "manifest.txt", manifest);
        fs::create_directories(options.mods / "Empty");  // no manifest at all: no obstacle
        // B is asked to move while the broken manifest belongs to C, so the failure comes from a
        // mod that the user did not name.
        options.paths = {"B", "up"};
        std::ostringstream out;
        const std::string error = error_of([&] { move_mod(options, out); });
        // The cause in the brackets differs between the two cases, so the sentence is compared at
        // both ends around it.
        EXPECT_TRUE(error.starts_with("the manifest of C cannot be read (")) << error;
        EXPECT_TRUE(error.ends_with("), so the order a move gives is not known; nothing was moved"))
            << error;
        std::ifstream b(options.mods / "B" / "manifest.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(b), {}), "name=B\npriority=5\n");
    }
}

// enable, disable and volume on a settings file that cannot be read under
// the lock fail naming the cause (the tool exits 1) and keep every key.
TEST(ModSwitchWrites, ASettingsFileThatCannotBeReadIsNeverSavedOver) {
    test::TempDir dir;
    Options options;
    options.mods = dir.path() / "mods";
    options.settings = dir.path() / "port_settings.txt";
    write_text(options.mods / "A" / "manifest.txt", "name=A\npriority=10\n");
    // Keys that have nothing to do with mods, and one unknown key, are included because a rewrite
    // from an empty read would lose them.
    const std::string mine = "iso=D:\\disc.iso\nfullscreen=1\nmod.A=0\nmystery=7\n";
    write_text(options.settings, mine);
    // The lambdas share one Options by reference, so each sets its own paths just before the call.
    const std::vector<std::pair<const char*, std::function<void()>>> writers = {
        {"enable",
         [&] {
             options.paths = {"A"};
             set_mod_enabled(options, true);
         }},
        {"disable",
         [&] {
             options.paths = {"A"};
             set_mod_enabled(options, false);
         }},
        {"volume",
         [&] {
             options.paths = {"A", "50"};
             set_mod_volume(options);
         }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        // The first read is the tool's trial of the change; the second is
        // the one under the lock.
        test::FailingFileOperations disk(test::FailingFileOperations::Kind::Read, 2,
                                         std::errc::io_error);
        // The injected failure counts reads, so the disk object is made anew for each writer; a
        // shared one would already have spent its count.
        EXPECT_EQ(error_of(write), "port settings: cannot read " + options.settings.string() +
                                       " (an input/output error)");
        // Proves that the second read was reached and that the planned failure took place there.
        EXPECT_TRUE(disk.failed());
        std::ifstream in(options.settings, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), mine);
    }
}

}  // namespace
}  // namespace tovik::mod_tool
